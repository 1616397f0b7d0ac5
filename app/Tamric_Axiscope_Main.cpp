#include "app/Tamric_Axiscope_Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <limits>

#include "app/FilePlaces.h"
#include "app/FrameExtents.h"
#include "app/Panel.h"
#include "app/Snapshot.h"
#include "details/DetailsWindow.h"
#include "platform/dinput/backend.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "platform/safe_file.h"
#include "platform/tick.h"
#include "ui_Tamric_Axiscope_Main.h"

#ifndef AXISCOPE_FORUM_URL
#define AXISCOPE_FORUM_URL "https://tamric.example/forum"
#endif

// The form's pictures and font live in a static library: register them once.
static void InitResources() {
  Q_INIT_RESOURCE(resources);
  Q_INIT_RESOURCE(fonts);
  static const bool fontsAdded = [] {
    for (const char* file :
         {":/fonts/DejaVuSansCondensed.ttf", ":/fonts/DejaVuSansCondensed-Bold.ttf"})
      QFontDatabase::addApplicationFont(QLatin1String(file));
    return true;
  }();
  (void)fontsAdded;
}

namespace {

// The display is refreshed at about the screen's rate, never on every pass.
constexpr int kRepaintMs = 16;

// How often the controller list looks for controllers plugged in.
constexpr int kArrivalsMs = 200;

// A memo keeps its newest lines: a chattering button left for days must not
// fill the memory.
constexpr int kMemoLines = 100000;

// Tahoma is not on Linux. DejaVu Sans Condensed at 11 pixels, set a little
// tighter, has Tahoma's heights and fits every text in its designed box; the
// program carries it, so no machine shows another font.
QFont WindowFont() {
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setLetterSpacing(QFont::PercentageSpacing, 94);
  return font;
}

TTickSource& TickOf(const TWindowOptions& o) {
  return o.Tick ? *o.Tick : static_cast<TTickSource&>(TSystemTick::Instance());
}

}  // namespace

TfmTamric_Axiscope_Main::TfmTamric_Axiscope_Main(TWindowOptions options, QWidget* parent)
    : QWidget(parent),
      ui(new Ui::TfmTamric_Axiscope_Main),
      FOptions(std::move(options)),
      FTick(TickOf(FOptions)),
      FPoll(*this, FTick),
      FPlot(*this, FTick) {
  InitResources();
  setFont(WindowFont());
  ui->setupUi(this);
  setObjectName(QStringLiteral("fmTamric_Axiscope_Main"));
  ui->Label2->setText(QStringLiteral(AXISCOPE_FORUM_URL));
  ui->Image1->setPixmap(QPixmap(QStringLiteral(":/logo.gif")));
  ui->Image1->setAttribute(Qt::WA_TranslucentBackground);
  // The memos are ordinary stops of the form's tab order.
  for (QPlainTextEdit* memo : {ui->mmButtons, ui->Memo1}) memo->setTabChangesFocus(true);
  ui->mmButtons->setMaximumBlockCount(kMemoLines);
  QIcon icon;
  for (int size : {16, 32, 64})
    icon.addFile(QStringLiteral(":/icon%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);

  for (int s = 0; s < 8; ++s) {
    const QString n = QString::number(s + 1);
    FValueLabels[s] = findChild<QLabel*>(QStringLiteral("lbAx") + n);
    FStepLabels[s] = findChild<QLabel*>(QStringLiteral("lbStep") + n);
    FNameLabels[s] = findChild<QLabel*>(QStringLiteral("lbA") + n);
    FBoldBoxes[s] = findChild<QCheckBox*>(QStringLiteral("cbxAx") + n);
    FEnBoxes[s] = findChild<QCheckBox*>(QStringLiteral("cbxEn") + n);
    if (FNameLabels[s]) FNameLabels[s]->ensurePolished();
  }
  FPlot.WindowColour = palette().color(QPalette::Base).rgb();
  // No value shown yet: the labels keep their design text until the first read.
  FShownValue.fill(std::numeric_limits<std::int32_t>::min());

  FIdle.setInterval(0);
  connect(&FIdle, &QTimer::timeout, this, &TfmTamric_Axiscope_Main::AppIdle);
  // Controllers plugged in while the program runs join the list; looking is
  // one read() of a change notification when nothing was plugged in.
  FArrivals.setInterval(kArrivalsMs);
  connect(&FArrivals, &QTimer::timeout, this,
          [this] { Guard([this] { AddArrivedControllers(); }); });
  // What keeps a controller out (a node the user may not open) is said in
  // the Log too, where a desktop user looks.
  dinput::SetNoticeSink([this](std::string_view text) {
    AppendLog(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
  });
  FRepaint.setSingleShot(true);
  FRepaint.setInterval(kRepaintMs);
  connect(&FRepaint, &QTimer::timeout, this, &TfmTamric_Axiscope_Main::FlushDisplay);

  const auto on = [this](auto* sender, auto signal, void (TfmTamric_Axiscope_Main::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
  };
  on(ui->cbJoyList, &QComboBox::activated, &TfmTamric_Axiscope_Main::cbJoyListChange);
  // Each pass reads the selected line's device index: keep it with the
  // selection rather than asking the list's model on every pass.
  connect(ui->cbJoyList, &QComboBox::currentIndexChanged, this, [this](int position) {
    FSelectedDevice = position < 0 ? -1 : ui->cbJoyList->itemData(position).toInt();
  });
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
  // Panel2Click and the speed buttons do nothing.

  // The details of the selected controller, in a window of their own:
  // Ctrl+I, or "Details…" in the controller list's context menu.
  auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  connect(details, &QShortcut::activated, this, &TfmTamric_Axiscope_Main::OpenDetails);
  ui->cbJoyList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->cbJoyList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Details…"), this, &TfmTamric_Axiscope_Main::OpenDetails);
    menu.exec(ui->cbJoyList->mapToGlobal(at));
  });

  // Key preview: the window sees each key before the focused control.
  qApp->installEventFilter(this);

  FormCreate();
  ui->cbJoyList->setFocus();
}

TfmTamric_Axiscope_Main::~TfmTamric_Axiscope_Main() {
  qApp->removeEventFilter(this);
  // The details window goes first: it stops the effects it played on a
  // device that is about to be released.
  delete FDetails;
  dinput::SetNoticeSink(nullptr);
  FArrivals.stop();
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
  const int top = FIniFile->ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0);
  const int left = FIniFile->ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0);
  const int width = FIniFile->ReadInteger(QStringLiteral("Main"), QStringLiteral("Width"), 943);
  const int height = FIniFile->ReadInteger(QStringLiteral("Main"), QStringLiteral("Height"), 685);
  FOuter = FitToDesktop(QRect(left, top, width, height), QMargins());
  // Until the window manager tells the frame (after mapping), the client
  // gets the outer size; FrameExtentsChanged corrects it.
  FFramesPublished = WindowManagerReportsFrames();
  if (FFramesPublished)
    FFrameWatch = std::make_unique<TFrameExtentsWatch>(*this, [this] { FrameExtentsChanged(); });
  winId();  // the native window exists, so the frame margins it has are known
  ApplyOuterGeometry(windowHandle() ? windowHandle()->frameMargins() : QMargins());

  ui->mmButtons->clear();

  for (int s = 0; s < 8; ++s) {
    for (QLabel* l : {FValueLabels[s], FStepLabels[s]})
      if (l) l->setAutoFillBackground(true);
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
  FInputManager->SetActiveMask(4);
  FPoll.FInputManager = FInputManager.get();
  ui->cbJoyList->clear();
  for (const TCatalogueLine& line : FCatalogue.Build(*FInputManager))
    ui->cbJoyList->addItem(line.Text, line.Device);
  if (ui->cbJoyList->count() > 0) {
    ui->cbJoyList->setCurrentIndex(0);
    cbJoyListChange();
  }
  FArrivals.start();
}

void TfmTamric_Axiscope_Main::AddArrivedControllers() {
  if (!FInputManager) return;
  for (const std::int32_t device : FInputManager->AddArrivedControllers()) {
    const auto line = FCatalogue.Describe(*FInputManager, device);
    if (!line) continue;
    // Lines, indexes and the selection stay; into an empty list the first
    // controller plugged in comes selected, as at start-up.
    const bool first = ui->cbJoyList->count() == 0;
    ui->cbJoyList->addItem(line->Text, line->Device);
    if (first) {
      ui->cbJoyList->setCurrentIndex(0);
      cbJoyListChange();
    }
  }
}

void TfmTamric_Axiscope_Main::FormDestroy() {
  // Ended by a signal: the controllers are let go (their kernel filtering
  // restored) before anything that could fail or wait.
  if (FEndedBySignal) {
    FPoll.FInputManager = nullptr;
    FInputManager.reset();
  }
  if (FIniFile) {
    // Only a rectangle that really was the outer one is stored; when the
    // frame never became known the stored values stay as they were.
    std::optional<QRect> outer = RealOuterGeometry();
    if (!outer) outer = FClosedOuter;
    const QRect frame = outer.value_or(FOuter);
    try {
      // An installed copy's settings folder is made on its first shutdown.
      if (!FPlaces.Portable) QDir().mkpath(QFileInfo(FPlaces.SettingsFile).absolutePath());
      FIniFile->WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), frame.y());
      FIniFile->WriteInteger(QStringLiteral("Main"), QStringLiteral("Left"), frame.x());
      FIniFile->WriteInteger(QStringLiteral("Main"), QStringLiteral("Width"), frame.width());
      FIniFile->WriteInteger(QStringLiteral("Main"), QStringLiteral("Height"), frame.height());
    } catch (const std::exception& e) {
      ShowError(e);
    }
    FIniFile.reset();
  }
  FPoll.FInputManager = nullptr;
  FInputManager.reset();
}

// The stored rectangle is kept within the desktop: a size larger than the
// screens, or a title bar on no screen (a monitor that is gone), would leave
// the window unusable. A rectangle that fits is used exactly as stored.
QRect TfmTamric_Axiscope_Main::FitToDesktop(QRect outer, const QMargins& frame) const {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return outer;
  const QRect desktop = screens.front()->availableVirtualGeometry();
  outer.setWidth(std::clamp(outer.width(), 1, std::max(desktop.width(), 1)));
  outer.setHeight(std::clamp(outer.height(), 1, std::max(desktop.height(), 1)));
  const QRect titleBar(outer.topLeft(), QSize(outer.width(), std::max(frame.top(), 8)));
  for (QScreen* s : screens)
    if (s->availableGeometry().intersects(titleBar)) return outer;
  const QRect home = QGuiApplication::primaryScreen()->availableGeometry();
  outer.moveTo(
      std::clamp(outer.x(), home.left(), std::max(home.left(), home.right() + 1 - outer.width())),
      std::clamp(outer.y(), home.top(), std::max(home.top(), home.bottom() + 1 - outer.height())));
  return outer;
}

void TfmTamric_Axiscope_Main::ApplyOuterGeometry(const QMargins& frame) {
  // The stored geometry is the outer one, frame and title bar included. The
  // client rectangle is placed, never the frame: placing the frame relies on
  // the toolkit's idea of the frame, which lags behind the window manager.
  if (QWindow* w = windowHandle()) (void)w->frameMargins();  // refreshed now
  setGeometry(QRect(FOuter.topLeft() + QPoint(frame.left(), frame.top()),
                    QSize(std::max(FOuter.width() - frame.left() - frame.right(), 1),
                          std::max(FOuter.height() - frame.top() - frame.bottom(), 1))));
}

void TfmTamric_Axiscope_Main::FrameExtentsChanged() {
  const std::optional<QMargins> frame = PublishedFrameExtents(*this);
  if (!frame) return;
  FFrame = *frame;
  if (FFrameKnown) return;
  // The first time the window manager tells the frame: now the stored outer
  // rectangle can be given its client size.
  FFrameKnown = true;
  FOuter = FitToDesktop(FOuter, FFrame);
  ApplyOuterGeometry(FFrame);
}

std::optional<QRect> TfmTamric_Axiscope_Main::RealOuterGeometry() const {
  if (!FFramesPublished) return frameGeometry();  // no window manager's frame to wait for
  if (!FFrameKnown || !isVisible()) return std::nullopt;
  const std::optional<QRect> client = ClientRectOnScreen(*this);
  if (!client) return std::nullopt;
  return client->marginsAdded(FFrame);
}

void TfmTamric_Axiscope_Main::closeEvent(QCloseEvent* event) {
  // Still mapped in its frame: the last moment the outer rectangle is known.
  if (const auto outer = RealOuterGeometry()) FClosedOuter = *outer;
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

int TfmTamric_Axiscope_Main::SelectedDevice() { return FSelectedDevice; }

bool TfmTamric_Axiscope_Main::FastDetect() { return ui->cbFastDetect->isChecked(); }
bool TfmTamric_Axiscope_Main::ContrDelta() { return ui->cbContrDelta->isChecked(); }

void TfmTamric_Axiscope_Main::SetAxisText(int slot, std::int32_t value) {
  if (!FValueLabels[slot]) return;
  // Nothing on the pass path allocates when the value did not change.
  if (FShownValue[slot] == value) return;
  FShownValue[slot] = value;
  FValueDirty[slot] = true;
  ScheduleRepaint();
}

void TfmTamric_Axiscope_Main::SetStepText(int slot, std::int32_t value) {
  if (!FStepLabels[slot]) return;
  FShownStep[slot] = value;
  FStepDirty[slot] = true;
  ScheduleRepaint();
}

void TfmTamric_Axiscope_Main::SetStatus(const QString& text) {
  ui->lbStatus->setText(text);
  ui->lbStatus->adjustSize();  // sized to its text, left edge kept
}

void TfmTamric_Axiscope_Main::AppendLog(const QString& line) {
  // Memo1 starts with one empty line that stays: every line goes below it,
  // and the oldest line after it goes once the memo holds its maximum.
  QScrollBar* bar = ui->Memo1->verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  QTextDocument* doc = ui->Memo1->document();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertBlock();
  end.insertText(line);
  if (doc->blockCount() > kMemoLines + 1) {
    QTextCursor oldest(doc->findBlockByNumber(1));
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
  }
  // Like the Buttons memo: the newest line stays in sight unless the user
  // scrolled up to read.
  if (following) bar->setValue(bar->maximum());
}
void TfmTamric_Axiscope_Main::AppendButtons(const QString& line) {
  ui->mmButtons->appendPlainText(line);
}
void TfmTamric_Axiscope_Main::ClearButtons() { ui->mmButtons->clear(); }

void TfmTamric_Axiscope_Main::ScheduleRepaint() {
  if (FRepaintPending) return;
  FRepaintPending = true;
  FRepaint.start();
}

void TfmTamric_Axiscope_Main::FlushDisplay() {
  FRepaintPending = false;
  for (int s = 0; s < 8; ++s) {
    if (FValueDirty[s]) {
      FValueDirty[s] = false;
      FValueLabels[s]->setText(QString::number(FShownValue[s]));
    }
    if (FStepDirty[s]) {
      FStepDirty[s] = false;
      FStepLabels[s]->setText(QString::number(FShownStep[s]));
    }
  }
  const QRect dirty = FPlot.TakeDirty();
  if (FImgWork && !dirty.isEmpty()) FImgWork->update(dirty);
}

// ---- the controller list ----

void TfmTamric_Axiscope_Main::cbJoyListChange() {
  FPoll.ResetStepMeters();
  FlushDisplay();
  if (FSelectedDevice < 0) return;
  const JoyRec& joy = FCatalogue.Entry(FSelectedDevice);
  static const char* const prefixes[] = {"lbA", "lbAx", "lbStep", "cbxAx", "cbxEn"};
  for (int s = 0; s < 8; ++s)
    for (const char* prefix : prefixes)
      if (QWidget* w = findChild<QWidget*>(QLatin1String(prefix) + QString::number(s + 1)))
        w->setEnabled(joy.AxisPresent[s]);
}

void TfmTamric_Axiscope_Main::OpenDetails() {
  if (!FDetails) {
    FDetails = new TDetailsWindow(
        [this]() -> IDirectInputDevice8A* {
          return FInputManager ? FInputManager->Joystick(FSelectedDevice) : nullptr;
        },
        this);
    FDetails->setAttribute(Qt::WA_DeleteOnClose);
    FDetails->setFont(font());
  }
  FDetails->show();
  FDetails->raise();
  FDetails->activateWindow();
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
  ScheduleRepaint();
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
  ScheduleRepaint();
}

void TfmTamric_Axiscope_Main::SaveChartSnapshot(std::uint32_t sampleTick) {
  const QString path =
      SnapshotDir() + QStringLiteral("/Scr") + QString::number(sampleTick) + QStringLiteral(".jpg");
  WriteFileSafely(path, EncodeJpeg(FPlot.Image(), 75));
}

// ---- pause and the window snapshot ----

void TfmTamric_Axiscope_Main::Button7Click() {
  if (Button7Tag == 1) {
    Button7Tag = 0;
    ui->Button7->setText(QStringLiteral("STOP"));
    return;
  }
  Button7Tag = 1;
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
void TfmTamric_Axiscope_Main::Button3Click() { FPoll.FRecorder.Button3Click(); }
void TfmTamric_Axiscope_Main::Button4Click() { FPoll.FRecorder.Button4Click(); }
void TfmTamric_Axiscope_Main::Button5Click() { FPoll.FRecorder.Button5Click(); }
void TfmTamric_Axiscope_Main::Button6Click() { FPoll.FRecorder.Button6Click(); }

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
