/*
 * Shows the guided capture of a pad's mapping and takes the finished line to a check, the
 * clipboard or a file. Follow() resets the window for a controller and starts the timer; on its
 * ticks Look() feeds the device's frames to FCapture, and Show() redraws the prompt, buttons and
 * answers. FinishClick() writes the answers into FLine and sets FMade, which ends the capture and
 * enables the exports. Those read FLine, not FCapture, so the line shown is the line used. The
 * check runs in a child process, FChecker, which is stopped when the controller changes or the
 * window is destroyed.
 */
#include "sdl/MapWindow.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/dinput/native.h"
#include "platform/qtext.h"
#include "platform/text.h"
#include "sdl/MappingCommand.h"
#include "sdl/PadState.h"
#include "sdl/SdlGuid.h"
#include "sdl/SdlReference.h"

namespace sdl {

namespace {
// How long a check in the window reads the pad through SDL.
constexpr int kCheckSeconds = 60;
// Shared by the constructor and the two places where a check ends, which put the button back to
// this text.
const QString kCheckText = QStringLiteral("Check in libSDL2");
}  // namespace

// The widgets get this window as their parent, so Qt deletes them with it. Qt::Window keeps it a
// window of its own even when it has a parent.
TMapWindow::TMapWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("MapWindow"));
  setWindowTitle(QStringLiteral("Mapping workbench"));
  auto* whole = new QVBoxLayout(this);
  FPrompt = new QLabel(this);
  FPrompt->setObjectName(QStringLiteral("lbMapPrompt"));
  QFont big = FPrompt->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  FPrompt->setFont(big);
  FPrompt->setWordWrap(true);
  whole->addWidget(FPrompt);
  auto* steps = new QHBoxLayout;
  const auto button = [&](const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
  };
  FSkip =
      button("btMapSkip", QStringLiteral("Skip"), QStringLiteral("The pad has no such control"));
  FUndo = button("btMapUndo", QStringLiteral("Undo"), QStringLiteral("Ask the step before again"));
  FRedo =
      button("btMapRedo", QStringLiteral("Redo"), QStringLiteral("Take back the undone answer"));
  FFinish = button("btMapFinish", QStringLiteral("Finish"),
                   QStringLiteral("Make the line from the answers so far"));
  for (QPushButton* b : {FSkip, FUndo, FRedo, FFinish}) steps->addWidget(b);
  steps->addStretch(1);
  whole->addLayout(steps);
  FAnswers = new QListWidget(this);
  FAnswers->setObjectName(QStringLiteral("lwMapAnswers"));
  whole->addWidget(FAnswers, 1);
  FLine = new QLineEdit(this);
  FLine->setObjectName(QStringLiteral("leMapLine"));
  FLine->setReadOnly(true);
  FLine->setPlaceholderText(QStringLiteral("The mapping line, once made"));
  whole->addWidget(FLine);
  FOtherLabel = new QLabel(this);
  FOtherLabel->setObjectName(QStringLiteral("lbOtherConnection"));
  FOtherLabel->setWordWrap(true);
  whole->addWidget(FOtherLabel);
  FOtherLine = new QLineEdit(this);
  FOtherLine->setObjectName(QStringLiteral("leOtherConnectionLine"));
  FOtherLine->setReadOnly(true);
  FOtherLine->setVisible(false);
  whole->addWidget(FOtherLine);
  auto* exports = new QHBoxLayout;
  FCheckButton =
      button("btMapCheck", kCheckText,
             QStringLiteral("Load the line into libSDL2, read back what it binds, then press each "
                            "control and see what a game reads (for a minute)"));
  FCopy = button("btMapCopy", QStringLiteral("Copy"), QStringLiteral("The line to the clipboard"));
  FSave = button("btMapSave", QStringLiteral("Save as a file…"),
                 QStringLiteral("A file of its own, for SDL_GAMECONTROLLERCONFIG_FILE"));
  FAdd = button(
      "btMapAdd", QStringLiteral("Add to a database…"),
      QStringLiteral(
          "A line added at the end of a gamecontrollerdb file (a copy of it kept as FILE~)"));
  FSteam = button("btMapSteam", QStringLiteral("Copy for Steam"),
                  QStringLiteral("The launch option that gives a game the line"));
  for (QPushButton* b : {FCheckButton, FCopy, FSave, FAdd, FSteam}) exports->addWidget(b);
  exports->addStretch(1);
  whole->addLayout(exports);
  FCheck = new QPlainTextEdit(this);
  FCheck->setObjectName(QStringLiteral("pteMapCheck"));
  FCheck->setReadOnly(true);
  // Older output drops off the top, so a long check cannot grow the text without end.
  FCheck->setMaximumBlockCount(200);
  whole->addWidget(FCheck, 1);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbMapStatus"));
  FStatus->setWordWrap(true);
  whole->addWidget(FStatus);
  // Comes after the last label is made, since it reaches just those that exist by now. Plain text
  // keeps Qt from reading a device's name or a path as markup.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  connect(FSkip, &QPushButton::clicked, this, &TMapWindow::SkipClick);
  connect(FUndo, &QPushButton::clicked, this, &TMapWindow::UndoClick);
  connect(FRedo, &QPushButton::clicked, this, &TMapWindow::RedoClick);
  connect(FFinish, &QPushButton::clicked, this, &TMapWindow::FinishClick);
  connect(FCheckButton, &QPushButton::clicked, this, &TMapWindow::CheckClick);
  connect(FCopy, &QPushButton::clicked, this, &TMapWindow::CopyClick);
  connect(FSteam, &QPushButton::clicked, this, &TMapWindow::SteamClick);
  connect(FSave, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the mapping"),
                                                      QStringLiteral("gamecontroller.txt"));
    // The dialog gives an empty path when cancelled; the status then stays as it was.
    if (path.isEmpty()) return;
    const std::string why = SaveTo(path.toStdString());
    FStatus->setText(why.empty()
                         ? QStringLiteral("Saved: SDL_GAMECONTROLLERCONFIG_FILE=%1").arg(path)
                         : QStringLiteral("Not saved: ") + Q(why));
  });
  connect(FAdd, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Add the mapping to a database"));
    if (path.isEmpty()) return;
    const std::string why = AddTo(path.toStdString());
    FStatus->setText(why.empty() ? QStringLiteral("Added to %1 (as it was: %1~)").arg(path)
                                 : QStringLiteral("Not added: ") + Q(why));
  });
  // The shortcuts are not disabled along with the buttons, so UndoClick() and RedoClick() test
  // FMade themselves.
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, &TMapWindow::UndoClick);
  auto* redo = new QShortcut(QKeySequence::Redo, this);
  connect(redo, &QShortcut::activated, this, &TMapWindow::RedoClick);
  // Only set up here: Follow() starts it once there is a source to read.
  FTimer = new QTimer(this);
  FTimer->setInterval(10);
  connect(FTimer, &QTimer::timeout, this, &TMapWindow::Look);
  resize(640, 560);
  // Last, because Show() touches the widgets made above.
  Show();
}

// Ends the child here, while the members its handlers use still exist.
TMapWindow::~TMapWindow() { StopChecking(); }

// A null device, or one without a native source, leaves the window empty and the timer stopped. A
// running check is ended first, as it belongs to the line cleared below.
void TMapWindow::Follow(dinput::IDirectInputDevice8A* device, const std::string& guid) {
  StopChecking();
  FDevice.Clear();
  FCapture = TCapture();
  FFeed = TCaptureFeed();
  FMade = false;
  FAnswers->clear();
  FLine->clear();
  FOtherLine->clear();
  FOtherLine->setVisible(false);
  FOtherLabel->clear();
  FCheck->clear();
  FStatus->clear();
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (source) {
    // Storing through Put() is a plain pointer assignment, so the reference the window holds is
    // added by hand.
    device->AddRef();
    *FDevice.Put() = device;
    FInfo = source->NativeInfo();
    FLayout = SdlLayoutOf(FInfo);
    // A name known for the ids goes into the mapping line before the device's own; the title keeps
    // the device's own.
    const std::string known = KnownPadName(FInfo.Vendor, FInfo.Product);
    // Without the pad view's answer from libSDL2, the GUID SDL's rules
    // give (libSDL2 is never asked on the window's thread).
    FGuid = !guid.empty() ? guid : TSdlView{}.GuidOf(FInfo);
    FName = SafeMappingName(known.empty() ? FInfo.Name : known);
    setWindowTitle(QStringLiteral("Mapping workbench: ") + Q(Printable(FInfo.Name)));
    FTimer->start();
  } else {
    FTimer->stop();
  }
  Show();
}

// Draws from the present state and changes none of it, so handlers alter FCapture or FMade first
// and call this after. At() counts from 0, hence the + 1: the first step reads "1 of 27".
void TMapWindow::Show() {
  const bool following = static_cast<bool>(FDevice);
  if (!following)
    FPrompt->setText(QStringLiteral("No controller selected"));
  else if (FMade)
    FPrompt->setText(QStringLiteral("Made: check it, then take it to your games"));
  else if (const TCaptureStep* step = FCapture.Current())
    FPrompt->setText(QStringLiteral("%1 of %2: %3")
                         .arg(FCapture.At() + 1)
                         .arg(FCapture.Count())
                         .arg(Q(step->Prompt)));
  FSkip->setEnabled(following && !FMade && !FCapture.Done());
  // Undo and Redo stay enabled with nothing to walk; TCapture then returns false and changes
  // nothing. Finish needs at least one answer.
  FUndo->setEnabled(following && !FMade);
  FRedo->setEnabled(following && !FMade);
  FFinish->setEnabled(following && !FMade && !FCapture.Bindings().empty());
  for (QPushButton* b : {FCheckButton, FCopy, FSave, FAdd, FSteam}) b->setEnabled(FMade);
  FAnswers->clear();
  // The list is built anew from the answers, so an undone one disappears without a search for its
  // row. The kernel's name is added where the layout gives one.
  for (const TBinding& b : FCapture.Bindings()) {
    const std::string kernel = KernelNameOf(FLayout, b.Kind, b.Index);
    FAnswers->addItem(
        Q(TargetText(b) + " <- " + SourceText(b) + (kernel.empty() ? "" : " (" + kernel + ")")));
  }
  FAnswers->scrollToBottom();
}

// Once the line is made no more frames are fed, so pressing controls during a check cannot change
// the answers.
void TMapWindow::Look() {
  dinput::INativeSource* source = FDevice ? dinput::NativeSourceOf(FDevice.Get()) : nullptr;
  if (!source || FMade) return;
  bool answered = false;
  FFeed.Feed(FCapture, source->Frames(), FInfo, FLayout,
             [&answered](const TBinding&) { answered = true; });
  // Redrawn on an answer, not at each 10 ms tick. The answer to the last step makes the line
  // without a click on Finish.
  if (answered) {
    if (FCapture.Done()) FinishClick();
    Show();
  }
}

// Skipping the last step also makes the line, provided some control was answered.
void TMapWindow::SkipClick() {
  FCapture.Skip();
  if (FCapture.Done() && !FCapture.Bindings().empty()) FinishClick();
  Show();
}

// After the line is made the answers stay fixed, since FLine was written from them and would no
// longer match.
void TMapWindow::UndoClick() {
  if (!FMade) FCapture.Undo();
  Show();
}

void TMapWindow::RedoClick() {
  if (!FMade) FCapture.Redo();
  Show();
}

// Reached from the button, the last answer or the last skip, and does nothing without an answer.
// The steps need not be finished: controls not reached are left out of the line. FMade then stays
// set until Follow() starts over.
void TMapWindow::FinishClick() {
  if (FCapture.Bindings().empty()) return;
  FMade = true;
  const TMapping made = DatabaseForm(FCapture.Result(FGuid, FName));
  const std::string line = MappingLine(made);
  FLine->setText(Q(line));
  FLine->setCursorPosition(0);  // the GUID and name first
  std::string other;
  // `other` receives the connection's name for the label. An empty result clears the label and
  // hides the second line.
  const std::string there = OtherConnectionLine(made, other);
  FOtherLine->setText(Q(there));
  FOtherLine->setCursorPosition(0);
  FOtherLabel->setText(there.empty() ? QString()
                                     : QStringLiteral("Over %1 SDL gives the pad another GUID (the "
                                                      "connection is part of it): its line there")
                                           .arg(Q(other)));
  FOtherLine->setVisible(!there.empty());
  Show();
  // Emitted last, so a listener finds the window already showing the made line.
  emit Made(Q(line));
}

// One button starts and stops: a click while a child is running ends it and starts no new one.
void TMapWindow::CheckClick() {
  if (Checking()) {
    StopChecking();
    return;
  }
  std::string program;
  std::vector<std::string> args;
  FCheck->clear();
  if (!SdlCheckCommand(FLine->text().toStdString(), kCheckSeconds, program, args)) {
    FCheck->setPlainText(QStringLiteral("libSDL2 could not be asked from here."));
    return;
  }
  // Parented to the window, but freed sooner: by the finished handler when it ends by itself, or
  // by StopChecking(). Its error output is discarded, so the text box shows standard output alone.
  FChecker = new QProcess(this);
  FChecker->setProgram(Q(program));
  QStringList list;
  for (const std::string& a : args) list << Q(a);
  FChecker->setArguments(list);
  FChecker->setStandardErrorFile(QProcess::nullDevice());
  // The child reads the pad only while this program lives.
  FChecker->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // The handlers capture this copy, because FChecker may be null or point to a later check by the
  // time they run.
  QProcess* checker = FChecker;
  connect(checker, &QProcess::readyReadStandardOutput, this, [this, checker] {
    // Takes whole lines only; a partial one waits in the buffer for more output or for the
    // readAll() at the end.
    while (checker->canReadLine())
      FCheck->appendPlainText(QString::fromUtf8(checker->readLine()).trimmed());
  });
  connect(checker, &QProcess::finished, this,
          [this, checker](int code, QProcess::ExitStatus status) {
            FCheck->appendPlainText(QString::fromUtf8(checker->readAll()).trimmed());
            // 127 is the shell's usual exit code for a command it could not find, so it gets the
            // same words as a command that could not be built.
            FCheck->appendPlainText(status == QProcess::NormalExit && code == 127
                                        ? QStringLiteral("libSDL2 could not be asked from here.")
                                        : QStringLiteral("(the check has ended)"));
            // Forgotten only if it is still the current check. Deletion is deferred because this
            // runs inside the process's own signal.
            if (FChecker == checker) FChecker = nullptr;
            checker->deleteLater();
            FCheckButton->setText(kCheckText);
          });
  // Started after the connections are made, so neither early output nor a quick end is missed.
  FChecker->start();
  FCheckButton->setText(QStringLiteral("Stop checking"));
  FCheck->appendPlainText(
      QStringLiteral("Press each control: what a game reads through SDL's gamepad API is shown "
                     "for %1 s.")
          .arg(kCheckSeconds));
}

bool TMapWindow::Checking() const { return FChecker != nullptr; }

// Clears FChecker first, so Checking() is false at once, then disconnects, so the finished handler
// neither writes to the window nor deletes the process a second time. The wait lets the killed
// child be reaped, holding the window for 2 seconds at most. The button text is restored here
// because that handler no longer runs.
void TMapWindow::StopChecking() {
  if (!FChecker) return;
  QProcess* checker = std::exchange(FChecker, nullptr);
  checker->disconnect(this);
  checker->kill();
  checker->waitForFinished(2000);
  delete checker;
  FCheckButton->setText(kCheckText);
}

void TMapWindow::CopyClick() {
  QApplication::clipboard()->setText(FLine->text());
  FStatus->setText(QStringLiteral("Copied"));
}

// The quotes keep the commas and spaces of the line in one shell word. arg() fills %1 and leaves
// %command%, which Steam replaces with the game's own command.
void TMapWindow::SteamClick() {
  QApplication::clipboard()->setText(
      QStringLiteral("SDL_GAMECONTROLLERCONFIG='%1' %command%").arg(FLine->text()));
  FStatus->setText(QStringLiteral("Copied: paste it into the game's launch options in Steam"));
}

// Returns "" on success or the reason, which the Save button's handler puts in the status. With
// O_NOFOLLOW the open fails if the last part of the path is a symbolic link.
std::string TMapWindow::SaveTo(const std::string& path) {
  const std::string text = FLine->text().toStdString() + "\n";
  // A new file of its own, or one the user chose to replace; never through a link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::strerror(errno);
  // A short write counts as a failure, and fsync() must succeed before the file is reported saved.
  // The close after it is written ::close because plain close would name QWidget's method.
  const bool ok =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  ::close(fd);
  return ok ? "" : "the line could not be written";
}

// Hands on AddToDatabase()'s answer unchanged; the Add button's handler reads an empty one as
// success.
std::string TMapWindow::AddTo(const std::string& path) {
  return AddToDatabase(path, FLine->text().toStdString());
}

}  // namespace sdl
