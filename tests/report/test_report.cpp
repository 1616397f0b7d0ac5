// The report: the figures it holds are the ones the details measured (the
// same computation, not a second one), its file reads back, what comes from
// outside is text and nothing in it is fetched, the serial and the MAC can
// be left out, and --report writes it and puts an earlier one beside it.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <QXmlStreamReader>
#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/CommandLine.h"
#include "input/DxInputManager.h"
#include "measure/Figures.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"
#include "platform/safe_file.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "report/Gather.h"
#include "report/Report.h"

using namespace dinput;

namespace {

// Gives each test a simulated pad whose stick and timing are known, and a folder for the files it
// writes. The list of backends is shared by the whole program, so it is emptied before and after;
// with the simulation as the only one registered, the tests reach the pad as device 0.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    dinput::RegisterBackend(sim);
    pad = sim->Add("Known Pad", 0x054c, 0x0ce6);
    pad->NativeAxes = {{ABS_X, "ABS_X", 0, -32768, 32767, 0, 0, 0},
                       {ABS_Y, "ABS_Y", 1, -32768, 32767, 0, 0, 0},
                       {ABS_Z, "ABS_Z", 2, 0, 255, 0, 0, 0}};
    pad->Buttons = 4;
    pad->Stick = std::make_shared<dinput::TSimStick>();
    // An index into the axes above: 2 is ABS_Z.
    pad->Stick->TriggerAxis = 2;
    pad->Stick->Faults = KnownStickFaults();
    // The first number is the time between reports in microseconds, which the tests find again as
    // the median rate.
    pad->Stick->Timing = {4000, 0, 0, 0};
    pad->Stick->SetHand(EHand::Circle);
    // The process id keeps the folders of test programs running side by side apart.
    folder = ::testing::TempDir() + "report-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  }
  void TearDown() override {
    dinput::ClearBackends();
    ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0);
  }
  std::shared_ptr<dinput::TSimBackend> sim;
  std::shared_ptr<dinput::TSimController> pad;
  std::string folder;
};

// Lets the model measure the pad for a while, builds the report from that same model, and compares
// the report's figures with the model's own. The sheet is then turned into JSON and back.
TEST_F(ReportTest, ItHoldsTheFiguresTheDetailsMeasuredAndItsFileReadsBack) {
  TdxInputManager manager(0);
  manager.FJoyFormat = c_dfDIJoystick2;
  ASSERT_EQ(manager.InitDevices(), DI_OK);
  manager.SetActiveMask(TdxInputManager::kActiveJoysticks);
  IDirectInputDevice8A* device = manager.Joystick(0);
  ASSERT_NE(device, nullptr);
  TCoverageModel model;
  // The model takes its data from the device's native frames, three axes wide, and not from the
  // state polled below.
  model.SetSource(&NativeSourceOf(device)->Frames(), 3);
  model.SetStickAxes(0, 1, -32768, 32767, -32768, 32767);
  DIJOYSTATE2 s{};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // Each round polls the device, then has the model take in what has come. A round lasts at least
  // 10 ms and a report comes every 4, so several reports can wait at once; the time of the round
  // must not be mistaken for the time between reports.
  while (std::chrono::steady_clock::now() < end) {
    manager.GetJoyState(0, s);
    model.Consume(MonotonicUs());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const report::TReportInput in = report::DeviceFacts(device, model, "the test's", {});
  const figures::TSheet sheet = report::ReportSheet(in);
  // Looks a figure up by its key. A missing one gives NAN, which equals nothing, so the caller's
  // comparison fails too and no null pointer is followed.
  const auto value = [&](const std::string& key) {
    const figures::TFigure* f = sheet.Find(key);
    EXPECT_NE(f, nullptr) << key;
    return f ? f->Value() : NAN;
  };
  // The details' own numbers.
  const TAxisCoverage& x = model.Axes()[0];
  EXPECT_EQ(value("axes.ABS_X.low"), x.Low);
  EXPECT_EQ(value("axes.ABS_X.high"), x.High);
  EXPECT_EQ(value("axes.ABS_X.noise"), x.Noise);
  EXPECT_EQ(value("axes.ABS_X.min_step"), x.MinStep);
  EXPECT_EQ(value("axes.ABS_X.distinct"), ValuesSeenOf(model.ValuesOf(0), -32768, 32767).Distinct);
  const TRateRunFigures run = model.Run();
  // The loop holds a reference to a member of the temporary sheet, which keeps the whole sheet
  // alive until the loop ends. Figures that were not measured have no number to compare.
  for (const figures::TFigure& f : figures::RateSheet(run, in.Info, "the test's").Figures)
    if (f.Measured()) {
      EXPECT_EQ(value(f.Key), f.Value()) << f.Key;
    }
  // ... which are the stick's: a report every 4 ms, values in steps of 4.
  EXPECT_EQ(value("rate.median_us"), 4000);
  EXPECT_EQ(value("axes.ABS_X.step"), 4);
  EXPECT_EQ(value("buttons.count"), 4);
  const figures::TSheet saved = figures::TSheet(sheet);
  figures::TSheet back;
  std::string why;
  ASSERT_TRUE(figures::FromJson(figures::ToJson(saved), back, why)) << why;
  EXPECT_EQ(back.Kind, "report");
  // Equal sizes are needed before the two lists are compared index by index.
  ASSERT_EQ(back.Figures.size(), sheet.Figures.size());
  for (std::size_t i = 0; i < back.Figures.size(); ++i)
    if (sheet.Figures[i].Measured()) {
      // Compared as doubles with a tolerance of a few last digits, since the numbers have been
      // through text.
      EXPECT_DOUBLE_EQ(back.Figures[i].Value(), sheet.Figures[i].Value()) << sheet.Figures[i].Key;
    }
}

// What a stranger's device says: a name of markup and escapes, a serial,
// a MAC in its path, markup in udev's properties and in the recording.
report::TReportInput Stranger() {
  report::TReportInput in;
  // Besides tags, the name holds an "&amp;" that is already an entity: it has to be escaped again
  // to be shown as it stands. The escape byte is not allowed in XML at all.
  in.Info.Name = "<script>alert('x')</script><img src=x onerror=alert(1)>&amp; \x1b[31mred";
  in.Info.Vendor = 0x1234;
  in.Info.Product = 0x5678;
  // The serial appears twice, here and inside the udev property ID_SERIAL, so leaving out just
  // this field would not be enough.
  in.Info.Uniq = "SER1AL-42";
  // This MAC is in capitals and the one in the battery's line in small letters, so both spellings
  // have to be found.
  in.Info.Phys = "hci0/00:11:22:AA:BB:CC";
  in.Info.Axes = {{ABS_X, "ABS_X", 0, 0, 255, 0, 0, 0}};
  in.Axes = {{in.Info.Axes[0], {}, 0, 0, 0}};
  in.Made = "2027-01-04T00:00:00Z";
  in.Program = "Tamric axiscope";
  in.PartLines = {"battery: ps-controller-battery-00:11:22:aa:bb:cc 80%"};
  in.Node = "/dev/input/event5";
  in.HidDescriptor = {0x05, 0x01, 0x09, 0x05, 0xa1, 0x01, 0xc0};
  in.Capabilities = "N: <b>bold</b>\nI: 0003 1234 5678 0111\n";
  in.Udev = {{"ID_SERIAL", "Maker_SER1AL-42"}, {"ID_MODEL", "<i>x</i>\"'"}};
  // The comment after the event tries to close the block the recording is shown in and to start a
  // script.
  in.Recording = "N: x\nE: 0.000001 0000 0000 0000\t# </pre><script>bad()</script>\n";
  in.Benches = {{"stick", "Stick test", false, {}, {}}};
  return in;
}

// Reads the page with an XML parser, so outside text that came through as markup shows up as an
// element not on the list, a forbidden attribute or a parse error.
TEST_F(ReportTest, OutsideTextComesOutAsTextAndNothingIsFetchedOrRun) {
  const report::TReportInput in = Stranger();
  const std::string html = report::ReportHtml(in, report::ReportSheet(in), nullptr);
  QXmlStreamReader xml(QByteArray::fromStdString(html));
  // A list of what may appear, so a new element in the report has to be added here on purpose.
  const std::set<QString> allowed = {"html", "head",     "meta",    "title", "style", "body",
                                     "div",  "h1",       "h2",      "h3",    "p",     "table",
                                     "tr",   "th",       "td",      "pre",   "span",  "br",
                                     "svg",  "polyline", "polygon", "rect",  "text"};
  QString title, heading;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    // A copy, because the reader's own name changes once it moves on, and readElementText below
    // moves it.
    const QString name = xml.name().toString();
    EXPECT_TRUE(allowed.count(name)) << "element " << name.toStdString();
    for (const QXmlStreamAttribute& a : xml.attributes()) {
      const QString attribute = a.name().toString();
      EXPECT_FALSE(attribute == QLatin1String("src") || attribute == QLatin1String("href") ||
                   attribute.startsWith(QLatin1String("on")))
          << name.toStdString() << " " << attribute.toStdString();
    }
    // Comes after the attributes, since it moves the reader to the end of the element. It raises
    // an error on a child element, so markup inside the name would be noticed here as well.
    if (name == QLatin1String("h1")) heading = xml.readElementText();
    if (name == QLatin1String("title")) title = xml.readElementText();
  }
  // A parse error also ends the loop, so without this check a page broken halfway would pass on
  // its first half.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                               << xml.lineNumber();
  EXPECT_EQ(heading.toStdString(), "Controller report: " + Printable(in.Info.Name))
      << "the name as text";
  EXPECT_EQ(title, heading);
  // Styles can fetch things with no element or attribute to show it, so the text itself is
  // searched.
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  EXPECT_NE(html.find("&lt;/pre&gt;&lt;script&gt;bad()"), std::string::npos)
      << "the recording as text";
  // Shows that the serial is there by default, without which its absence in the next test would
  // prove nothing.
  EXPECT_NE(html.find("SER1AL-42"), std::string::npos) << "the serial, unless left out";
}

TEST_F(ReportTest, TheSerialAndEveryMacCanBeLeftOut) {
  const report::TReportInput in = report::Anonymised(Stranger());
  const std::string html = report::ReportHtml(in, report::ReportSheet(in), nullptr);
  EXPECT_EQ(html.find("SER1AL-42"), std::string::npos);
  // Six pairs of hexadecimal digits in either case, searched for in the whole page and not just in
  // the fields known to hold one.
  EXPECT_FALSE(std::regex_search(html, std::regex("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}")))
      << "a MAC";
  // The property with the serial is removed as a whole, while the one beside it stays.
  EXPECT_EQ(in.Udev.count("ID_SERIAL"), 0u);
  EXPECT_EQ(in.Udev.count("ID_MODEL"), 1u);
  EXPECT_NE(html.find("the serial and every MAC are left out"), std::string::npos);
}

TEST_F(ReportTest, TheCommandWritesItAndPutsAnEarlierOneBesideItOrSaysWhyNot) {
  // Runs the command as the program would: the words go through the real parser and the command
  // gets a manager of its own. Words that do not parse give -1, which no check below expects.
  const auto run = [&](std::vector<std::string> words) {
    words.insert(words.begin(), "Tamric_Axiscope");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so the program's name has to be inserted before
    // this and words left alone afterwards.
    for (std::string& w : words) argv.push_back(w.data());
    TCommandLine line;
    std::string error;
    if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    TdxInputManager manager(0);
    manager.FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(manager.InitDevices(), DI_OK);
    manager.SetActiveMask(TdxInputManager::kActiveJoysticks);
    return line.Command->Run(&manager, 0, line.Request);
  };
  const std::string first = folder + "/first.html", second = folder + "/second.html";
  ASSERT_EQ(run({"--report", "0", "--out", first, "--seconds", "1"}), 0);
  figures::TSheet sheet;
  std::string why, html;
  // The figures are written beside the page, under the same name with .json, and that file is what
  // --compare takes.
  ASSERT_TRUE(figures::ReadSheet(folder + "/first.json", sheet, why)) << why;
  EXPECT_EQ(sheet.Kind, "report");
  EXPECT_EQ(sheet.Find("rate.median_us")->Value(), 4000);
  ASSERT_EQ(run({"--report", "0", "--out", second, "--seconds", "1", "--compare",
                 folder + "/first.json"}),
            0);
  // Reads at most 4 MiB (1 << 22 bytes).
  ASSERT_EQ(ReadFileBounded(second, 1 << 22, html), 0);
  EXPECT_NE(html.find("<th>Earlier</th><th>Change</th>"), std::string::npos);

  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next run opens it.
  std::ofstream(folder + "/broken.json")
      << "{\"layout\": \"tamric-axiscope-figures\", \"version\": 2}";
  EXPECT_EQ(run({"--report", "0", "--seconds", "1", "--compare", folder + "/broken.json"}), 2)
      << "a newer layout";
  figures::TSheet stick;
  stick.Kind = "stick";
  ASSERT_TRUE(figures::WriteSheet(folder + "/stick.json", stick, why));
  EXPECT_EQ(run({"--report", "0", "--seconds", "1", "--compare", folder + "/stick.json"}), 2)
      << "a stick test's";
  // Everything else is as the first report saved it, so the product number alone makes this
  // another controller.
  sheet.Controller.Product = 0x09cc;
  ASSERT_TRUE(figures::WriteSheet(folder + "/other.json", sheet, why));
  // Another controller's report is refused before anything is recorded:
  // no report is written.
  const std::string unwritten = folder + "/unwritten.html";
  EXPECT_EQ(run({"--report", "0", "--seconds", "1", "--out", unwritten, "--compare",
                 folder + "/other.json"}),
            2)
      << "another controller's";
  EXPECT_NE(access(unwritten.c_str(), F_OK), 0);
}

}  // namespace
