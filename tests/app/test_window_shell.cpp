// The window's controls, start-up, settings, shutdown and small handlers.
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "WindowFixture.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Drives the main window through the WindowTest fixture and compares what it shows, saves and
// reports with literal expectations. Parameterised suites cover control placement, the developer
// argument and the settings file, and single tests cover shutdown, failures, keys, links and the
// menu bar. Open() creates the window without showing it, so whatever must exist at start-up (the
// settings file, a simulated controller, a forced failure) is set up before that call.
// window.reset() runs the shutdown, which writes the settings, so file contents and write errors
// are checked after it. Texts the window reported are read back from the fixture's errors,
// messages and opened lists.
struct ControlCase {
  const char* name;
  const char* kind;
  QRect geometry;
  const char* text;  // nullptr: not checked
  bool hidden;
  bool enabled;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ControlCase. A failing case is then printed by its name instead of as the raw bytes of the
// struct.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

// WindowTest already brings the GoogleTest base class, so the parameter comes in through
// WithParamInterface. Using TestWithParam here would add a second Test base.
class Controls : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

// Check boxes, push buttons and tool buttons all go through QAbstractButton. A kind without a
// branch, such as a combo box or a plain frame, gives an empty string, so its row in the table
// carries nullptr for the text.
QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return {};
}

TEST_P(Controls, StandAsDesigned) {
  const ControlCase& p = GetParam();
  Open();
  // The lookup asks for a plain QWidget, so a control of the wrong class is still found and then
  // reported by the class check, not as missing.
  QWidget* w = Find<QWidget>(QLatin1String(p.name));
  ASSERT_NE(w, nullptr) << "no control named " << p.name;
  // inherits() accepts subclasses too, so a control may be replaced by one derived from the listed
  // class.
  EXPECT_TRUE(w->inherits(p.kind)) << w->metaObject()->className();
  // Geometry is relative to the parent widget: mmButtons at 2, 15 is placed inside its group box,
  // not in the window.
  EXPECT_EQ(w->geometry(), p.geometry);
  if (p.text) {
    EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text));
  }
  // isHidden() tells whether the control itself was hidden. isVisible() would be false for every
  // control here, because the window is never shown in this test.
  EXPECT_EQ(w->isHidden(), p.hidden);
  EXPECT_EQ(w->isEnabled(), p.enabled);
}

// The four numbers of a row are left, top, width and height, followed by the text, hidden and
// enabled. The last argument turns the row's name into the test's name, so names must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Window, Controls,
    ::testing::Values(
        ControlCase{"Button7", "QPushButton", {10, 8, 105, 25}, "STOP", false, true},
        ControlCase{"CheckBox1", "QCheckBox", {118, 14, 81, 17}, "Screenshoot", false, true},
        ControlCase{"cbJoyList", "QComboBox", {205, 9, 376, 21}, nullptr, false, true},
        ControlCase{"lbStatus", "QLabel", {585, 13, 47, 13}, "lbStatus", false, true},
        ControlCase{"cbxCross", "QCheckBox", {822, 6, 49, 17}, "Cross", true, true},
        ControlCase{"Panel3", "QFrame", {638, 2, 150, 24}, nullptr, true, true},
        ControlCase{"GroupBox1", "QGroupBox", {235, 33, 138, 217}, "Buttons", false, true},
        ControlCase{"GroupBox2", "QGroupBox", {8, 33, 222, 224}, "Axes", false, true},
        ControlCase{"GroupBox3", "QGroupBox", {376, 33, 174, 217}, "Log", false, true},
        ControlCase{"GroupBox4", "QGroupBox", {554, 32, 151, 217}, "Help", false, true},
        ControlCase{"GroupBox5", "QGroupBox", {711, 32, 193, 217}, "Links", false, true},
        ControlCase{"mmButtons", "QPlainTextEdit", {2, 15, 134, 200}, "", false, true},
        // The Log: empty as designed, but for how to go on with no controller.
        ControlCase{"Memo1", "QPlainTextEdit", {2, 15, 170, 200}, nullptr, false, true},
        ControlCase{"Label1",
                    "QLabel",
                    {8, 24, 134, 26},
                    "Press H key for show\\hide\nOne \"dot line\" is one second",
                    false,
                    true},
        ControlCase{"Image1", "QLabel", {58, 84, 82, 58}, nullptr, false, true},
        ControlCase{"Label2", "QLabel", {17, 148, 163, 13}, nullptr, false, true},
        ControlCase{"cbFastDetect", "QCheckBox", {10, 16, 42, 17}, "Fast", true, true},
        ControlCase{"cbContrDelta", "QCheckBox", {56, 16, 97, 17}, "Контроль", true, true},
        ControlCase{"Edit1", "QLineEdit", {135, 12, 42, 21}, "500", true, true},
        ControlCase{"Label10", "QLabel", {132, 14, 30, 13}, "Val", false, true},
        ControlCase{"lbA7", "QLabel", {76, 175, 32, 13}, "Slider1", false, true},
        ControlCase{"lbAx4", "QLabel", {132, 106, 30, 13}, "65535", false, true},
        ControlCase{"lbStep8", "QLabel", {185, 200, 30, 13}, "65535", false, true},
        ControlCase{"cbxEn8", "QCheckBox", {9, 196, 15, 20}, nullptr, false, true},
        ControlCase{"cbxAx1", "QCheckBox", {51, 33, 15, 20}, nullptr, false, true},
        ControlCase{"Button3", "QPushButton", {126, 4, 75, 25}, "Start Log", false, true},
        ControlCase{"Button6", "QPushButton", {14, 104, 75, 25}, "ClearLog", false, true},
        ControlCase{"edKRz", "QLineEdit", {112, 133, 37, 21}, "1", true, false},
        ControlCase{"lbeAxis1BegVal", "QLineEdit", {184, 37, 58, 21}, "32762", true, true},
        ControlCase{"lbeDelta3", "QLineEdit", {272, 84, 40, 21}, "3000", true, true},
        ControlCase{"SpeedButton2", "QToolButton", {243, 60, 23, 22}, "", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, RowsCarryTheirColoursAndChecks) {
  Open();
  for (int n = 1; n <= 8; ++n) {
    // The labels count from 1 and the table from 0, so lbA7, lbAx7 and lbStep7 are compared with
    // kSlotInfo[6].
    const auto& info = kSlotInfo[n - 1];
    const QColor colour(info.Red, info.Green, info.Blue);
    for (const char* prefix : {"lbA", "lbAx", "lbStep"}) {
      auto* l = Find<QLabel>(QLatin1String(prefix) + QString::number(n));
      // Qt normally polishes a widget just before it is first shown. Nothing is shown here, so the
      // polish is forced before the palette is read.
      l->ensurePolished();
      EXPECT_EQ(l->palette().color(QPalette::WindowText), colour) << prefix << n;
    }
    EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbxEn%1").arg(n))->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbxAx%1").arg(n))->isChecked());
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("lbAx%1").arg(n))->autoFillBackground()) << "opaque";
  }
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tamric axiscope"));
  EXPECT_EQ(window->ui->Image1->pixmap().size(), QSize(82, 58)) << "the logo";
  EXPECT_TRUE(window->ui->Image1->pixmap().hasAlphaChannel()) << "its transparent colour";
  EXPECT_EQ(window->ui->Panel1->height(), 263);
}

// args go to Open() without a program name in front: element 0 is already the first argument.
struct DevCase {
  const char* name;
  QStringList args;
  bool developer;
};
void PrintTo(const DevCase& c, std::ostream* os) { *os << c.name; }

class DeveloperMode : public WindowTest, public ::testing::WithParamInterface<DevCase> {};

TEST_P(DeveloperMode, OnlyForDevAsTheFirstArgumentInAnyCase) {
  Open(GetParam().args);
  // The three developer controls have to switch together. As the window is not shown, their own
  // hidden flag is read, not their visibility.
  for (QWidget* w :
       {static_cast<QWidget*>(window->ui->cbFastDetect),
        static_cast<QWidget*>(window->ui->cbContrDelta), static_cast<QWidget*>(window->ui->Edit1)})
    EXPECT_EQ(!w->isHidden(), GetParam().developer) << w->objectName().toStdString();
}

// Position and hyphen both count, letter case does not: -DeV before --demo switches the mode on,
// --demo before -DEV does not, and neither DEV nor /DEV is taken for the switch.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DeveloperMode,
    ::testing::Values(DevCase{"Upper", {"-DEV"}, true}, DevCase{"Lower", {"-dev"}, true},
                      DevCase{"Mixed", {"-DeV", "--demo"}, true}, DevCase{"None", {}, false},
                      DevCase{"Second", {"--demo", "-DEV"}, false},
                      DevCase{"WithoutHyphen", {"DEV"}, false}, DevCase{"Slash", {"/DEV"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct IniCase {
  const char* name;
  const char* content;  // nullptr: no file
  QRect expected;       // left, top, width, height
};
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class Settings : public WindowTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(Settings, ReadIntegersOrFallBackToTheDefaults) {
  if (GetParam().content) {
    // The file object goes out of scope at the end of this block, which closes and flushes it.
    // Without that, Open() could read an empty or partial file.
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
  }
  Open();
  // The stored numbers describe the window with its frame, so frameGeometry() is compared and not
  // geometry().
  EXPECT_EQ(window->frameGeometry(), GetParam().expected);
}

// Each key falls back on its own: MissingKey has no Height and gets 685 while its other three
// values are used. Section and key names match in any case, and both hex forms are read, 0x400 as
// 1024 and $300 as 768. Width=4294967296 is 2^32, which would become 0 if cut to 32 bits; the
// default 943 is expected instead.
INSTANTIATE_TEST_SUITE_P(
    Files, Settings,
    ::testing::Values(
        IniCase{"NoFile", nullptr, {0, 0, 943, 685}},
        IniCase{"MissingKey", "[Main]\r\nTop=10\r\nLeft=20\r\nWidth=800\r\n", {20, 10, 800, 685}},
        IniCase{"Text", "[Main]\nWidth=abc\n", {0, 0, 943, 685}},
        IniCase{"Hex0x", "[main]\nwidth=0x400\n", {0, 0, 1024, 685}},
        IniCase{"HexDollar", "[MAIN]\nHEIGHT=$300\n", {0, 0, 943, 768}},
        IniCase{"Negative", "[Main]\nLeft=-20\nTop=-5\n", {-20, -5, 943, 685}},
        IniCase{"Beyond32Bits", "[Main]\nWidth=4294967296\nHeight=99999999999\n", {0, 0, 943, 685}},
        IniCase{"OtherSectionOnly", "[Other]\nWidth=500\n", {0, 0, 943, 685}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, GeometryComesBackAndOtherLinesSurviveAShutdown) {
  {
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Width is present, Top and Left are not, and Extra is a key the window does not know. One
    // file thus covers replacing a value, adding keys and keeping foreign lines.
    f.write("; kept comment\r\n[Other]\r\nKey=Value\r\n\r\n[Main]\r\nWidth=900\r\nExtra=1\r\n");
  }
  Open();
  window->resize(1001, 702);
  window->move(33, 44);
  // Taken before the reset, since the window no longer exists when the file is compared.
  const QRect outer = window->frameGeometry();
  window.reset();
  QFile f(IniPath());
  // Opened without the Text flag, so the line ends arrive unchanged and the \r\n in the expected
  // strings is really checked.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("; kept comment\r\n[Other]\r\nKey=Value\r\n")))
      << text.toStdString();
  // Extra=1 still directly follows Width, which shows that the old value 900 was replaced in its
  // place and not appended as a second key.
  EXPECT_TRUE(text.contains(QStringLiteral("Width=%1\r\nExtra=1\r\n").arg(outer.width())))
      << text.toStdString();
  // move() places the frame's corner, so 33 and 44 appear in the file without any allowance for
  // the title bar.
  EXPECT_TRUE(text.contains(QStringLiteral("Top=44\r\nLeft=33\r\n"))) << text.toStdString();
  Open();
  EXPECT_EQ(window->frameGeometry(), outer);
}

TEST_F(WindowTest, AnUnwritableSettingsFileIsReportedAndTheProgramStillEnds) {
  ASSERT_TRUE(QDir().mkpath(IniPath()));  // a folder where the file should be
  Open();
  window.reset();
  // A fatal check, because errors[0] below must not be read from an empty list.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QStringLiteral("Unable to write to ") + IniPath());
}

TEST_F(WindowTest, DirectInputFailingShowsDxErrorFirstThenTheWindowWorks) {
  sim->Add("Stick", 1, 2);
  // Set before Open(), as the devices are enumerated while the window is being created.
  sim->FailSystemCall(dinput::ESystemCall::EnumDevices, E_FAIL);
  Open();
  EXPECT_EQ(messages, QStringList{QStringLiteral("DX Error")});
  EXPECT_FALSE(window->isVisible()) << "the box comes before the window";
  EXPECT_EQ(window->FInputManager, nullptr);
  EXPECT_EQ(window->ui->cbJoyList->count(), 0);
  window->show();
  // The result is not checked here: if the wait runs out, the comparison below fails and prints
  // the text that was there instead.
  SpinUntil([&] { return Text("lbStatus") == QStringLiteral("lbStatus"); });
  EXPECT_EQ(Text("lbStatus"), QStringLiteral("lbStatus"));
  // There is no input manager at this point, so the shutdown has to cope with FInputManager being
  // null and still reach the writing of the settings.
  window.reset();
  EXPECT_TRUE(QFile::exists(IniPath())) << "closing still writes the settings";
}

TEST_F(WindowTest, HTogglesTheBottomPanelAndStillTypesIntoTheFocusedMemo) {
  Open();
  window->show();
  window->activateWindow();
  window->ui->Memo1->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(window->ui->Memo1->hasFocus());
  const int chartHeight = window->ui->Panel2->height();
  // An arbitrary column, used as a marker: rebuilding the drawing surface at the new height must
  // not put the sweep back to its start.
  window->FPlot.FSweepX = 17;
  QTest::keyClicks(window->ui->Memo1, QStringLiteral("H"));
  window->Button2Click();  // no passes from here: the chart stays as the resize left it
  QApplication::processEvents();
  EXPECT_TRUE(window->ui->Panel1->isHidden());
  EXPECT_GT(window->ui->Panel2->height(), chartHeight) << "the chart area takes the room";
  EXPECT_EQ(window->FPlot.FPlotHeight, window->ui->Panel2->height()) << "the surface was rebuilt";
  EXPECT_EQ(window->FPlot.FSweepX, 17) << "the sweep goes on from its column";
  const QImage& chart = window->FPlot.Image();
  EXPECT_EQ(chart.pixel(5, 5), 0xFFFFFFFFu) << "and the chart is cleared";
  EXPECT_EQ(Find<QWidget>(QStringLiteral("imgWork"))->size(), window->ui->Panel2->size());
  // The window reacts to the key without swallowing it, so the focused memo receives the letter
  // too. Upper and lower case both toggle: H hid the panel, and h brings it back below.
  EXPECT_TRUE(window->ui->Memo1->toPlainText().endsWith(QLatin1Char('H')));
  QTest::keyClicks(window->ui->Memo1, QStringLiteral("h"));
  EXPECT_FALSE(window->ui->Panel1->isHidden());
  EXPECT_TRUE(window->ui->Memo1->toPlainText().endsWith(QStringLiteral("Hh")));
  QTest::keyClicks(window->ui->Memo1, QStringLiteral("j"));
  EXPECT_FALSE(window->ui->Panel1->isHidden()) << "no other key";
}

TEST_F(WindowTest, TheLogoAndTheAddressOpenTheForumWithAHandCursor) {
  Open();
  window->show();
  QTest::mouseClick(window->ui->Image1, Qt::LeftButton);
  QTest::mouseClick(window->ui->Label2, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_EQ(opened[0], window->ui->Label2->text());
  EXPECT_TRUE(opened[0].startsWith(QStringLiteral("http")));
  // The handlers are called directly, so the check does not depend on where the real pointer is.
  // Qt keeps override cursors on an application-wide stack, so each one set on entering must be
  // taken off on leaving; null afterwards shows the two are balanced.
  window->Image1MouseEnter();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  window->Image1MouseLeave();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace

TEST_F(WindowTest, TheControllersAreLetGoBeforeTheSettingsAreWritten) {
  auto stick = sim->Add("Stick", 1, 2);
  ASSERT_TRUE(QDir().mkpath(IniPath()));  // the settings cannot be written
  Open();
  // The stick must be held at first, or finding it released later would prove nothing.
  ASSERT_TRUE(stick->Acquired);
  // Starts as true so that the test also fails if the callback never runs.
  bool heldDuringTheBox = true;
  onMessage = [&] { heldDuringTheBox = stick->Acquired; };
  window.reset();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_FALSE(heldDuringTheBox) << "nothing held while the error box waits for the user";
}

// The menu bar above the client area: every feature window under Controller
// or Tools with its shortcut, the snapshot folder, the manual and About;
// the client area below it as designed. Started with no controller, the
// Log says how to go on.
TEST_F(WindowTest, TheMenuBarOpensEveryWindowAndTheLogSaysHowToGoOn) {
  auto& w = Open();
  EXPECT_TRUE(w.ui->Memo1->toPlainText().contains(QStringLiteral("--demo")))
      << w.ui->Memo1->toPlainText().toStdString();
  EXPECT_EQ(w.ui->lbStatus->text(), QStringLiteral("lbStatus")) << "the status keeps its caption";
  auto* bar = w.findChild<QMenuBar*>(QStringLiteral("mnMain"));
  ASSERT_NE(bar, nullptr);
  QStringList menus;
  for (QAction* a : bar->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("&Controller"), QStringLiteral("&Tools"),
                                QStringLiteral("&Help")}));
  // Gives each entry as text|shortcut and leaves separators out. An entry without a shortcut ends
  // in a bare bar, as Snapshot folder| does.
  const auto entries = [&](const char* menu) {
    QStringList out;
    for (QAction* a : w.findChild<QMenu*>(QLatin1String(menu))->actions())
      if (!a->isSeparator()) out << a->text() + QLatin1Char('|') + a->shortcut().toString();
    return out;
  };
  EXPECT_EQ(entries("mnController"),
            (QStringList{QStringLiteral("Details…|Ctrl+I"),
                         QStringLiteral("Force-feedback bench…|Ctrl+B"),
                         QStringLiteral("Pad view…|Ctrl+P"), QStringLiteral("Stick test…|Ctrl+T"),
                         QStringLiteral("Report…|Ctrl+R")}));
  EXPECT_EQ(entries("mnTools"), (QStringList{QStringLiteral("All controllers…|Ctrl+Shift+A"),
                                             QStringLiteral("Which games see them…|Ctrl+Shift+G"),
                                             QStringLiteral("Snapshot folder|")}));
  for (QAction* a : w.actions())
    EXPECT_EQ(a->shortcutContext(), Qt::ApplicationShortcut)
        << a->text().toStdString() << ": from every window of the program";
  // The client area below the bar: the bottom panel as designed, at the
  // window's foot.
  w.show();
  // Carries out the pending layout at once, so the positions below are final without running the
  // event loop.
  w.layout()->activate();
  EXPECT_EQ(w.ui->Panel1->height(), 263);
  // QRect::bottom() is top + height - 1, the last row inside the rectangle, hence the window's
  // height less one.
  EXPECT_EQ(w.ui->Panel1->geometry().bottom(), w.height() - 1);
  EXPECT_GE(w.ui->Panel2->y(), bar->height());
  QString opened;
  // Replacing the callback after Open() works because the window calls it through FOptions when
  // the action is triggered. The local string hides the fixture's list of the same name.
  w.FOptions.OpenUrl = [&](const QString& url) { opened = url; };
  w.findChild<QAction*>(QStringLiteral("acSnapshotFolder"))->trigger();
  EXPECT_EQ(opened, QUrl::fromLocalFile(w.SnapshotDir()).toString());
  w.findChild<QAction*>(QStringLiteral("acManual"))->trigger();
  // Looked up only after the action was triggered, which is what has to bring the manual's text
  // up.
  auto* manual = w.findChild<QPlainTextEdit*>(QStringLiteral("fmManual"));
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->toPlainText().contains(QStringLiteral("--stick N"))) << "the commands";
  QStringList said;
  w.FOptions.ShowMessage = [&](const QString& text, bool) { said << text; };
  w.findChild<QAction*>(QStringLiteral("acAbout"))->trigger();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said.front().startsWith(QStringLiteral("Tamric axiscope")))
      << said.front().toStdString();
}
