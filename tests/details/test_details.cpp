// The report timing figures, the coverage kept from frames, and the shared
// formatters of the details view and the terminal.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "details/IntervalView.h"
#include "input/DxInputManager.h"
#include "measure/Coverage.h"
#include "measure/Format.h"
#include "measure/ReportStats.h"
#include "measure/StickShape.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Checks the measuring code with hand-made input whose results can be worked out on paper. Frames
// pushed into a TFrameRing are taken out by TCoverageModel::Consume, which derives axis ranges,
// presses, hats, the last second's rate and the interval histogram; rates, histograms and stick
// shapes are also fed directly. Times are microseconds supplied by the tests, so those results do
// not depend on the clock. The ring test near the end differs: it runs the input manager on a
// simulated controller for half a second with two reader threads. The Format tests fix the exact
// text that scripts and terminals receive.
struct RateCase {
  const char* name;
  std::vector<std::int64_t> stamps;
  TRateFigures expected;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class Rate : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rate, FiguresOfAnIntervalSequence) {
  const RateCase& c = GetParam();
  const TRateFigures f = RateOf(c.stamps.data(), c.stamps.size());
  EXPECT_EQ(f.Frames, c.expected.Frames);
  // The expected rates are rounded to one decimal, so the tolerance is half of the last digit:
  // 1000000 / 1080 is 925.926, given as 925.9.
  EXPECT_NEAR(f.RateHz, c.expected.RateHz, 0.05);
  EXPECT_EQ(f.MinUs, c.expected.MinUs);
  EXPECT_EQ(f.MeanUs, c.expected.MeanUs);
  EXPECT_EQ(f.P99Us, c.expected.P99Us);
  EXPECT_EQ(f.MaxUs, c.expected.MaxUs);
}

// n stamps make n - 1 intervals: 8001 stamps 125 us apart span exactly one second and give 8000
// Hz. The first stamp is not zero, so only differences can lead to the right figures.
std::vector<std::int64_t> Steady(int n, std::int64_t every) {
  std::vector<std::int64_t> s;
  for (int i = 0; i < n; ++i) s.push_back(1000000 + i * every);
  return s;
}

// 101 frames: 99 intervals of 1000 us and one of 9000 us.
std::vector<std::int64_t> OneLate() {
  // The hundred steady stamps hold 99 intervals; the stamp added next makes the hundredth, the
  // late one.
  auto s = Steady(100, 1000);
  s.push_back(s.back() + 9000);
  return s;
}

// 201 frames: every tenth interval 1200 us, the others 990 us.
std::vector<std::int64_t> Jitter() {
  std::vector<std::int64_t> s{0};
  // i % 10 is zero for 20 of the 200 intervals. That is a tenth of them, so the 99th percentile
  // falls on 1200.
  for (int i = 1; i <= 200; ++i) s.push_back(s.back() + (i % 10 == 0 ? 1200 : 990));
  return s;
}

// A single frame is counted but has no interval, so its other figures stay 0. With two frames the
// one interval of 4000 us is minimum, mean, percentile and maximum at once. In OneLateOfAHundred
// 99 of 100 intervals are 1000 us, so the percentile stays at 1000 and only the maximum and the
// mean show the late one.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Rate,
    ::testing::Values(RateCase{"None", {}, {0, 0, 0, 0, 0, 0}},
                      RateCase{"OneFrame", {5}, {1, 0, 0, 0, 0, 0}},
                      RateCase{"TwoFrames", {0, 4000}, {2, 250, 4000, 4000, 4000, 4000}},
                      RateCase{"Steady8kHz", Steady(8001, 125), {8001, 8000, 125, 125, 125, 125}},
                      // mean 1080 us: 99 * 1000 + 9000 = 108000 over 100
                      RateCase{
                          "OneLateOfAHundred", OneLate(), {101, 925.9, 1000, 1080, 1000, 9000}},
                      // 180 * 990 + 20 * 1200 = 202200 over 200: mean 1011 us
                      RateCase{"Jitter", Jitter(), {201, 989.1, 990, 1011, 1200, 1200}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills the first two axes, the first word of buttons (bit 0 is button 1) and the first hat. The
// other three hats are set to 0xFFFFFFFF, the centred value, since 0 would mean a hat pushed up.
dinput::TFrame Frame(std::int64_t t, std::int32_t x, std::int32_t y, std::uint64_t buttons,
                     std::uint32_t pov) {
  dinput::TFrame f;
  f.TimeUs = t;
  f.Values[0] = x;
  f.Values[1] = y;
  f.Buttons[0] = buttons;
  f.Pov = {pov, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  return f;
}

TEST(CoverageModel, CoverageStepsPressesHatsAndTheLastSecondsNoise) {
  dinput::TFrameRing ring;
  TCoverageModel model;
  model.SetSource(&ring, 2);
  const std::int64_t t0 = 50000000;
  // The x values change by 16, 0, 48, 16 and 16: the smallest real change is 16, and the repeated
  // value must not count as a step of 0. Bit 0 goes from clear to set at the second and the fifth
  // frame, while the third only holds it. Bit 2 is set once, in the last frame.
  const struct {
    std::int32_t x, y;
    std::uint64_t buttons;
    std::uint32_t pov;
  } frames[] = {{512, 100, 0, 0xFFFFFFFFu}, {528, 100, 1, 0},    {528, 101, 1, 0},
                {480, 101, 0, 9000},        {496, 101, 1, 9000}, {512, 101, 0b100, 0xFFFFFFFFu}};
  std::int64_t t = t0;
  for (const auto& f : frames) {
    ring.Push(Frame(t, f.x, f.y, f.buttons, f.pov));
    t += 1000;
  }
  // t is already one step past the last stamp, 6 ms after the first frame, so all six frames lie
  // within the last second.
  model.Consume(t);
  ASSERT_EQ(model.Axes().size(), 2u);
  const TAxisCoverage& x = model.Axes()[0];
  EXPECT_EQ(x.Low, 480);
  EXPECT_EQ(x.High, 528);
  EXPECT_EQ(x.MinStep, 16) << "the smallest native change";
  EXPECT_EQ(x.Noise, 48) << "peak to peak within the last second";
  EXPECT_TRUE(IsMoving(x.Noise, 0, 1023)) << "48 of 1023 is a move, no noise";
  EXPECT_FALSE(IsMoving(model.Axes()[1].Noise, 0, 1023)) << "1 of 1023 is noise";
  EXPECT_EQ(model.Axes()[1].MinStep, 1);
  EXPECT_EQ(model.Presses()[0], 2u) << "button 1 went down twice";
  EXPECT_EQ(model.Presses()[2], 1u);
  EXPECT_EQ(model.HatsSeen()[0], (std::set<std::uint32_t>{0, 9000, 0xFFFFFFFFu}));
  EXPECT_EQ(model.LastSecond().Frames, 6);
  EXPECT_EQ(model.LastSecond().MeanUs, 1000);
  // Six frames have five intervals between them.
  EXPECT_EQ(model.Histogram().Count(), 5u);

  // Two seconds later with nothing reported: no frames, no noise; coverage stays.
  model.Consume(t + 2000000);
  // The figures of the last second empty as time passes without frames, whereas the range seen so
  // far lasts until Reset().
  EXPECT_EQ(model.LastSecond().Frames, 0);
  EXPECT_EQ(model.Axes()[0].Noise, 0);
  EXPECT_EQ(model.Axes()[0].Low, 480);
  model.Reset();
  EXPECT_FALSE(model.Axes()[0].Seen);
  EXPECT_EQ(model.Presses()[0], 0u);
  EXPECT_EQ(model.Histogram().Count(), 0u);
}

TEST(CoverageModel, AFullThirtyTwoBitRangeKeepsItsFigures) {
  dinput::TFrameRing ring;
  TCoverageModel model;
  model.SetSource(&ring, 1);
  // The two extremes are 2147483647 + 2147483648 = 4294967295 apart, which no signed 32-bit
  // integer can hold, so the difference has to be taken in 64 bits.
  ring.Push(Frame(1000, INT32_MIN, 0, 0, 0));
  ring.Push(Frame(2000, INT32_MAX, 0, 0, 0));
  model.Consume(2000);
  EXPECT_EQ(model.Axes()[0].MinStep, 4294967295ll) << "a step of 2^32 - 1";
  EXPECT_EQ(model.Axes()[0].Noise, 4294967295ll);
}

TEST(IntervalView, TheLastBinHasNoUpperEdge) {
  // Bins are 10 us wide by default, so bin 12 runs from 120 to 130 us; the flag picks the upper
  // edge.
  EXPECT_EQ(IntervalEdgeLabel(12, false), QStringLiteral("120 us"));
  EXPECT_EQ(IntervalEdgeLabel(12, true), QStringLiteral("130 us"));
  EXPECT_EQ(IntervalEdgeLabel(TIntervalHistogram::kBins - 1, true), QStringLiteral("≥ 20000 us"))
      << "it holds every interval of 20 ms or more";
}

// The histogram's range follows the device's rate: a 47 Hz stick's
// intervals (21.3 ms) are placed in bins, not all in the last one; an
// 8 kHz controller's stay in bins of 10 us.
TEST(IntervalHistogram, ItsRangeFollowsTheRate) {
  // The width expected is the smallest doubling of 10 us that keeps the interval below the open
  // last bin. At 10 us that bin begins at 20000, so 19900 still fits and 21277 needs 20. At 20 us
  // the limit is 40000, too low for 47000, and at 80 us it is 160000, too low for 250000.
  const struct {
    std::int64_t IntervalUs;
    int BinUs;
  } rates[] = {{125, 10}, {1000, 10}, {19900, 10}, {21277, 20}, {47000, 40}, {250000, 160}};
  for (const auto& r : rates) {
    TIntervalHistogram h;
    // The spread of 0, 10 and 20 us puts the samples into up to three neighbouring bins, with 167
    // of the 500 exactly on the interval. The check for more than 100 in its own bin therefore
    // holds at each width.
    for (int i = 0; i < 500; ++i) h.Add(r.IntervalUs + (i % 3) * 10);
    EXPECT_EQ(h.BinUs(), r.BinUs) << r.IntervalUs << " us";
    EXPECT_EQ(h.Bin(TIntervalHistogram::kBins - 1), 0u) << r.IntervalUs << " us: none above";
    EXPECT_EQ(h.Count(), 500u);
    const int at = static_cast<int>(r.IntervalUs / h.BinUs());
    EXPECT_GT(h.Bin(at), 100u) << r.IntervalUs << " us lands at its own bin";
  }
  // One long gap (an unplug) among a thousand 4 ms reports keeps the bins.
  TIntervalHistogram h;
  for (int i = 0; i < 1000; ++i) h.Add(4000);
  // Seven seconds would need far wider bins, and the 4 ms reports would then be crowded into a few
  // of them. A lone outlier goes into the last bin instead.
  h.Add(7000000);
  EXPECT_EQ(h.BinUs(), 10);
  EXPECT_EQ(h.Bin(TIntervalHistogram::kBins - 1), 1u);
  h.Clear();
  EXPECT_EQ(h.BinUs(), 10);
}

TEST(CoverageModel, AReaderFarBehindIsToldWhatItLost) {
  dinput::TFrameRing ring;
  TCoverageModel model;
  model.SetSource(&ring, 1);
  // Ten frames more than the ring holds, so the ten oldest are overwritten before the model reads
  // for the first time.
  for (std::uint64_t i = 0; i < dinput::TFrameRing::kCapacity + 10; ++i) {
    ring.Push(Frame(static_cast<std::int64_t>(i) * 125, 0, 0, 0, 0));
  }
  // The time given lies before nearly all the stamps; taking the frames and counting the lost ones
  // does not depend on it.
  model.Consume(0);
  EXPECT_EQ(model.FramesLost(), 10u);
  EXPECT_EQ(model.FramesSeen(), dinput::TFrameRing::kCapacity);
}

TEST(Format, TheLinesScriptsRead) {
  dinput::TNativeInfo info;
  dinput::TNativeAxis x;
  x.Name = "ABS_X";
  x.Slot = 0;
  x.Max = 1023;
  x.Fuzz = 3;
  x.Flat = 63;
  x.Value = 512;
  dinput::TNativeAxis dial;
  dial.Name = "ABS_MISC";
  dial.Min = -128;
  dial.Max = 127;
  info.Axes = {x, dial};
  // The bits follow from the number of values: 0 to 1023 is 1024 values, hence 10. The dial was
  // given no slot and prints a dash.
  EXPECT_EQ(InfoAxisLine(x), "ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=512");
  EXPECT_EQ(InfoAxisLine(dial),
            "ABS_MISC slot=- min=-128 max=127 bits=8 fuzz=0 flat=0 res=0 value=0");
  EXPECT_EQ(RangeBits(0, 0), 0);
  // 240 values need 8 bits although they do not fill them, and a range of a single value needs
  // none.
  EXPECT_EQ(RangeBits(0, 239), 8);
  EXPECT_EQ(RangeBits(-32768, 32767), 16);
  // The first columns are the same for any controller; the native axes follow under their own
  // names, in the order of info.Axes.
  EXPECT_EQ(CsvHeader(info),
            "time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,ABS_X,ABS_MISC");
  dinput::TFrame f = Frame(1500, 1023, -7, (1u << 0) | (1u << 4), 4500);
  f.Buttons[1] = 1;  // button 65
  // The time is 1500 - 1000 = 500, counted from the start passed in. Native 1023 is the top of its
  // range and becomes 65535 in the X column, while the last two columns keep the native 1023 and
  // -7. The dial has no slot, so its -7 shows up nowhere else. Bits 0 and 4 of the first word are
  // buttons 1 and 5, and bit 0 of the second word is 65.
  EXPECT_EQ(CsvRow(info, f, 1000), "500,0,0,65535,0,0,0,0,0,0,0,4500,1+5+65,1023,-7");
  f.Buttons = {};
  EXPECT_EQ(CsvRow(info, f, 1500), "0,0,0,65535,0,0,0,0,0,0,0,4500,,1023,-7")
      << "no buttons: empty";
  EXPECT_EQ(InfoPropertiesLine(info), "properties: none");
  info.Properties = {INPUT_PROP_ACCELEROMETER};
  info.Misc = {MSC_SCAN};
  EXPECT_EQ(InfoPropertiesLine(info), "properties: INPUT_PROP_ACCELEROMETER");
  EXPECT_EQ(InfoMiscLine(info), "misc: MSC_SCAN");
  f.Pov[0] = 0xFFFFFFFFu;
  EXPECT_EQ(CsvRow(info, f, 1500), "0,0,0,65535,0,0,0,0,0,0,0,-1,,1023,-7")
      << "a centred hat is -1, never 4294967295";
  EXPECT_EQ(PovNumber(0), "0");
  TRateFigures r{1000, 999.95, 990, 1000, 1010, 1200};
  // The rate is printed with one decimal, so 999.95 comes out as 1000.0.
  EXPECT_EQ(RateLine(42, r), "42 frames=1000 rate=1000.0 min=990 mean=1000 p99=1010 max=1200");
}

// Stick shapes drawn by circling the stick, as 0..65535 native values.
struct ShapeCase {
  const char* name;
  // Points are given on a scale from -1 to 1 per axis, independent of the native range the test
  // feeds in.
  std::function<std::array<double, 2>(double)> at;  // the boundary at an angle
  double mean, worst;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Circularity : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Circularity, OfTheOuterBoundary) {
  TStickShape shape;
  shape.SetRanges(0, 65535, 0, 65535);
  const auto native = [](double n) {
    // Maps -1 to 0 and 1 to 65535. The middle, 32767.5, is no whole number, so values are rounded
    // instead of cut off, which would shift the shape to one side.
    return static_cast<std::int32_t>(std::lround(32767.5 + n * 32767.5));
  };
  // 7200 points are a twentieth of a degree apart, close enough to give every sector a radius.
  for (int i = 0; i < 7200; ++i) {
    const auto p = GetParam().at(2 * M_PI * i / 7200);
    shape.Add(native(p[0]), native(p[1]), i * 125);
  }
  const TCircularity c = shape.Circularity();
  EXPECT_EQ(c.Covered, TStickShape::kSectors);
  EXPECT_NEAR(c.MeanPct, GetParam().mean, 0.2);
  EXPECT_NEAR(c.WorstPct, GetParam().worst, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Circularity,
    ::testing::Values(
        ShapeCase{"PerfectCircle",
                  [](double a) {
                    return std::array<double, 2>{std::cos(a), std::sin(a)};
                  },
                  0, 0},
        ShapeCase{"SquareGate",
                  [](double a) {
                    // Stretches the ray until its larger coordinate reaches 1: at 45 degrees k is
                    // 1.414 and the point is the corner (1, 1).
                    const double k = 1 / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
                    return std::array<double, 2>{k * std::cos(a), k * std::sin(a)};
                  },
                  9.87, 23.40},
        ShapeCase{"OffsetCentre",
                  [](double a) {
                    // A true circle of radius 0.8, yet not scored as 0: radii are taken from the
                    // centre of the range, from which this one lies between 0.7 and 0.9 away.
                    return std::array<double, 2>{0.1 + 0.8 * std::cos(a), 0.8 * std::sin(a)};
                  },
                  7.98, 12.55},
        ShapeCase{"FlattenedSide",
                  [](double a) {
                    // Cuts the circle off at -0.7, so the point at 270 degrees is (0, -0.7)
                    // instead of (0, -1).
                    return std::array<double, 2>{std::cos(a), std::max(-0.7, std::sin(a))};
                  },
                  8.03, 26.08}),
    [](const auto& info) { return std::string(info.param.name); });

// A circle drawn only partly keeps its gaps: the runs of sectors circled,
// one closed outline only once every sector has its radius.
TEST(StickShape, APartlyCoveredBoundaryIsRunsNotAClosedOutline) {
  TStickShape shape;
  shape.SetRanges(0, 65535, 0, 65535);
  const auto circle = [&](double from, double to) {
    // A step of 0.001 radians makes over 6000 points a turn, so no sector inside an arc is skipped
    // and splits its run.
    for (double a = from; a <= to; a += 0.001)
      shape.Add(static_cast<std::int32_t>(std::lround(32767.5 + 32767.5 * std::cos(a))),
                static_cast<std::int32_t>(std::lround(32767.5 + 32767.5 * std::sin(a))), 0);
  };
  circle(-0.5, 1.0);  // across the first sector: one run that wraps
  circle(3.0, 4.0);   // and another, apart from it
  const auto runs = shape.BoundaryRuns();
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs)
    for (std::size_t i = 1; i < run.size(); ++i)
      EXPECT_EQ(run[i], (run[i - 1] + 1) % TStickShape::kSectors) << "neighbours only";
  // Sector numbers rise within a run, so a first number above the last one can only come from
  // passing the highest sector to 0.
  const bool wraps =
      std::any_of(runs.begin(), runs.end(), [](const auto& r) { return r.front() > r.back(); });
  EXPECT_TRUE(wraps) << "the run across sector 0 is one run";
  // Added to the two arcs without a reset: the missing sectors are filled in and the runs join
  // into one.
  circle(0, 2 * M_PI);
  EXPECT_EQ(shape.BoundaryRuns().size(), 1u);
  EXPECT_EQ(shape.BoundaryRuns()[0].size(), static_cast<std::size_t>(TStickShape::kSectors));
}

TEST(StickShape, RestOffsetTrailAndReset) {
  TStickShape shape;
  shape.SetRanges(0, 1023, 0, 1023);
  double x = 0, y = 0;
  EXPECT_FALSE(shape.RestOffset(x, y));
  // Let go a little off the centre: one report, then silence, as evdev
  // sends nothing while nothing changes.
  shape.Add(562, 490, 1000000);
  // Settle() passes the time on without a new report. 200 ms after the last one is too soon, 300
  // ms is enough.
  shape.Settle(1200000);
  EXPECT_FALSE(shape.RestOffset(x, y)) << "not still for long enough yet";
  shape.Settle(1300000);
  ASSERT_TRUE(shape.RestOffset(x, y)) << "silent for 300 ms: at rest";
  // The centre of 0 to 1023 is 511.5, so 562 is 50.5 counts off, about 0.099 of the half range.
  EXPECT_NEAR(x, (562 - 511.5) / 511.5, 1e-9);
  EXPECT_NEAR(y, (490 - 511.5) / 511.5, 1e-9);
  // Jittering by a count or two is resting too, at the mean of the jitter.
  shape.Reset();
  // Forty reports 10 ms apart cover 390 ms, longer than the stillness needed. x alternates between
  // 600 and 601, mean 600.5, and the tolerance of 0.001 is about half a count.
  for (int i = 0; i < 40; ++i) shape.Add(600 + i % 2, 511 - i % 3, 2000000 + i * 10000);
  ASSERT_TRUE(shape.RestOffset(x, y));
  EXPECT_NEAR(x, (600.5 - 511.5) / 511.5, 1e-3);
  // A stick held at the edge, or moving, is not resting at the centre.
  shape.Reset();
  shape.Add(1023, 1023, 3000000);
  // A full second of silence, so only the distance from the centre can rule this position out.
  shape.Settle(4000000);
  EXPECT_FALSE(shape.RestOffset(x, y)) << "held at the edge";
  // 20 counts every 20 ms: reports keep coming, but the position never stays within a jitter of
  // one or two counts.
  for (int i = 0; i < 30; ++i) shape.Add(500 + 20 * i, 511, 5000000 + i * 20000);
  EXPECT_FALSE(shape.RestOffset(x, y)) << "moving";
  shape.Reset();
  for (int i = 0; i < 30; ++i) shape.Add(562, 490, 1000 * i);
  shape.Add(1023, 511, 31000);
  // Repeated positions are kept in the trail as well: 30 equal points and the one at the edge.
  EXPECT_EQ(shape.Trail().size(), 31u);
  EXPECT_NEAR(shape.Now()[0], 1.0, 1e-9);
  shape.Reset();
  EXPECT_FALSE(shape.Any());
  EXPECT_FALSE(shape.RestOffset(x, y));
  EXPECT_EQ(shape.Circularity().Covered, 0);
}

}  // namespace

// A controller reporting from its own thread (as the reader thread fills an
// evdev device's ring) while two readers on two other threads take its
// frames: each sees every frame, in order. The ThreadSanitizer build runs it.
TEST(FrameRing, AWriterThreadAndReadersOnOtherThreadsSeeEveryFrame) {
  // The registered backends are shared by the whole process, so leftovers of another test are
  // dropped here and this test's own one at the end, after the block has destroyed the manager
  // that uses it.
  dinput::ClearBackends();
  auto sim = std::make_shared<dinput::TSimBackend>();
  dinput::RegisterBackend(sim);
  auto c = sim->Add("Fast", 1, 2);
  c->NativeAxes = {{0x00, "ABS_X", 0, 0, 1023, 0, 0, 0}};
  c->ReportHz = 8000;
  {
    TdxInputManager manager(0);
    manager.FJoyFormat = c_dfDIJoystick2;
    ASSERT_EQ(manager.InitDevices(), DI_OK);
    manager.SetActiveMask(4);
    // The ring belongs to the manager's device, so both threads must be joined before this block
    // ends.
    const dinput::TFrameRing& ring = dinput::NativeSourceOf(manager.Joystick(0))->Frames();
    const auto read = [&ring](std::vector<std::int64_t>& stamps, std::uint64_t& lost,
                              const std::atomic<bool>& stop) {
      // Each reader has its own cursor and taking frames does not remove them from the ring, so
      // both readers can see the same ones.
      dinput::TFrameCursor cursor;
      cursor.StartAt(ring);
      while (!stop) {
        // Take() hands over each new frame and returns how many were overwritten before this
        // cursor got to them.
        lost += cursor.Take(
            ring, [&](const dinput::TFrame& f, std::uint64_t) { stamps.push_back(f.TimeUs); });
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    };
    // The flag is the one variable the main thread writes while the readers run. Each reader fills
    // its own vector and counter, and these are looked at only after the joins.
    std::atomic<bool> stop{false};
    std::vector<std::int64_t> a, b;
    std::uint64_t lostA = 0, lostB = 0;
    std::thread other([&] { read(b, lostB, stop); });
    std::thread mine([&] { read(a, lostA, stop); });
    DIJOYSTATE2 s{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      c->State.lX = i % 65536;
      manager.GetJoyState(0, s);  // the reading thread moves the state on
    }
    stop = true;
    other.join();
    mine.join();
    for (const auto* stamps : {&a, &b}) {
      // At 8000 Hz half a second can give about 4000 frames. The lower bound leaves room for a
      // slow machine but rejects a run in which hardly anything was read.
      ASSERT_GT(stamps->size(), 1000u);
      // The simulated stamps are exactly 125 us apart, so a skipped frame would show as 250 and
      // one delivered twice as 0.
      for (std::size_t i = 1; i < stamps->size(); ++i)
        ASSERT_EQ((*stamps)[i] - (*stamps)[i - 1], 125) << "frame " << i << " missing";
    }
    EXPECT_EQ(lostA + lostB, 0u);
  }
  dinput::ClearBackends();
}

TEST(Format, PrintableEscapesWhatCouldDriveATerminal) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Tamric Stick", "Tamric Stick"},
      {"Ünïcödé Stick", "Ünïcödé Stick"},
      {"Stick\x1b]0;pwned\x07", "Stick\\x1B]0;pwned\\x07"},     // sets the window title
      {"Stick\n1 Fake VID=0000", "Stick\\x0A1 Fake VID=0000"},  // a fake second line
      {"bad \xff\xfe bytes", "bad \\xFF\\xFE bytes"},           // no UTF-8
      {"\xc0\xaf", "\\xC0\\xAF"},                               // overlong
      {"kcitS\u200f", "kcitS\\u{200F}"},                        // a right-to-left mark
      {"a\\b", "a\\\\b"},
      {"\xc2\x9b"
       "2J",
       "\\u{009B}2J"},  // the C1 control sequence introducer
      // A line separator that fakes a second line in a label, and letters
      // hiding zero-width and format characters.
      {"Pad\u2028Driver: verified", "Pad\\u{2028}Driver: verified"},
      {"Pad\u2029", "Pad\\u{2029}"},
      {"P\u200Bad", "P\\u{200B}ad"},
      {"\uFEFFPad", "\\u{FEFF}Pad"},
      {"Pa\u2060d", "Pa\\u{2060}d"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.In), c.Out) << c.In;
}
