// What using the window on a desktop for a long time asks of it: geometry
// that fits the screens, traces in their slot colours, memos that follow
// their newest line and stay bounded, the tab order, the group frames.
#include <sys/stat.h>
#include <unistd.h>

#include <QGroupBox>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <csignal>

#include "WindowFixture.h"
#include "app/FilePlaces.h"
#include "app/Panel.h"
#include "app/WindowPlacement.h"

namespace {

// Bytes are written as given, with no translation of line ends. ASSERT_TRUE needs a void function
// and leaves only this helper, so the calling test goes on after a failure.
void WriteIni(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A file that cannot be opened reads as empty, so a missing one shows up in the caller's
// comparison.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FitCase {
  const char* name;
  const char* ini;
  QRect expected;  // in a 1920 x 1080 desktop
};
// GoogleTest finds this overload by the argument's type when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitsTheDesktop : public WindowTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitsTheDesktop, ARestoredWindowStaysUsable) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  // The expected rectangles are worked out for this size, so on another desktop the test stops
  // before they are compared.
  ASSERT_EQ(desktop, QRect(0, 0, 1920, 1080)) << "the tests' offscreen desktop";
  // The file must be there before Open, because the window takes its geometry from it while it is
  // being built.
  WriteIni(IniPath(), GetParam().ini);
  Open();
  EXPECT_EQ(window->frameGeometry(), GetParam().expected);
  window->show();
  Spin(20);
  EXPECT_LE(window->FPlot.Image().width(), 1920) << "no chart larger than the screens";
  EXPECT_LE(window->FPlot.Image().height(), 1080);
}

// Worked for 1920 x 1080. A window lost beyond the right edge moves back until its edge meets the
// desktop's: 1920 - 943 = 977, and a top of -3000 becomes 0. At Left=-900 a window 943 wide still
// shows 43 pixels with its title bar at 1000, so it is left there. The huge one is cut to the
// desktop.
INSTANTIATE_TEST_SUITE_P(
    Stored, FitsTheDesktop,
    ::testing::Values(
        FitCase{"Huge", "[Main]\nTop=0\nLeft=0\nWidth=40000\nHeight=40000\n", {0, 0, 1920, 1080}},
        FitCase{"OnAMonitorThatIsGone",
                "[Main]\nTop=-3000\nLeft=5000\nWidth=943\nHeight=685\n",
                {977, 0, 943, 685}},
        FitCase{"PartlyOffButTitleBarShowing",
                "[Main]\nTop=1000\nLeft=-900\nWidth=943\nHeight=685\n",
                {-900, 1000, 943, 685}},
        FitCase{"FitsAsStored",
                "[Main]\nTop=17\nLeft=23\nWidth=1001\nHeight=702\n",
                {23, 17, 1001, 702}}),
    [](const auto& info) { return std::string(info.param.name); });

// The details and the overview open beside the main window where the
// desktop has room, and wholly on it.
TEST(WindowPlacement, AWindowOpensBesideTheMainWindowOnTheDesktop) {
  const QRect desktop(0, 0, 1920, 1080);
  // Right: 100 + 943 = 1043, and 1043 + 800 still fits in 1920. Left: the main window ends at
  // 1900, so the other goes to 1000 - 800 = 200. No room: 500 pixels are free on the left and 477
  // on the right, so x is 0, and y moves up from 600 to 1080 - 700 = 380.
  const struct {
    const char* Name;
    QRect Main;
    QSize Outer;
    QPoint Expected;
  } cases[] = {
      {"room on the right", {100, 50, 943, 685}, {800, 700}, {1043, 50}},
      {"room on the left only", {1000, 50, 900, 685}, {800, 700}, {200, 50}},
      {"no room: against the wider side, on the desktop",
       {500, 600, 943, 685},
       {800, 700},
       {0, 380}},
      {"larger than the desktop: its top-left on it", {0, 0, 943, 685}, {2500, 1500}, {0, 0}},
  };
  for (const auto& c : cases) {
    const QPoint at = PlaceBeside(c.Main, c.Outer, desktop);
    EXPECT_EQ(at, c.Expected) << c.Name << ": " << at.x() << "," << at.y();
    // A window wider than the desktop cannot lie wholly on it; for that row the corner alone is
    // checked.
    if (c.Outer.width() <= desktop.width()) {
      EXPECT_TRUE(desktop.contains(QRect(at, c.Outer))) << c.Name;
    }
  }
}

// The window's tests whose subject a desktop can change (frames, focus, a
// window manager's fonts): offscreen here, and again in the desktop tier.
class DesktopWindowTest : public WindowTest {};

TEST_F(DesktopWindowTest, TracesOfAbsentAxesKeepTheirSlotColour) {
  auto stick = sim->Add("XY only", 1, 2);  // rZ and Slider2 absent
  stick->State.lX = stick->State.lY = 30000;
  Open();
  // Makes sure of the premise: row 6 really is disabled, so a trace that took its colour from the
  // label would come out grey.
  ASSERT_FALSE(Find<QLabel>(QStringLiteral("lbA6"))->isEnabled());
  QRgb colour = 0;
  int width = 0;
  // TraceStyle counts slots from 0, so 5 is the axis of row 6 and 7 that of row 8.
  ASSERT_TRUE(window->TraceStyle(5, colour, width));
  EXPECT_EQ(colour, qRgb(0, 128, 128)) << "rZ draws teal, not the disabled grey";
  ASSERT_TRUE(window->TraceStyle(7, colour, width));
  EXPECT_EQ(colour, qRgb(255, 0, 255)) << "Slider2 draws fuchsia";
}

TEST_F(DesktopWindowTest, TheLogMemoFollowsItsNewestLineUnlessScrolledUp) {
  Open();
  window->show();
  QPlainTextEdit* log = window->ui->Memo1;
  for (int i = 0; i < 60; ++i) window->AppendLog(QStringLiteral("line %1").arg(i));
  // Lets pending layout work finish before the scroll bar's range and position are read.
  QApplication::processEvents();
  QScrollBar* bar = log->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the memo is full";
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in sight";
  EXPECT_TRUE(log->document()->firstBlock().text().isEmpty()) << "the empty first line stays";
  // Leaving the bottom is what stops the following: the next line is appended, but the bar must
  // stay at 0.
  bar->setValue(0);  // the user reads back
  window->AppendLog(QStringLiteral("later"));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0) << "a reader scrolled up is left where he is";
}

TEST_F(DesktopWindowTest, MemosKeepTheirNewestHundredThousandLines) {
  Open();
  for (int i = 0; i < 100005; ++i) {
    window->AppendButtons(QStringLiteral("Button 1 pressed %1").arg(i));
    window->AppendLog(QStringLiteral("%1").arg(i));
  }
  QTextDocument* buttons = window->ui->mmButtons->document();
  EXPECT_EQ(buttons->blockCount(), 100000);
  EXPECT_EQ(buttons->firstBlock().text(), QStringLiteral("Button 1 pressed 5"));
  EXPECT_EQ(buttons->lastBlock().text(), QStringLiteral("Button 1 pressed 100004"));
  QTextDocument* log = window->ui->Memo1->document();
  EXPECT_EQ(log->blockCount(), 100001) << "the empty first line and the newest 100,000";
  EXPECT_TRUE(log->firstBlock().text().isEmpty());
  EXPECT_EQ(log->firstBlock().next().text(), QStringLiteral("5"));
}

TEST_F(DesktopWindowTest, TabLeavesTheMemosLikeEveryOtherControl) {
  Open();
  window->show();
  window->activateWindow();
  // Focus is given to a widget only in an active window; without this wait hasFocus could be false
  // for a reason that has nothing to do with the Tab key.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (QPlainTextEdit* memo : {window->ui->mmButtons, window->ui->Memo1}) {
    memo->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(memo->hasFocus());
    const QString before = memo->toPlainText();
    // Tab must move the focus on. A memo that took it as text would keep the focus and change its
    // contents, so both are checked.
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus()) << memo->objectName().toStdString();
    EXPECT_EQ(memo->toPlainText(), before) << "no tab character typed";
  }
}

TEST_F(DesktopWindowTest, GroupFramesRunThroughTheirCaptionsAboveTheControls) {
  Open();
  window->show();
  QApplication::processEvents();
  for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5"}) {
    auto* group = Find<TGroupBox>(QLatin1String(name));
    ASSERT_NE(group, nullptr) << name;
    QImage image(group->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren is left out of the flags, so the group paints its own frame and caption and no
    // control can cover the line that is searched for.
    group->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The frame's top line: the first row whose right-hand part is drawn.
    int frameRow = -1;
    // Goes down a column five pixels from the right edge, clear of a caption at the left, and
    // compares with the pixel at half height, which is plain background. If nothing differs,
    // frameRow stays -1 and the lower bound below fails.
    for (int y = 0; y < image.height() && frameRow < 0; ++y)
      if (image.pixel(image.width() - 5, y) != image.pixel(image.width() - 5, image.height() / 2))
        frameRow = y;
    const int captionHeight = QFontMetrics(group->font()).height();
    // The line may be one pixel off the middle of the caption: with a font height of 16, rows 7 to
    // 9 are accepted.
    EXPECT_GE(frameRow, captionHeight / 2 - 1) << name;
    EXPECT_LE(frameRow, captionHeight / 2 + 1) << name << ": the line crosses the caption";
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_GT(child->y(), frameRow + 1)
          << name << ": " << child->objectName().toStdString() << " lies under the frame line";
  }
}

TEST_F(WindowTest, OtherBytesOfTheSettingsFileAreKeptExactly) {
  // A byte-order mark, a cp1251 comment, Latin-1 text, Unix line ends and a
  // last line without one: only the written values change.
  const QByteArray before =
      "\xEF\xBB\xBF; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\n[Other]\nName=Caf\xE9\n[Main]\nTop=5\n"
      "Left=6\nWidth=900\nHeight=700";
  WriteIni(IniPath(), before);
  Open();
  window->move(11, 12);
  // The outer size is taken while the window still exists. Destroying it writes the settings, so
  // the file is read after the reset and not before.
  const QRect outer = window->frameGeometry();
  window.reset();
  // move takes x first, so 11 becomes Left and 12 becomes Top. The bytes that are not UTF-8 must
  // come back unchanged, which a save that decoded and encoded the text again would not manage.
  EXPECT_EQ(ReadAll(IniPath()),
            QByteArray("\xEF\xBB\xBF; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\n[Other]\nName=Caf\xE9\n"
                       "[Main]\nTop=12\nLeft=11\nWidth=") +
                QByteArray::number(outer.width()) +
                "\nHeight=" + QByteArray::number(outer.height()));
  EXPECT_TRUE(errors.isEmpty());
}

// The folder stays writable, so a save that put a new file in the old one's place could still
// succeed. Contents and permissions are therefore checked as well as the message.
TEST_F(WindowTest, AReadOnlySettingsFileIsLeftAloneAndReported) {
  const QByteArray before = "[Main]\r\nTop=5\r\nLeft=6\r\nWidth=900\r\nHeight=700\r\n";
  WriteIni(IniPath(), before);
  ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  Open();
  window->move(40, 50);
  window.reset();
  // Fatal, because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QStringLiteral("Unable to write to ") + IniPath());
  EXPECT_EQ(ReadAll(IniPath()), before);
  EXPECT_EQ(QFileInfo(IniPath()).permissions() & QFileDevice::WriteOwner, 0);
}

TEST_F(WindowTest, ASettingsFileThatIsALinkIsWrittenThroughToItsTarget) {
  QTemporaryDir elsewhere;
  const QString target = elsewhere.path() + QStringLiteral("/real.ini");
  WriteIni(target, "[Main]\r\nTop=5\r\n");
  // A save that renamed a new file over this path would replace the link with a plain file and
  // leave the target with its old values.
  ASSERT_TRUE(QFile::link(target, IniPath()));
  Open();
  window->move(70, 80);
  window.reset();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(QFileInfo(IniPath()).isSymLink()) << "the link stays a link";
  // Top changes from 5 to 80. Left was not in the file and is added right after it, with the line
  // ends the file already uses.
  EXPECT_TRUE(ReadAll(target).startsWith("[Main]\r\nTop=80\r\nLeft=70\r\n"))
      << ReadAll(target).constData();
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// The real program, ended by a signal while its settings cannot be written:
// it must end (no box waiting for a click), saying why on standard error.
TEST_F(WindowTest, ASignalEndsTheProgramEvenWhenTheSettingsCannotBeWritten) {
  const QString program = QStringLiteral(AXISCOPE_PROGRAM_PATH);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    QTemporaryDir folder;
    // Settings are kept beside the executable, so the program is copied into a folder of its own
    // for each signal.
    const QString copy = folder.path() + QStringLiteral("/Tamric_Axiscope");
    ASSERT_TRUE(QFile::copy(program, copy));
    // A folder with the settings file's name cannot be opened for writing by anyone, root
    // included, which permission bits would not ensure.
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/Tamric_Axiscope.ini")));
    QProcess p;
    p.start(copy, {QStringLiteral("--demo")});
    ASSERT_TRUE(p.waitForStarted());
    // Started when the window's pass has run for a moment.
    QTest::qWait(700);
    ::kill(static_cast<pid_t>(p.processId()), sig);
    ASSERT_TRUE(p.waitForFinished(5000)) << "signal " << sig << ": the program hangs";
    // A process killed by the signal's default action would be reported as CrashExit; a normal
    // exit shows that the program handled the signal and closed by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "signal " << sig;
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Unable to write to ") + folder.path()))
        << "signal " << sig << ": " << err.toStdString();
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndOpensNoWindow) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // no platform at all: a window would fail
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH), {QStringLiteral("--help")});
  ASSERT_TRUE(p.waitForFinished(10000));
  // The exit code has a meaning only after a normal exit, so the status is checked beside it.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  for (const char* option : {"--demo", "-DEV", "--list", "--watch N", "--version", "--help"})
    EXPECT_TRUE(out.contains(QLatin1String(option))) << option << " in:\n" << out.toStdString();
}

// No X server and no Wayland compositor: the window says so and what works
// instead, and ends with an error, never an abort.
TEST(CommandLine, WithoutADisplayTheWindowSaysSoInsteadOfAborting) {
  QTemporaryDir runtime;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QLatin1String(name));
  // A Wayland client without WAYLAND_DISPLAY still tries the default socket in the runtime folder,
  // so removing the variable is not enough. An empty folder holds no such socket.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH), {QStringLiteral("--demo")});
  ASSERT_TRUE(p.waitForFinished(20000));
  // Qt aborts when it finds no platform to run on, which would be seen here as CrashExit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "aborted";
  EXPECT_EQ(p.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_TRUE(err.contains(QLatin1String("cannot open a window: no display"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("--list"))) << err.toStdString();
}

// The privileged mode takes only an event node and a file of evdev blocks;
// anything else is refused before a byte is written.
TEST(CommandLine, ThePrivilegedModeRefusesWhatIsNotItsToWrite) {
  // The second path begins like an event node and climbs out of the folder, so comparing the
  // beginning is not enough. The rows with a proper node test the input instead: a property that
  // remaps a key, a udev rule in place of an evdev block, and a block without properties.
  const struct {
    const char* Node;
    const char* Input;
  } refused[] = {
      {"/etc/passwd", ""},
      {"/dev/input/../../etc/shadow", ""},
      {"/dev/input/event0", "evdev:input:b0003v044FpB687e*\n KEYBOARD_KEY_70039=esc\n"},
      {"/dev/input/event0", "RUN+=\"/bin/sh -c reboot\"\n"},
      // A match line and no property: the device's block would become a
      // bare match line, which systemd-hwdb ignores.
      {"/dev/input/event0", "evdev:input:b0003v1234p5678e*\n"},
  };
  for (const auto& c : refused) {
    QProcess p;
    p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH),
            {QStringLiteral("--install-hwdb"), QLatin1String(c.Node)});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.write(c.Input);
    // Gives the program the end of its input; without it a reader that wants the whole text would
    // wait on.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    // A bad node gives 2 for every user. With the well-formed node the code depends on who runs
    // the test: root comes as far as the check of the input and gets 2, another user gets 1.
    EXPECT_EQ(p.exitCode(), geteuid() == 0 || QLatin1String(c.Node) != "/dev/input/event0" ? 2 : 1)
        << c.Node << " " << p.readAllStandardError().toStdString();
  }
}

// An installed copy: its folder is read-only, so the settings go to the
// user's configuration folder and the snapshots to the pictures folder.
TEST_F(WindowTest, AnInstalledCopyKeepsItsFilesInTheUsersFolders) {
  QTemporaryDir home;
  // The environment belongs to the whole test process, so both values are kept here and put back
  // at the end for the tests that follow.
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  // Write permission goes and the execute bit stays, so the folder can still be entered. This has
  // to happen before Open for the window to find it read-only.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup));
  const QString ini = home.path() + QStringLiteral("/config/Tamric_Axiscope/Tamric_Axiscope.ini");
  const QString pictures = home.path() + QStringLiteral("/Pictures/Tamric_Axiscope");
  Open();
  window->show();
  window->move(31, 32);
  // With this box ticked the pause below also saves a picture, which is counted further down.
  window->ui->CheckBox1->setChecked(true);
  window->Button7Click();  // pause with a snapshot
  // Kept for the second run, which has to restore exactly this frame from the settings in the
  // configuration folder.
  const QRect outer = window->frameGeometry();
  window.reset();
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QFile::exists(IniPath())) << "nothing beside the executable";
  EXPECT_TRUE(ReadAll(ini).contains("Top=32\r\nLeft=31\r\n")) << ReadAll(ini).constData();
  EXPECT_EQ(QDir(pictures).entryList({QStringLiteral("Scr*.jpg")}, QDir::Files).size(), 1);
  Open();  // the next run finds its geometry there
  EXPECT_EQ(window->frameGeometry(), outer);
  window.reset();
  // The fixture's temporary folder can be removed only if it is writable again.
  QFile::setPermissions(dir.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", oldHome);
  // A null value means that the variable was not set at all. Writing it back would leave it set to
  // an empty text, so it is removed instead.
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The counterpart of the installed copy: the fixture's folder belongs to the user and is writable,
// so settings and picture both land beside the executable path.
TEST_F(WindowTest, APortableCopyKeepsItsFilesBesideTheExecutable) {
  Open();
  window->show();
  window->ui->CheckBox1->setChecked(true);
  window->Button7Click();
  window.reset();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(QFile::exists(IniPath()));
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Scr*.jpg")}, QDir::Files).size(), 1);
}

}  // namespace

// The folder the program is installed into is never a portable copy's, even
// for root, who may write everywhere; the build knows the prefix's and the
// package's folders.
TEST(FilePlaces, AnInstalledCopyIsKnownByItsFolderNotByWriteAccess) {
  const QStringList installed = InstalledFolders();
  EXPECT_TRUE(installed.contains(QStringLiteral("/usr/bin"))) << installed.join(' ').toStdString();
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  // The mode is set by hand so that the result does not hang on the one the temporary folder was
  // created with.
  ASSERT_EQ(chmod(folder.constData(), 0755), 0);
  const QString exe = dir.path() + QStringLiteral("/Tamric_Axiscope");
  // With an empty list nothing counts as installed, so the folder's owner and mode decide alone.
  EXPECT_TRUE(FilePlacesFor(exe, {}).Portable) << "the user's own folder";
  // The same folder now stands in the list, spelt with "/." at its end, so the paths must be
  // brought to one form before they are compared. An entry that does not exist comes first and
  // must not end the search.
  const TFilePlaces places =
      FilePlacesFor(exe, {QStringLiteral("/nonexistent"), dir.path() + "/."});
  EXPECT_FALSE(places.Portable) << "the folder it was installed into";
  EXPECT_FALSE(places.SettingsFile.startsWith(dir.path())) << places.SettingsFile.toStdString();
}

// One folder goes through several modes: writing by its owner alone is accepted, writing by
// everyone or by the group is not. The sticky bit of 01777 makes no difference, since others can
// still add files.
TEST(FilePlaces, AFolderOthersMayWriteToIsNotTheProgramsOwn) {
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  const QString exe = dir.path() + QStringLiteral("/Tamric_Axiscope");
  ASSERT_EQ(chmod(folder.constData(), 0755), 0);
  EXPECT_TRUE(FilePlacesFor(exe).Portable) << "the user's own folder";
  ASSERT_EQ(chmod(folder.constData(), 01777), 0);
  EXPECT_FALSE(FilePlacesFor(exe).Portable) << "a shared folder like /tmp";
  ASSERT_EQ(chmod(folder.constData(), 0775), 0);
  EXPECT_FALSE(FilePlacesFor(exe).Portable) << "a folder its group may write to";
  // Changing the owner takes root. The mode is first set back to 0755, so that the owner is the
  // one thing left to refuse.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(folder.constData(), 0755), 0);
    ASSERT_EQ(chown(folder.constData(), 4242, 4242), 0);
    EXPECT_FALSE(FilePlacesFor(exe).Portable) << "another user's folder, even for root";
  }
}

// What the terminal refuses: exit 2 with a message that names the fault.
TEST(CommandLine, BadOptionsAndNumbersAreRefused) {
  // Some rows look almost valid. -50 and -100 must be read as numbers of the effect and not as
  // unknown options; 1e2 is refused though it could be read as 100; in the --record row the 1
  // belongs to --seconds and leaves no file; ABS_X and abs_x name the same axis.
  const struct {
    QStringList Args;
    const char* Said;
  } cases[] = {
      {{QStringLiteral("--lst")}, "unknown option --lst"},
      {{QStringLiteral("--demo"), QStringLiteral("--watch"), QStringLiteral("0"),
        QStringLiteral("--cvs")},
       "unknown option --cvs"},
      {{QStringLiteral("--demo"), QStringLiteral("--ff"), QStringLiteral("0"),
        QStringLiteral("rumble"), QStringLiteral("-50")},
       "strength -50 is not a number from 0 to 100"},
      {{QStringLiteral("--demo"), QStringLiteral("--ff"), QStringLiteral("0"),
        QStringLiteral("rumble"), QStringLiteral("80"), QStringLiteral("-100")},
       "length -100 is not a number from 0 to 65535"},
      {{QStringLiteral("--demo"), QStringLiteral("--ff"), QStringLiteral("0"),
        QStringLiteral("rumble"), QStringLiteral("1e2")},
       "strength 1e2 is not a number"},
      {{QStringLiteral("--record"), QStringLiteral("0"), QStringLiteral("--seconds"),
        QStringLiteral("1")},
       "usage: Tamric_Axiscope --record <device index> FILE"},
      {{QStringLiteral("--demo"), QStringLiteral("--watch"), QStringLiteral("0"),
        QStringLiteral("--csv"), QStringLiteral("--seconds"), QStringLiteral("1")},
       "--seconds S goes with --record"},
      {{QStringLiteral("--demo"), QStringLiteral("--tune"), QStringLiteral("0"),
        QStringLiteral("ABS_X=::::0"), QStringLiteral("abs_x=:::0:")},
       "ABS_X is given twice; nothing was changed"},
      {{QStringLiteral("--demo"), QStringLiteral("--ff"), QStringLiteral("0"),
        QStringLiteral("--csv")},
       "--csv goes with --ff N EFFECT"},
  };
  for (const auto& c : cases) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // a window would fail, not wait
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH), c.Args);
    // A program that opened its window or began to play instead of refusing would still be
    // running, and would fail here.
    ASSERT_TRUE(p.waitForFinished(10000)) << c.Args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 2) << c.Args.join(' ').toStdString();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String(c.Said))) << err.toStdString();
  }
}

// While an effect plays, --ff ... --csv writes the controller's rows: what
// the wheel did under it, from the same copy that holds it.
TEST(CommandLine, AnEffectPlaysWithTheControllersRows) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH),
          {QStringLiteral("--demo"), QStringLiteral("--ff"), QStringLiteral("0"),
           QStringLiteral("constant"), QStringLiteral("20"), QStringLiteral("300"),
           QStringLiteral("--csv")});
  // The effect is given a length of 300, so the program has to end by itself well inside this
  // limit.
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Guards lines[0], the header, which is read next.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("time_us,lost,resync,X,")))
      << lines[0].toStdString();
  // The demo stick reports at 1 kHz: about 300 rows in 300 ms.
  EXPECT_GT(lines.size(), 100) << "rows while it played";
  // Below any time stamp, so a first row at 0 passes. The loop begins at 1 to skip the header, and
  // the strict comparison also catches a row written twice. A later row whose first field is no
  // number reads as 0 and fails.
  long long last = -1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const long long t = lines[i].section(QLatin1Char(','), 0, 0).toLongLong();
    EXPECT_GT(t, last) << lines[i].toStdString();
    last = t;
  }
}

// Output that cannot be written (a full disk, /dev/full) is said and the
// command fails; a reader that goes away (a closed pipe) ends it quietly.
TEST(CommandLine, AFullDiskIsSaidAndFailsWhereAClosedPipeEndsQuietly) {
  QProcess full;
  // On Linux every write to this device fails with "No space left on device", so no real disk has
  // to be filled.
  full.setStandardOutputFile(QStringLiteral("/dev/full"));
  full.start(QStringLiteral(AXISCOPE_PROGRAM_PATH),
             {QStringLiteral("--demo"), QStringLiteral("--watch"), QStringLiteral("0"),
              QStringLiteral("--csv")});
  ASSERT_TRUE(full.waitForFinished(20000)) << "it kept on writing into a full disk";
  EXPECT_EQ(full.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(full.exitCode(), 1);
  const QString said = QString::fromLocal8Bit(full.readAllStandardError());
  EXPECT_TRUE(said.contains(QLatin1String("the output cannot be written: No space left")))
      << said.toStdString();

  QProcess piped;
  // The word after the script becomes $0, so the program's path needs no quoting inside it. head
  // leaves after one line, and the next writes meet a closed pipe.
  piped.start(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("\"$0\" --demo --watch 0 --csv | head -1 >/dev/null"),
       QStringLiteral(AXISCOPE_PROGRAM_PATH)});
  ASSERT_TRUE(piped.waitForFinished(20000)) << "a closed pipe did not end it";
  // The shell returns the status of head, not of the program, so standard error is what is left to
  // judge by.
  EXPECT_FALSE(QString::fromLocal8Bit(piped.readAllStandardError())
                   .contains(QLatin1String("cannot be written")));
}
