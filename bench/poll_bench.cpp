// The performance harness: runs the real window, poll cycle and chart on a
// simulated controller whose eight axes change on every read, and prints
// each figure next to its goal. Run it on an X server (Xvfb):
//   xvfb-run -a build/bench/poll_bench [seconds]
#include <malloc.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Tamric_Axiscope_Main.h"
#include "details/DetailsWindow.h"
#include "overview/ControllerPanel.h"
#include "overview/OverviewWindow.h"
#include "platform/dinput/sim/sim_backend.h"
#include "platform/jpeg.h"
#include "platform/safe_file.h"
#include "sdl/Mapping.h"
#include "sdl/PadWindow.h"
#include "ui_Tamric_Axiscope_Main.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

using Clock = std::chrono::steady_clock;

// Every paint stalls, as on a slow machine or a busy desktop.
class TStalledPaint : public QObject {
 public:
  int Count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++Count;
      QThread::msleep(50);
    }
    return false;
  }
};

// Timestamps of the reads, kept without allocating while the run goes on.
std::vector<Clock::time_point> gStamps;
std::size_t gCount = 0;
bool gButtons = !std::getenv("BENCH_NO_BUTTONS");

// For the frame-to-paint figure the stick's X carries the time it was born:
// tenths of a millisecond of the monotonic clock, modulo 60000 (6 s), plus 1.
bool gTimeCoded = false;
constexpr std::int64_t kTickUs = 100, kTicks = 60000;
std::int32_t TimeCode() {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count();
  return static_cast<std::int32_t>((us / kTickUs) % kTicks) + 1;
}

// Watches a view's paints: each paint that shows an X the view had not
// shown before gives the time from that X's birth to the paint.
class TPaintProbe : public QObject {
 public:
  explicit TPaintProbe(std::function<std::int32_t()> shown) : FShown(std::move(shown)) {
    Ms.reserve(100000);
  }
  std::vector<double> Ms;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    const std::int32_t code = FShown();
    if (code < 1 || code > kTicks || code == FLast) return false;
    FLast = code;
    const std::int64_t age = (TimeCode() - code + kTicks) % kTicks;
    Ms.push_back(static_cast<double>(age * kTickUs) / 1000.0);
    return false;
  }

 private:
  std::function<std::int32_t()> FShown;
  std::int32_t FLast = 0;
};

// Resident memory by mapping, the harness's own timestamp buffer left out.
std::map<QByteArray, long> Mappings() {
  std::map<QByteArray, long> out;
  QFile f(QStringLiteral("/proc/self/smaps"));
  if (!f.open(QIODevice::ReadOnly)) return out;
  const auto stamps = reinterpret_cast<quintptr>(gStamps.data());
  QByteArray current;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const int dash = line.indexOf('-'), space = line.indexOf(' ');
    bool ok1 = false, ok2 = false;
    const quintptr lo = dash > 0 ? line.left(dash).toULongLong(&ok1, 16) : 0;
    const quintptr hi =
        space > dash ? line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16) : 0;
    if (ok1 && ok2) {
      current = (stamps >= lo && stamps < hi) ? QByteArray() : line;
    } else if (line.startsWith("Rss:") && !current.isEmpty()) {
      out[current] = line.mid(4).trimmed().split(' ').first().toLong();
    }
  }
  return out;
}

long RssKb(const std::map<QByteArray, long>& m) {
  long total = 0;
  for (const auto& [name, kb] : m)
    if (!name.endsWith("[heap]")) total += kb;
  return total;
}

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void RunFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

std::vector<double> IntervalsUs(std::size_t from, std::size_t to) {
  std::vector<double> out;
  for (std::size_t i = from + 1; i < to; ++i)
    out.push_back(std::chrono::duration<double, std::micro>(gStamps[i] - gStamps[i - 1]).count());
  return out;
}

void Row(const char* figure, double value, const char* unit, const char* goal, bool met) {
  std::printf("%-58s %12.1f %-6s goal %-22s %s\n", figure, value, unit, goal,
              met ? "met" : "MISSED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  dinput::ClearBackends();
  auto sim = std::make_shared<dinput::TSimBackend>();
  auto stick = sim->Add("Bench Stick", 0x1209, 0x0001);
  stick->State.lX = 1;
  // A fast controller's frames, which the details window reads from the ring.
  stick->NativeAxes = {{0x00, "ABS_X", 0, 0, 65535},
                       {0x01, "ABS_Y", 1, 0, 65535},
                       {0x02, "ABS_Z", 2, 0, 65535},
                       {0x03, "ABS_RX", 3, 0, 65535}};
  stick->ReportHz = 8000;
  stick->Generator = [](DIJOYSTATE2& s) {
    if (gCount < gStamps.size()) gStamps[gCount++] = Clock::now();
    const auto v = static_cast<std::int32_t>(gCount % 60000) + 1;
    s.lX = gTimeCoded ? TimeCode() : v;
    s.lY = 60001 - v;
    s.lZ = (v * 3) % 65536;
    s.lRx = (v * 5) % 65536;
    s.lRy = (v * 7) % 65536;
    s.lRz = (v * 11) % 65536;
    s.rglSlider[0] = (v * 13) % 65536;
    s.rglSlider[1] = (v * 17) % 65536;
    // A button pressed for a quarter of a second now and then.
    s.rgbButtons[0] = gButtons && (gCount / 50000) % 2 ? 0x80 : 0;
  };
  dinput::RegisterBackend(sim);

  QTemporaryDir dir;
  TWindowOptions options;
  options.ExecutablePath = dir.path() + QStringLiteral("/Tamric_Axiscope");
  options.Arguments = {QStringLiteral("-DEV")};
  auto window = std::make_unique<TfmTamric_Axiscope_Main>(options);
  window->show();
  // Start-up to the first shown window: until the first expose is painted.
  while (!window->windowHandle() || !window->windowHandle()->isExposed())
    QApplication::processEvents();
  QApplication::processEvents();
  const double startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  gStamps.resize(60'000'000);
  std::printf("Tamric axiscope performance on %s, %d s runs\n\n",
              qPrintable(QGuiApplication::platformName()), seconds);

  // Reference: an empty QTimer(0) handler in the same process. The window's
  // idle hook stops meanwhile.
  window->Button2Click();
  long empty = 0;
  {
    QTimer idle;
    idle.setInterval(0);
    QObject::connect(&idle, &QTimer::timeout, [&] { ++empty; });
    idle.start();
    RunFor(2000);
  }
  const double emptyRate = empty / 2.0;
  window->Button1Click();

  // The window polling, the chart sweeping at one column per 2 ms.
  RunFor(500);
  std::map<QByteArray, long> mapsBefore;
  std::size_t heapBefore = 0;
  // Memory is compared from a few seconds in (caches and arenas warmed up)
  // to the end of this run: the heap in use, and what is resident outside
  // the heap (the heap's resident size also holds freed memory).
  QTimer::singleShot(std::min(3000, seconds * 300), [&] {
    mapsBefore = Mappings();
    heapBefore = HeapInUse();
  });
  const std::size_t from = gCount;
  const auto t0 = Clock::now();
  RunFor(seconds * 1000);
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::size_t to = gCount;
  const double rate = (to - from) / elapsed;
  const std::size_t heapAfter = HeapInUse();
  const std::map<QByteArray, long> mapsAfter = Mappings();
  const std::vector<double> intervals = IntervalsUs(from, to);
  const long rssBefore = RssKb(mapsBefore), rssAfter = RssKb(mapsAfter);
  if (std::getenv("BENCH_MEMORY"))
    for (const auto& [name, kb] : mapsAfter)
      if (kb - (mapsBefore.count(name) ? mapsBefore.at(name) : 0) > 256)
        std::printf("grew %ld KiB: %s\n", kb - (mapsBefore.count(name) ? mapsBefore.at(name) : 0),
                    name.constData());

  // Every pass an accepted sample ("Fast"): the pass interval is then the
  // read, the readouts, the event log, the chart step and repainting.
  window->ui->cbFastDetect->setChecked(true);
  RunFor(300);
  const std::size_t fastFrom = gCount;
  RunFor(std::max(2, seconds / 2) * 1000);
  const std::vector<double> fast = IntervalsUs(fastFrom, gCount);
  window->ui->cbFastDetect->setChecked(false);

  // The same with the details window open beside it.
  window->OpenDetails();
  RunFor(300);
  const std::size_t detailsFrom = gCount;
  const auto d0 = Clock::now();
  RunFor(std::max(2, seconds / 2) * 1000);
  const double detailsRate =
      (gCount - detailsFrom) / std::chrono::duration<double>(Clock::now() - d0).count();

  // And with every paint stalled for 50 ms: the frames the details lose.
  TDetailsWindow& details = *window->FDetails;
  TStalledPaint stall;
  window->installEventFilter(&stall);
  details.installEventFilter(&stall);
  details.ResetClick();
  const std::uint64_t ringFrom = details.Model().FramesSeen();
  RunFor(std::max(2, seconds / 2) * 1000);
  details.Refresh();
  window->removeEventFilter(&stall);
  details.removeEventFilter(&stall);
  const std::uint64_t stalledSeen = details.Model().FramesSeen() - ringFrom;
  const std::uint64_t stalledLost =
      details.Model().FramesLost() + details.Model().KernelOverflows();
  const int stalls = stall.Count;
  window->FDetails->close();
  QApplication::processEvents();

  // A HOTAS and more: four controllers at 1 kHz plugged in, then the pass
  // rate without the overview and with it open.
  std::vector<std::shared_ptr<dinput::TSimController>> hotas;
  for (int i = 0; i < 4; ++i) {
    auto c = sim->Add("Bench HOTAS " + std::to_string(i + 1), 0x1209,
                      static_cast<std::uint16_t>(0x0002 + i));
    c->NativeAxes = {{0x00, "ABS_X", 0, 0, 65535},
                     {0x01, "ABS_Y", 1, 0, 65535},
                     {0x02, "ABS_Z", 2, 0, 65535},
                     {0x05, "ABS_RZ", 5, 0, 65535},
                     {0x06, "ABS_THROTTLE", 6, 0, 65535}};
    c->ReportHz = 1000;
    c->Buttons = 40;
    c->Generator = [i](DIJOYSTATE2& s) {
      const auto t = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
      s.lX = static_cast<LONG>(32767 + 30000 * std::sin(t * (i + 1)));
      s.lZ = static_cast<LONG>(32767 + 30000 * std::cos(t));
      std::memset(s.rgbButtons, 0, 40);
      s.rgbButtons[static_cast<int>(t * 4) % 40] = 0x80;
    };
    hotas.push_back(c);
  }
  RunFor(1000);  // the list takes them in
  const auto rateFor = [&](int ms) {
    const std::size_t a = gCount;
    const auto t = Clock::now();
    RunFor(ms);
    return (gCount - a) / std::chrono::duration<double>(Clock::now() - t).count();
  };
  const double hotasRate = rateFor(std::max(2, seconds / 2) * 1000);
  window->OpenOverview();
  RunFor(300);
  const int overviewPanels = window->FOverview->PanelCount();
  const double overviewRate = rateFor(std::max(2, seconds / 2) * 1000);

  // From a frame's stamp to the paint that shows it, in each view that
  // shows the stick's X: the main window's readout, the details' axes
  // table, the overview's panel and the pad view's left stick.
  gTimeCoded = true;
  const int probeMs = std::max(2, seconds / 2) * 1000;
  const auto paintAges = [&](QWidget* painted, std::function<std::int32_t()> shown) {
    TPaintProbe probe(std::move(shown));
    painted->installEventFilter(&probe);
    RunFor(probeMs);
    painted->removeEventFilter(&probe);
    return probe.Ms;
  };
  struct TAges {
    const char* View;
    std::vector<double> Ms;
  };
  std::vector<TAges> ages;
  QLabel* readout = window->findChild<QLabel*>(QStringLiteral("lbAx1"));
  ages.push_back(
      {"main window", paintAges(readout, [readout] { return readout->text().toInt(); })});
  TControllerPanel* panel = window->FOverview->Panel(0);
  ages.push_back({"overview", paintAges(panel, [panel] { return panel->Shown().Values[0]; })});
  window->FOverview->close();
  QApplication::processEvents();
  window->OpenDetails();
  RunFor(300);
  QTableView* axes = window->FDetails->AxesTable();
  ages.push_back({"details", paintAges(axes->viewport(), [axes] {
                    return axes->model()->data(axes->model()->index(0, 9)).toString().toInt();
                  })});
  sdl::TPadWindow* pad = window->FDetails->OpenPadView();
  sdl::TMapping leftStick;
  sdl::ParseMapping("03000000091200000100000000000000,Bench Stick,leftx:a0,lefty:a1,platform:Linux",
                    leftStick);
  pad->SetMapping(leftStick, "the bench", "");
  RunFor(300);
  sdl::TPadView* view = pad->View();
  ages.push_back({"pad view", paintAges(view, [view] {
                    const auto it = view->State().Axes.find("leftx");
                    return it == view->State().Axes.end() ? 0
                                                          : static_cast<std::int32_t>(std::lround(
                                                                (it->second + 1) * 65535 / 2));
                  })});
  gTimeCoded = false;
  pad->close();
  window->FDetails->close();
  QApplication::processEvents();

  // The chart snapshot against cjpeg on the same pixels.
  QImage chart(924, 591, QImage::Format_RGB32);
  chart.fill(Qt::white);
  for (int x = 0; x < 924; ++x)
    for (int s = 0; s < 8; ++s)
      chart.setPixel(x, (x * (s + 3) + s * 70) % 591, qRgb(s * 30, 255 - s * 30, s * 20));
  const QString jpg = dir.filePath(QStringLiteral("Scr1.jpg"));
  std::vector<double> ours;
  for (int i = 0; i < 20; ++i) {
    const auto a = Clock::now();
    WriteFileSafely(jpg, EncodeJpeg(chart, 75));
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  const QString ppm = dir.filePath(QStringLiteral("chart.ppm"));
  chart.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
  std::vector<double> theirs;
  for (int i = 0; i < 20; ++i) {
    const auto a = Clock::now();
    QProcess cjpeg;
    cjpeg.setStandardOutputFile(dir.filePath(QStringLiteral("cjpeg.jpg")));
    cjpeg.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("75"),
                                          QStringLiteral("-baseline"), ppm});
    if (!cjpeg.waitForFinished() || cjpeg.exitCode() != 0) break;
    theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }

  Row("1. passes per second, window shown, axes moving", rate, "/s", ">= 100000", rate >= 100000);
  Row("   share of an empty QTimer(0) handler's rate", 100.0 * rate / emptyRate, "%", ">= 25%",
      rate >= 0.25 * emptyRate);
  std::printf("   (empty QTimer(0) handler: %.0f /s)\n", emptyRate);
  const double p999 = Percentile(intervals, 0.999);
  Row("2. pass interval, 99.9th percentile", p999, "us", "<= 125 us", p999 <= 125);
  const auto slow =
      std::count_if(intervals.begin(), intervals.end(), [](double us) { return us > 125; });
  std::printf(
      "   (%zu intervals; median %.1f us, 99th %.1f us, max %.0f us; %.1f a second over 125 us)\n",
      intervals.size(), Percentile(intervals, 0.5), Percentile(intervals, 0.99),
      Percentile(intervals, 1.0), slow / elapsed);
  const double median = Percentile(fast, 0.5);
  Row("3. accepted sample (whole pass, Fast on), median", median, "us", "<= 40 us", median <= 40);
  if (!theirs.empty()) {
    const double ratio = Percentile(ours, 0.5) / Percentile(theirs, 0.5);
    Row("4. chart snapshot 924x591 q75, vs cjpeg (ratio)", ratio, "x", "<= 1.2", ratio <= 1.2);
    std::printf("   (ours %.2f ms, cjpeg %.2f ms, medians)\n", Percentile(ours, 0.5),
                Percentile(theirs, 0.5));
  } else {
    std::printf("4. chart snapshot: cjpeg not found (package libjpeg-turbo-progs)\n");
  }
  Row("5. start-up to the first shown window", startupMs, "ms", "<= 300 ms", startupMs <= 300);
  const double heapGrowth =
      (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / 1024;
  Row("   heap in use, growth after warm-up", heapGrowth, "KiB", "~0 (memo lines)",
      heapGrowth < 256);
  Row("   resident outside the heap, growth", static_cast<double>(rssAfter - rssBefore), "KiB",
      "~0", rssAfter - rssBefore < 256);
  std::printf(
      "6. the evdev read path: run tests/vm/run-vm-tests.sh build build/bench/evdev_read_bench\n");
  Row("7. passes per second, details window open", detailsRate, "/s", ">= 90% of 1.",
      detailsRate >= 0.9 * rate);
  std::printf("   (%.1f %% of %.0f /s without it; the controller reports at 8 kHz)\n",
              100.0 * detailsRate / rate, rate);
  Row("8. frames lost, details open, every paint stalled 50 ms", static_cast<double>(stalledLost),
      "", "0", stalledLost == 0);
  std::printf("   (%llu frames seen at 8 kHz, %d paints stalled)\n",
              static_cast<unsigned long long>(stalledSeen), stalls);
  Row("9. passes per second, overview open, 4 more at 1 kHz", overviewRate, "/s",
      ">= 85% without it", overviewRate >= 0.85 * hotasRate);
  std::printf("   (%.1f %% of %.0f /s without it; %d panels)\n", 100.0 * overviewRate / hotasRate,
              hotasRate, overviewPanels);
  const double displayMs = 1000.0 / (QGuiApplication::primaryScreen()->refreshRate() > 1
                                         ? QGuiApplication::primaryScreen()->refreshRate()
                                         : 60.0);
  // Within half a display frame: what a view shows is never a frame behind.
  std::printf(
      "14. frame stamp to the paint that shows it, 99th percentile (half a display frame: %.1f "
      "ms)\n",
      displayMs / 2);
  for (const TAges& a : ages) {
    const double p99 = Percentile(a.Ms, 0.99);
    char figure[64];
    std::snprintf(figure, sizeof figure, "    %s", a.View);
    Row(figure, p99, "ms", "<= half a frame", !a.Ms.empty() && p99 <= displayMs / 2);
    std::printf("    (%zu paints of a new X; median %.1f ms, max %.1f ms)\n", a.Ms.size(),
                Percentile(a.Ms, 0.5), Percentile(a.Ms, 1.0));
  }
  window.reset();
  return 0;
}
