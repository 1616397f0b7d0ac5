// Report… in the details, on the simulated stick of known faults: made
// after a stick test, it holds the stick test's own figures, is saved as
// HTML with its JSON and as a PDF, and the HTML renders in a real browser
// engine (headless Chromium) into a page that is not blank.
#include <linux/input.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <set>

#include "WindowFixture.h"
#include "details/DetailsWindow.h"
#include "measure/Figures.h"
#include "report/ReportWindow.h"
#include "stick/StickWindow.h"

namespace {

TEST_F(WindowTest, AReportHoldsTheStickTestsFiguresAndIsSavedAsHtmlJsonAndPdf) {
  auto pad = sim->Add("Known <b>Pad</b>", 0x054c, 0x0ce6);
  pad->NativeAxes = {{ABS_X, "ABS_X", 0, -32768, 32767, 0, 0, 0},
                     {ABS_Y, "ABS_Y", 1, -32768, 32767, 0, 0, 0}};
  pad->Stick = std::make_shared<dinput::TSimStick>();
  pad->Stick->Faults = dinput::KnownStickFaults();
  pad->Stick->Faults.DriftX = 0;
  pad->Stick->Timing = {4000, 0, 0, 0};
  pad->Stick->SetHand(dinput::EHand::Rest);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_TRUE(SpinUntil([&] { return d.Refresh(), d.Model().FramesSeen() > 50; }));
  stick::TStickWindow* t = d.OpenStickTest();
  t->findChild<QDoubleSpinBox*>(QStringLiteral("sbRestSeconds"))->setValue(1);
  t->StartStep(stick::EStep::Rest);
  ASSERT_TRUE(SpinUntil([&] { return !t->Running(); }, 10000));
  const figures::TSheet stickSheet = t->StickFigures();

  d.findChild<QPushButton*>(QStringLiteral("btReport"))->click();
  report::TReportWindow* r = d.findChild<report::TReportWindow*>();
  ASSERT_NE(r, nullptr);
  r->SecondsBox()->setValue(1);
  r->MakeClick();
  ASSERT_TRUE(SpinUntil([&] { return r->HasReport(); }, 20000))
      << r->StatusLabel()->text().toStdString();
  const figures::TSheet sheet = report::ReportSheet(r->Report());
  // The stick test's own numbers, not a second computation of them.
  for (const char* key : {"rest.offset_x", "rest.noise_rms_y", "values.bits_x"}) {
    const figures::TFigure* in = sheet.Find(std::string("stick.") + key);
    ASSERT_NE(in, nullptr) << key;
    EXPECT_EQ(in->Value(), stickSheet.Find(key)->Value()) << key;
  }
  EXPECT_NEAR(sheet.Find("stick.rest.offset_x")->Value(), 600, 6);
  // What the details measured, to the frame, over the window they measured
  // it: since Reset, as long as that has been, not the report's seconds.
  d.Refresh();
  EXPECT_EQ(sheet.Find("rate.median_us")->Value(), 4000);
  const figures::TFigure* measured = sheet.Find("session.seconds");
  ASSERT_NE(measured, nullptr);
  EXPECT_GT(measured->Value(), 1.0) << "the details measured since they opened, its second too";
  EXPECT_EQ(measured->Reading.Window().rfind("since Reset in the details, ", 0), 0u)
      << measured->Reading.Window();
  EXPECT_EQ(sheet.Find("rate.intervals")->Reading.Window(), measured->Reading.Window());

  QTemporaryDir dir;
  const std::string html = (dir.path() + QStringLiteral("/report.html")).toStdString();
  const std::string pdf = (dir.path() + QStringLiteral("/report.pdf")).toStdString();
  ASSERT_EQ(r->SaveHtmlTo(html), "");
  figures::TSheet back;
  std::string why;
  ASSERT_TRUE(
      figures::ReadSheet((dir.path() + QStringLiteral("/report.json")).toStdString(), back, why))
      << why;
  EXPECT_EQ(back.Find("stick.rest.offset_x")->Value(), sheet.Find("stick.rest.offset_x")->Value());
  ASSERT_EQ(r->SavePdfTo(pdf), "");
  QFile written(QString::fromStdString(pdf));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(5) == "%PDF-") << "a PDF";
  EXPECT_GT(written.size(), 5000);
  // Put beside itself: every figure has its earlier one.
  ASSERT_EQ(r->CompareWith((dir.path() + QStringLiteral("/report.json")).toStdString()), "");
  ASSERT_EQ(r->SaveHtmlTo(html), "");
  QFile page(QString::fromStdString(html));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray text = page.readAll();
  EXPECT_TRUE(text.contains("<th>Earlier</th><th>Change</th>"));
  EXPECT_TRUE(text.contains("Known &lt;b&gt;Pad&lt;/b&gt;")) << "the name as text";

  // A real browser engine draws it: a page, not a blank.
  const QString chromium = QStringLiteral("/usr/bin/chromium");
  if (!QFile::exists(chromium)) {
    if (qEnvironmentVariableIsSet("AXISCOPE_REQUIRE_BROWSER"))
      FAIL() << "no " << chromium.toStdString();
    GTEST_SKIP() << "no headless browser here (scripts/test.sh installs chromium)";
  }
  const QString shot = dir.path() + QStringLiteral("/page.png");
  QProcess browser;
  browser.start(chromium,
                {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                 QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                 QStringLiteral("--window-size=1000,1400"),
                 QStringLiteral("--user-data-dir=") + dir.path() + QStringLiteral("/profile"),
                 QStringLiteral("--screenshot=") + shot,
                 QStringLiteral("file://") + QString::fromStdString(html)});
  ASSERT_TRUE(browser.waitForFinished(60000)) << "chromium did not finish";
  const QImage image(shot);
  ASSERT_FALSE(image.isNull())
      << QString::fromLocal8Bit(browser.readAllStandardError()).toStdString();
  std::set<QRgb> colours;
  int inked = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb p = image.pixel(x, y);
      colours.insert(p);
      inked += qGray(p) < 200;
    }
  EXPECT_GT(colours.size(), 20u) << "text, tables and a plot";
  EXPECT_GT(inked, image.width() * image.height() / 16 / 200) << "more than a blank page";
}

}  // namespace
