#include "app/Tamric_Axiscope_Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>
#include <cstdio>

#include "app/BoundedMemo.h"
#include "app/ControllerList.h"
#include "app/FilePlaces.h"
#include "app/FormResources.h"
#include "app/MenuBar.h"
#include "app/Panel.h"
#include "app/Readouts.h"
#include "app/Snapshot.h"
#include "app/WheelGuard.h"
#include "app/WindowPlacement.h"
#include "details/DetailsWindow.h"
#include "ff/FfPanel.h"
#include "games/GamesWindow.h"
#include "overview/OverviewWindow.h"
#include "platform/dinput/backend.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "platform/safe_file.h"
#include "platform/tick.h"
#include "ui_Tamric_Axiscope_Main.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

#ifndef AXISCOPE_FORUM_URL
#define AXISCOPE_FORUM_URL "https://tamric.example/forum"
#endif

namespace {

TTickSource& TickOf(const TWindowOptions& o) {
  return o.Tick ? *o.Tick : static_cast<TTickSource&>(TSystemTick::Instance());
}

}  // namespace

const TfmTamric_Axiscope_Main::TFeatureWindow TfmTamric_Axiscope_Main::kFeatureWindows[] = {
    {"Details…", QKeyCombination(Qt::CTRL | Qt::Key_I), &TfmTamric_Axiscope_Main::OpenDetails,
     true},
    {"Force-feedback bench…", QKeyCombination(Qt::CTRL | Qt::Key_B),
     &TfmTamric_Axiscope_Main::OpenBench, true},
    {"Pad view…", QKeyCombination(Qt::CTRL | Qt::Key_P), &TfmTamric_Axiscope_Main::OpenPadView,
     true},
    {"Stick test…", QKeyCombination(Qt::CTRL | Qt::Key_T), &TfmTamric_Axiscope_Main::OpenStickTest,
     true},
    {"Report…", QKeyCombination(Qt::CTRL | Qt::Key_R), &TfmTamric_Axiscope_Main::OpenReport, true},
    {"All controllers…", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
     &TfmTamric_Axiscope_Main::OpenOverview, false},
    {"Which games see them…", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
     &TfmTamric_Axiscope_Main::OpenGames, false},
};

TfmTamric_Axiscope_Main::TfmTamric_Axiscope_Main(TWindowOptions options, QWidget* parent)
    : QWidget(parent),
      ui(new Ui::TfmTamric_Axiscope_Main),
      FOptions(std::move(options)),
      FTick(TickOf(FOptions)),
      FPoll(*this, FTick),
      FPlot(*this, FTick) {
  InitFormResources();
  setFont(WindowFont());
  ui->setupUi(this);
  setObjectName(QStringLiteral("fmTamric_Axiscope_Main"));
  setPalette(DesignedPalette());
  // The designed look under any style the desktop sets (a dark style paints
  // its own colours over the palette, and its metrics cut captions): the
  // form and every part of it in Fusion, which paints with the palette.
  // A child of the window, so it outlives every widget that uses it.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    fusion->setParent(this);
    setStyle(fusion);
    for (QWidget* w : findChildren<QWidget*>()) w->setStyle(fusion);
  }
  ui->Label2->setText(QStringLiteral(AXISCOPE_FORUM_URL));
  ui->Image1->setPixmap(QPixmap(QStringLiteral(":/logo.gif")));
  ui->Image1->setAttribute(Qt::WA_TranslucentBackground);
  setWindowIcon(WindowIcon());
  FButtonsMemo = std::make_unique<TBoundedMemo>(ui->mmButtons, false);
  FLogMemo = std::make_unique<TBoundedMemo>(ui->Memo1, true);
  FReadouts = new TReadouts(*this);
  FPlacement = std::make_unique<TWindowPlacement>(*this);

  for (int s = 0; s < 8; ++s) {
    const QString n = QString::number(s + 1);
    FNameLabels[s] = findChild<QLabel*>(QStringLiteral("lbA") + n);
    FBoldBoxes[s] = findChild<QCheckBox*>(QStringLiteral("cbxAx") + n);
    FEnBoxes[s] = findChild<QCheckBox*>(QStringLiteral("cbxEn") + n);
    if (FNameLabels[s]) FNameLabels[s]->ensurePolished();
  }
  FPlot.WindowColour = palette().color(QPalette::Base).rgb();

  FIdle.setInterval(0);
  connect(&FIdle, &QTimer::timeout, this, &TfmTamric_Axiscope_Main::AppIdle);
  // What keeps a controller out (a node the user may not open) is said in
  // the Log too, where a desktop user looks.
  dinput::SetNoticeSink([this](std::string_view text) {
    AppendLog(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
  });
  connect(FReadouts, &TReadouts::Repainting, this, [this] {
    const QRect dirty = FPlot.TakeDirty();
    if (FImgWork && !dirty.isEmpty()) FImgWork->update(dirty);
  });

  FList = new TControllerList(*ui->cbJoyList, FCatalogue);

  const auto on = [this](auto* sender, auto signal, void (TfmTamric_Axiscope_Main::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
  };
  on(FList, &TControllerList::Picked, &TfmTamric_Axiscope_Main::cbJoyListChange);
  on(ui->Panel2, &TPanel::resized, &TfmTamric_Axiscope_Main::Panel2Resize);
  on(ui->cbxCross, &QCheckBox::clicked, &TfmTamric_Axiscope_Main::cbxCrossClick);
  on(ui->Button7, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button7Click);
  on(ui->cbContrDelta, &QCheckBox::clicked, &TfmTamric_Axiscope_Main::cbContrDeltaClick);
  on(ui->Button1, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button1Click);
  on(ui->Button2, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button2Click);
  on(ui->Button3, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button3Click);
  on(ui->Button4, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button4Click);
  on(ui->Button5, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button5Click);
  on(ui->Button6, &QPushButton::clicked, &TfmTamric_Axiscope_Main::Button6Click);
  on(ui->Image1, &TLinkLabel::clicked, &TfmTamric_Axiscope_Main::Image1Click);
  on(ui->Label2, &TLinkLabel::clicked, &TfmTamric_Axiscope_Main::Image1Click);
  on(ui->Image1, &TLinkLabel::mouseEntered, &TfmTamric_Axiscope_Main::Image1MouseEnter);
  on(ui->Label2, &TLinkLabel::mouseEntered, &TfmTamric_Axiscope_Main::Image1MouseEnter);
  on(ui->Image1, &TLinkLabel::mouseLeft, &TfmTamric_Axiscope_Main::Image1MouseLeave);
  on(ui->Label2, &TLinkLabel::mouseLeft, &TfmTamric_Axiscope_Main::Image1MouseLeave);
  // A click on the bottom panel or a speed button changes nothing: neither
  // is connected.

  // Every feature window's way in, from its one entry in the table: its
  // shortcut anywhere in the window, and a context menu with the shortcuts
  // shown on the controller list, the chart and the Help box, which says so.
  QList<QAction*> waysIn;
  QStringList named;
  TMenuEntries menu;
  for (const TFeatureWindow& f : kFeatureWindows) {
    auto* action = new QAction(QString::fromUtf8(f.Title), this);
    action->setShortcut(f.Keys);
    // From every window of the program, not only this one.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setShortcutVisibleInContextMenu(true);
    addAction(action);
    connect(action, &QAction::triggered, this, f.Open);
    waysIn << action;
    (f.OfTheController ? menu.Controller : menu.Tools) << action;
    named << QString::fromUtf8(f.Title).remove(QChar(0x2026)) + QStringLiteral(" (") +
                 action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
  }
  FList->SetMenu(waysIn);
  for (QWidget* on : {static_cast<QWidget*>(ui->Panel2), static_cast<QWidget*>(ui->GroupBox4)}) {
    on->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(on, &QWidget::customContextMenuRequested, this, [on, waysIn](const QPoint& at) {
      QMenu menu(on);
      menu.addActions(waysIn);
      menu.exec(on->mapToGlobal(at));
    });
  }
  ui->GroupBox4->setToolTip(QStringLiteral("Right-click here, on the chart or on the controller "
                                           "list for the tool's other windows: ") +
                            named.join(QStringLiteral(", ")));
  // The menu bar above the client area: the form below it stays as it is.
  menu.OpenSnapshotFolder = [this] { OpenSnapshotFolder(); };
  menu.ShowManual = [this] { ShowManual(); };
  menu.ShowAbout = [this] { ShowAbout(); };
  ui->FormLayout->setMenuBar(MakeMenuBar(this, menu));

  // Key preview: the window sees each key before the focused control.
  qApp->installEventFilter(this);
  // In every window of the program, the wheel scrolls a page rather than
  // turn the controls it passes over.
  qApp->installEventFilter(new TWheelGuard(this));

  FormCreate();
  ui->cbJoyList->setFocus();
}

TfmTamric_Axiscope_Main::~TfmTamric_Axiscope_Main() {
  qApp->removeEventFilter(this);
  // The details window goes first: it stops the effects it played on a
  // device that is about to be released.
  delete FDetails;
  delete FOverview;
  delete FGames;
  dinput::SetNoticeSink(nullptr);
  FList->Stop();
  FIdle.stop();
  FormDestroy();
  delete ui;
}

void TfmTamric_Axiscope_Main::EndBySignal() {
  FEndedBySignal = true;
  QApplication::quit();  // every event loop ends, a modal box's included
}

void TfmTamric_Axiscope_Main::ShowMessage(const QString& text, bool error) {
  // Nobody may be there to close a box when a signal ended the program (a
  // closed terminal, a shutdown): the message goes to standard error.
  if (FEndedBySignal) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", text.toLocal8Bit().constData());
    return;
  }
  if (FOptions.ShowMessage) {
    FOptions.ShowMessage(text, error);
    return;
  }
  if (error)
    QMessageBox::critical(isVisible() ? this : nullptr, windowTitle(), text);
  else
    QMessageBox::information(isVisible() ? this : nullptr, windowTitle(), text);
}

void TfmTamric_Axiscope_Main::ShowError(const std::exception& e) {
  ShowMessage(QString::fromStdString(e.what()), true);
}

QString TfmTamric_Axiscope_Main::SnapshotDir() const {
  // An installed copy's pictures folder is made with its first snapshot.
  if (!FPlaces.Portable) QDir().mkpath(FPlaces.SnapshotDir);
  return FPlaces.SnapshotDir;
}

void TfmTamric_Axiscope_Main::FormCreate() {
  FCatalogue.Clear();

  if (!FOptions.Arguments.isEmpty() &&
      FOptions.Arguments.front().toUpper() == QLatin1String("-DEV")) {
    FDeveloperMode = true;
    ui->cbFastDetect->setVisible(true);
    ui->cbContrDelta->setVisible(true);
    ui->Edit1->setVisible(true);
  }

  FPoll.FRecorder.FRecording = false;
  FPoll.FButtonLog.Reset();
  FPoll.FConnected = false;

  FPlaces = FilePlacesFor(FOptions.ExecutablePath);
  FIniFile = std::make_unique<TIniFile>(FPlaces.SettingsFile);
  FPlacement->Restore(*FIniFile);

  FButtonsMemo->Clear();

  for (int s = 0; s < 8; ++s) {
    const QString n = QString::number(s + 1);
    for (const QString& name : {QStringLiteral("lbAx") + n, QStringLiteral("lbStep") + n})
      if (QLabel* l = findChild<QLabel*>(name)) l->setAutoFillBackground(true);
  }
  ui->lbStatus->setAutoFillBackground(true);

  FPlot.FSweepX = 0;
  FPoll.Start();  // previous values -1, meters 65535, the gate's tick
  FPlot.FLastMarkTick = FTick.GetTickCount();

  FInputManager = std::make_unique<TdxInputManager>(static_cast<HWND>(winId()));
  FInputManager->FJoyFormat = c_dfDIJoystick2;
  if (FAILED(FInputManager->InitDevices())) {
    FInputManager.reset();
    ShowMessage(QStringLiteral("DX Error"), false);
    return;
  }
  FInputManager->SetActiveMask(TdxInputManager::kActiveJoysticks);
  FPoll.FInputManager = FInputManager.get();
  FList->Fill(*FInputManager);
  // A first start with nothing plugged in says how to go on.
  if (JoyGuidCount == 0)
    AppendLog(
        QStringLiteral("No controller: plug one in (it is listed as it comes), or start "
                       "with --demo for a simulated one."));
}

void TfmTamric_Axiscope_Main::FormDestroy() {
  // The controllers are let go (their kernel filtering restored) before
  // anything that could fail or wait: an error box about the settings may
  // stay open a long time, and whatever ends the program then must find
  // nothing held.
  FPoll.FInputManager = nullptr;
  FInputManager.reset();
  if (FIniFile) {
    try {
      // An installed copy's settings folder is made on its first shutdown.
      if (!FPlaces.Portable) QDir().mkpath(QFileInfo(FPlaces.SettingsFile).absolutePath());
      FPlacement->Store(*FIniFile);
    } catch (const std::exception& e) {
      ShowError(e);
    }
    FIniFile.reset();
  }
}

void TfmTamric_Axiscope_Main::closeEvent(QCloseEvent* event) {
  // Still mapped in its frame: the last moment the outer rectangle is known.
  FPlacement->Closing();
  QWidget::closeEvent(event);
}

// ---- the poll cycle ----

void TfmTamric_Axiscope_Main::AppIdle() {
  // A modal box runs a nested event loop in which the idle timer fires
  // again: a pass never runs inside itself.
  if (FInPass) return;
  FInPass = true;
  Guard([this] { FPoll.Pass(); });
  FInPass = false;
}

int TfmTamric_Axiscope_Main::SelectedDevice() { return FList->SelectedDevice(); }

bool TfmTamric_Axiscope_Main::FastDetect() { return ui->cbFastDetect->isChecked(); }
bool TfmTamric_Axiscope_Main::ContrDelta() { return ui->cbContrDelta->isChecked(); }

void TfmTamric_Axiscope_Main::SetAxisText(int slot, std::int32_t value) {
  FReadouts->SetValue(slot, value);
}

void TfmTamric_Axiscope_Main::SetStepText(int slot, std::int32_t value) {
  FReadouts->SetStep(slot, value);
}

void TfmTamric_Axiscope_Main::SetStatus(const QString& text) {
  ui->lbStatus->setText(text);
  ui->lbStatus->adjustSize();  // sized to its text, left edge kept
}

void TfmTamric_Axiscope_Main::AppendLog(const QString& line) { FLogMemo->Append(line); }
void TfmTamric_Axiscope_Main::AppendButtons(const QString& line) { FButtonsMemo->Append(line); }
void TfmTamric_Axiscope_Main::ClearButtons() { FButtonsMemo->Clear(); }

void TfmTamric_Axiscope_Main::FlushDisplay() { FReadouts->Flush(); }

// ---- the controller list ----

void TfmTamric_Axiscope_Main::cbJoyListChange() {
  FPoll.ResetStepMeters();
  FlushDisplay();
  if (FList->SelectedDevice() < 0) return;
  const JoyRec& joy = FCatalogue.Entry(FList->SelectedDevice());
  static const char* const prefixes[] = {"lbA", "lbAx", "lbStep", "cbxAx", "cbxEn"};
  for (int s = 0; s < 8; ++s)
    for (const char* prefix : prefixes)
      if (QWidget* w = findChild<QWidget*>(QLatin1String(prefix) + QString::number(s + 1)))
        w->setEnabled(joy.AxisPresent[s]);
}

// A window of the program opens beside this one where the desktop has room,
// and wholly on it (a compositor places windows itself: there, nothing).
void TfmTamric_Axiscope_Main::PlaceNextToMe(QWidget* window) {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return;
  const QScreen* on = screen();
  if (!on) return;
  // Its frame will be as large as this window's.
  const QMargins frame(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QSize outer = window->size().grownBy(frame);
  window->move(PlaceBeside(frameGeometry(), outer, on->availableGeometry()));
}

void TfmTamric_Axiscope_Main::ShowFeatureWindow(QWidget* window, bool made) {
  if (made) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFont(font());
    PlaceNextToMe(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void TfmTamric_Axiscope_Main::OpenOverview() {
  if (!FInputManager) return;
  const bool made = !FOverview;
  if (made) {
    FOverview = new TOverviewWindow(*FInputManager, this);
    connect(FOverview, &TOverviewWindow::Pick, this, [this](int device) {
      if (FList->Select(device)) activateWindow();
    });
  }
  ShowFeatureWindow(FOverview, made);
}

void TfmTamric_Axiscope_Main::OpenGames() {
  const bool made = !FGames;
  if (made) FGames = new games::TGamesWindow(this);
  ShowFeatureWindow(FGames, made);
}

void TfmTamric_Axiscope_Main::OpenBench() {
  OpenDetails();
  FDetails->Ff()->OpenBench();
}

void TfmTamric_Axiscope_Main::OpenPadView() {
  OpenDetails();
  FDetails->OpenPadView();
}

void TfmTamric_Axiscope_Main::OpenStickTest() {
  OpenDetails();
  FDetails->OpenStickTest();
}

void TfmTamric_Axiscope_Main::OpenReport() {
  OpenDetails();
  FDetails->OpenReport();
}

void TfmTamric_Axiscope_Main::OpenSnapshotFolder() {
  const QString url = QUrl::fromLocalFile(SnapshotDir()).toString();
  if (FOptions.OpenUrl)
    FOptions.OpenUrl(url);
  else
    QDesktopServices::openUrl(QUrl(url));
}

void TfmTamric_Axiscope_Main::ShowManual() {
  auto* manual = findChild<QPlainTextEdit*>(QStringLiteral("fmManual"));
  if (!manual) {
    manual = new QPlainTextEdit(this);
    manual->setWindowFlag(Qt::Window);
    manual->setObjectName(QStringLiteral("fmManual"));
    manual->setWindowTitle(QStringLiteral("Tamric axiscope: the manual"));
    manual->setReadOnly(true);
    manual->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    manual->setPlainText(ManualText() +
                         QStringLiteral("\nThe whole manual: man Tamric_Axiscope\n"));
    manual->resize(720, 560);
  }
  manual->show();
  manual->raise();
}

void TfmTamric_Axiscope_Main::ShowAbout() {
  ShowMessage(QStringLiteral("Tamric axiscope %1\nA tester of game controllers: every figure the "
                             "device's own.\nDevelopers' forum: %2")
                  .arg(QApplication::applicationVersion(), QStringLiteral(AXISCOPE_FORUM_URL)),
              false);
}

void TfmTamric_Axiscope_Main::OpenDetails() {
  const bool made = !FDetails;
  if (made) {
    FDetails = new TDetailsWindow(this);
    // It follows the selected controller.
    FDetails->Follow(FList->SelectedJoystick());
    connect(FList, &TControllerList::SelectionChanged, FDetails,
            [this] { FDetails->Follow(FList->SelectedJoystick()); });
  }
  ShowFeatureWindow(FDetails, made);
}

// ---- the chart ----

void TfmTamric_Axiscope_Main::Panel2Resize() {
  FIdle.stop();
  delete FImgWork;
  FPlot.Rebuild(ui->Panel2->width(), ui->Panel2->height());
  FImgWork = new TPlotView(FPlot.Image(), ui->Panel2);
  FImgWork->setObjectName(QStringLiteral("imgWork"));
  FImgWork->setGeometry(0, 0, ui->Panel2->width(), ui->Panel2->height());
  FImgWork->show();
  FIdle.start();
}

void TfmTamric_Axiscope_Main::PlotSample(const std::int32_t* cur, const std::int32_t* prev,
                                         double plotScale) {
  FPlot.PlotSample(cur, prev, plotScale);
  FReadouts->ScheduleRepaint();
}

bool TfmTamric_Axiscope_Main::CrossChecked() { return ui->cbxCross->isChecked(); }

bool TfmTamric_Axiscope_Main::TraceStyle(int slot, QRgb& colour, int& width) {
  QLabel* name = FNameLabels[slot];
  if (!name || !FBoldBoxes[slot] || !FEnBoxes[slot] || !FEnBoxes[slot]->isChecked()) return false;
  // The slot colour is the label's own, whether or not the row is enabled.
  colour = name->palette().color(QPalette::Active, QPalette::WindowText).rgb();
  width = FBoldBoxes[slot]->isChecked() ? 3 : 1;
  return true;
}

void TfmTamric_Axiscope_Main::cbxCrossClick() {
  FPlot.CrossClick();
  FReadouts->ScheduleRepaint();
}

void TfmTamric_Axiscope_Main::SaveChartSnapshot(std::uint32_t sampleTick) {
  const QString path =
      SnapshotDir() + QStringLiteral("/Scr") + QString::number(sampleTick) + QStringLiteral(".jpg");
  WriteFileSafely(path, EncodeJpeg(FPlot.Image(), 75));
}

// ---- pause and the window snapshot ----

void TfmTamric_Axiscope_Main::Button7Click() {
  if (FPaused) {
    FPaused = false;
    ui->Button7->setText(QStringLiteral("STOP"));
    return;
  }
  FPaused = true;
  ui->Button7->setText(QStringLiteral("START"));
  if (!ui->CheckBox1->isChecked()) return;
  FlushDisplay();
  repaint();  // the caption and the values as they stand now
  const QImage shot = CaptureWindow(*this);
  const QByteArray jpeg = EncodeJpeg(shot, 100);
  const QString path = SnapshotDir() + QStringLiteral("/Scr") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) +
                       QStringLiteral(".jpg");
  WriteFileSafely(path, jpeg);
}

// ---- developer mode and the hidden service panel ----

void TfmTamric_Axiscope_Main::cbContrDeltaClick() {
  if (!ui->cbContrDelta->isChecked()) return;
  FPoll.FDeviation.Arm(ui->Edit1->text(), FPoll.FCurValue.data());
}

void TfmTamric_Axiscope_Main::Button1Click() { FIdle.start(); }
void TfmTamric_Axiscope_Main::Button2Click() { FIdle.stop(); }
void TfmTamric_Axiscope_Main::Button3Click() { FPoll.FRecorder.Start(); }
void TfmTamric_Axiscope_Main::Button4Click() { FPoll.FRecorder.Save(); }
void TfmTamric_Axiscope_Main::Button5Click() { FPoll.FRecorder.Stop(); }
void TfmTamric_Axiscope_Main::Button6Click() { FPoll.FRecorder.Clear(); }

// ---- the links and the H key ----

void TfmTamric_Axiscope_Main::Image1Click() {
  const QString url = ui->Label2->text();
  if (FOptions.OpenUrl)
    FOptions.OpenUrl(url);
  else
    QDesktopServices::openUrl(QUrl(url));  // a failure is not reported
}

void TfmTamric_Axiscope_Main::Image1MouseEnter() {
  QGuiApplication::restoreOverrideCursor();
  QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
}

void TfmTamric_Axiscope_Main::Image1MouseLeave() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void TfmTamric_Axiscope_Main::FormKeyPress(QChar key) {
  if (key == QLatin1Char('H') || key == QLatin1Char('h'))
    ui->Panel1->setVisible(!ui->Panel1->isVisible());
}

bool TfmTamric_Axiscope_Main::eventFilter(QObject* watched, QEvent* event) {
  // A key event travels from the focused control up to its parents; the
  // window looks at it once, on its way to the focused control.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
  if (event->type() == QEvent::KeyPress && watched == target && target->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The key still reaches the control that has the focus.
    if (key->text().size() == 1) Guard([&] { FormKeyPress(key->text().front()); });
  }
  return QWidget::eventFilter(watched, event);
}
