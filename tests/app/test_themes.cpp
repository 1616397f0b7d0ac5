// The windows under a dark desktop theme: the main window keeps its designed
// light look, whose colours were chosen for it; the details window follows
// the desktop, and its own drawings stay readable on either.
#include <QImage>
#include <QPalette>
#include <QStyleFactory>
#include <cmath>
#include <map>

#include "WindowFixture.h"
#include "app/FormResources.h"
#include "app/Snapshot.h"
#include "details/IntervalView.h"
#include "details/StickView.h"
#include "measure/ReportStats.h"
#include "measure/StickShape.h"

namespace {

// Relative luminance and contrast ratio, as the accessibility guidelines
// define them.
double Luminance(QColor c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme as qt6ct's "darker" sets it.
QPalette DarkDesktop() {
  QPalette p;
  const QColor window(53, 53, 53), base(35, 35, 35), text(220, 220, 220);
  for (auto g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Base, base);
    p.setColor(g, QPalette::AlternateBase, window);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::Button, window);
    p.setColor(g, QPalette::ButtonText, text);
    p.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(g, QPalette::HighlightedText, Qt::black);
    p.setColor(g, QPalette::Mid, QColor(100, 100, 100));
    p.setColor(g, QPalette::Light, QColor(80, 80, 80));
    p.setColor(g, QPalette::Dark, QColor(25, 25, 25));
  }
  return p;
}

// The colour most pixels of a region have: its background.
QColor Background(const QImage& image, const QRect& r) {
  std::map<QRgb, int> count;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++count[image.pixel(x, y) | 0xFF000000u];
  QRgb most = 0;
  int n = -1;
  for (const auto& [rgb, c] : count)
    if (c > n) most = rgb, n = c;
  return QColor::fromRgb(most);
}

// The pixel of a region that stands out most from its background.
double BestContrast(const QImage& image, const QRect& r, QColor background) {
  double best = 1;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      best = std::max(best, Contrast(QColor::fromRgb(image.pixel(x, y)), background));
  return best;
}

class DarkDesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    saved = QApplication::palette();
    QApplication::setPalette(DarkDesktop());
  }
  void TearDown() override {
    WindowTest::TearDown();
    QApplication::setPalette(saved);
  }
  QPalette saved;
};

// Under a dark desktop the readouts stand on the light panel in their
// designed colours (black X, navy Z, blue Slider1), drawn exactly as on a
// light desktop, and the chart is erased white.
TEST_F(DarkDesktopTest, TheMainWindowKeepsItsDesignedColours) {
  sim->Add("Stick", 1, 2);
  const auto shoot = [this] {
    auto& w = Open();
    w.show();
    Spin(300);
    w.FlushDisplay();
    return CaptureWindow(w);
  };
  const QImage dark = shoot();
  const auto region = [this](QWidget* widget) {
    return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
  };
  QWidget* chart = window->ui->Panel2;
  EXPECT_EQ(Background(dark, region(chart).adjusted(4, 20, -4, -4)), QColor(Qt::white));
  const char* const labels[] = {"lbA1", "lbAx1", "lbA3", "lbAx3", "lbA7", "lbStatus"};
  std::map<std::string, QRect> where;
  for (const char* name : labels) {
    QLabel* label = Find<QLabel>(QLatin1String(name));
    ASSERT_NE(label, nullptr) << name;
    where[name] = region(label);
    const QColor ground = Background(dark, where[name]);
    EXPECT_GT(Luminance(ground), 0.8) << name << " on " << qPrintable(ground.name());
  }
  window.reset();
  QApplication::setPalette(saved);
  const QImage light = shoot();
  for (const char* name : labels)
    EXPECT_EQ(dark.copy(where[name]), light.copy(where[name])) << name;
}

// A style the desktop sets (Adwaita-Dark, Breeze) paints its own colours
// and metrics: the main window and every part of it keep Fusion, which
// paints the designed palette, while the rest of the desktop keeps its style.
TEST_F(WindowTest, TheMainWindowKeepsItsStyleUnderTheDesktops) {
  const QString before = QApplication::style()->name();
  QApplication::setStyle(QStringLiteral("Windows"));
  auto& w = Open();
  w.show();
  Spin(30);
  for (QWidget* part :
       {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.ui->Button7),
        static_cast<QWidget*>(w.ui->cbJoyList), static_cast<QWidget*>(w.ui->Button3)})
    EXPECT_EQ(part->style()->name().toLower(), QStringLiteral("fusion"))
        << qPrintable(part->objectName());
  window.reset();
  QApplication::setStyle(before);
}

// The details window's drawings take the desktop's colours: on the light
// and on the dark theme, the stick's trace and the histogram's labels and
// bars stand out from their background.
TEST(Themes, TheDetailsDrawingsAreReadableOnLightAndDark) {
  TStickShape shape;
  shape.SetRanges(-1000, 1000, -1000, 1000);
  for (int i = 0; i < 720; ++i) {
    const double a = i * 3.14159265358979 / 180;
    shape.Add(static_cast<int>(800 * std::cos(a)), static_cast<int>(800 * std::sin(a)), i * 1000);
  }
  TIntervalHistogram histogram;
  for (int i = 0; i < 500; ++i) histogram.Add(1000 + (i % 3) * 10);
  for (const QPalette& palette : {DesignedPalette(), DarkDesktop()}) {
    SCOPED_TRACE(qPrintable(palette.color(QPalette::Base).name()));
    const QColor base = palette.color(QPalette::Base);
    const QImage stick = RenderStick(&shape, 0.1, 0.1, QSize(200, 200), palette, QFont());
    // The trace at 0.8 of the radius, to the right of the centre.
    const QRect trace(100 + int(0.8 * 96) - 3, 97, 7, 7);
    EXPECT_GE(BestContrast(stick, trace, base), 3.0);
    const QImage bars = RenderIntervals(&histogram, QSize(300, 120), palette, QFont());
    EXPECT_EQ(Background(bars, bars.rect()), base);
    EXPECT_GE(BestContrast(bars, QRect(0, 100, 300, 20), base), 4.5) << "the edge labels";
    EXPECT_GE(BestContrast(bars, QRect(0, 0, 300, 95), base), 3.0) << "the bars";
  }
}

}  // namespace
