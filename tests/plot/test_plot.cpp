// Pixel tests of the chart surface.
#include <gtest/gtest.h>

#include <array>

#include "platform/tick.h"
#include "plot/PlotSurface.h"

namespace {

// Drives a TPlotSurface one sample at a time and reads its picture back pixel by pixel. The Plot
// fixture holds what the surface depends on, a set of fake controls and a clock moved by hand, and
// tests change both between samples. Build sets the size and the value scale, so it comes before
// Sample, which draws from the previous values to the current ones and then remembers the current
// ones. Many tests set FSweepX and FLastMarkTick directly, to choose the column and to make a time
// marker due or not.
constexpr QRgb kWindow = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kNavy = 0xFF000080u;

class FakeControls : public TPlotControls {
 public:
  bool Cross = false;
  std::array<bool, 8> En{true, true, true, true, true, true, true, true};
  std::array<bool, 8> Bold{};
  std::array<QRgb, 8> Colour{kBlack,      kRed,        kNavy,       0xFF808000u,
                             0xFF800080u, 0xFF008080u, 0xFF0000FFu, 0xFFFF00FFu};
  bool CrossChecked() override { return Cross; }
  // False means the slot gets no trace, and colour and width are then left as they were. Bold
  // picks a width of 3 instead of 1.
  bool TraceStyle(int slot, QRgb& colour, int& width) override {
    if (!En[slot]) return false;
    colour = Colour[slot];
    width = Bold[slot] ? 3 : 1;
    return true;
  }
};

class Plot : public ::testing::Test {
 protected:
  void Build(int w, int h) {
    surface.Rebuild(w, h);
    // Maps 0 to 65535 onto rows 0 to h - 1, with 0 at the top. A height of 1 gives scale 0, so
    // every value falls on row 0.
    scale = (h - 1) / 65535.0;
  }
  // One sample with every slot at the given values; only slot 0 enabled
  // unless the test enables more.
  void Sample(std::array<std::int32_t, 8> cur) {
    surface.PlotSample(cur.data(), prev.data(), scale);
    // The next segment starts where this one ended, so a test that wants another start must set
    // prev before it calls Sample.
    prev = cur;
  }
  QRgb At(int x, int y) const { return surface.Image().pixel(x, y); }
  // The rows of column x painted in the colour.
  std::vector<int> RowsIn(int x, QRgb colour) const {
    std::vector<int> rows;
    for (int y = 0; y < surface.FPlotHeight; ++y)
      if (At(x, y) == colour) rows.push_back(y);
    return rows;
  }
  void OnlySlot(int slot) {
    controls.En.fill(false);
    controls.En[slot] = true;
  }

  FakeControls controls;
  TManualTick tick{10000};
  // Declared after controls and tick because members are built in this order and the surface is
  // handed both.
  TPlotSurface surface{controls, tick};
  std::array<std::int32_t, 8> prev{};
  double scale = 0;
};

TEST_F(Plot, OneSampleDrawsTheSummaryTableInOrder) {
  Build(40, 10);
  OnlySlot(0);
  // The sample moves one column on before it draws, so 4 here means column 5.
  surface.FSweepX = 4;
  // 1001 ticks back is just over the limit, so this sample also draws a marker.
  surface.FLastMarkTick = tick.Now - 1001;
  prev.fill(0);
  Sample({65535, 0, 0, 0, 0, 0, 0, 0});
  // Whole-number halves give the grid: 10 / 2 = 5 for the centre and 5 / 2 = 2 for the distance to
  // the quarter lines, on rows 7 and 3.
  const int x = 5, mid = 5, q = 2;
  EXPECT_EQ(surface.FSweepX, x);
  // Erase: the sweep column is clWindow where nothing was drawn over it.
  EXPECT_EQ(At(x, 1), kWindow);
  // Cursor: green in the next column, end point included by the full height.
  EXPECT_EQ(At(x + 1, 0), clGreen);
  EXPECT_EQ(At(x + 1, 9), clGreen);
  EXPECT_EQ(At(x + 2, 1), kWindow);
  // Centre line, width 2, solid across the whole width.
  for (int c : {0, 20, 39}) EXPECT_EQ(At(c, mid), clSilver) << "column " << c;
  // Quarter lines, dashed (18 on, 6 off) with white gaps.
  for (int row : {mid + q, mid - q}) {
    EXPECT_EQ(At(0, row), clSilver);
    EXPECT_EQ(At(17, row), clSilver);
    EXPECT_EQ(At(18, row), clWhite);
    EXPECT_EQ(At(23, row), clWhite);
    EXPECT_EQ(At(24, row), clSilver);
  }
  // The marker, dotted (3 on, 3 off) in column x - 1, its gaps painted white
  // over the centre line; the trace (rows 0 to 4 of that column) comes after.
  EXPECT_EQ(RowsIn(x - 1, clSilver), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(At(x - 1, mid), clWhite);
  EXPECT_EQ(surface.FLastMarkTick, tick.Now);
  // The trace: from (x - 1, 0) to (x, 9), end point left out.
  EXPECT_EQ(At(x - 1, 0), kBlack) << "the trace covers the marker";
  EXPECT_EQ(At(x, 9), kWindow) << "the end pixel is left to the next segment";
  EXPECT_EQ(RowsIn(x, kBlack).back(), 8);
}

TEST_F(Plot, TheLineRuleLeavesOutTheEndPoint) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(clWhite);
  TCanvas canvas(image);
  canvas.MoveTo(2, 2);
  canvas.LineTo(2, 5);
  std::vector<int> rows;
  for (int y = 0; y < 8; ++y)
    if (image.pixel(2, y) == canvas.PenColor) rows.push_back(y);
  EXPECT_EQ(rows, (std::vector<int>{2, 3, 4}));
}

struct GridCase {
  int height, mid, lower, upper;
};

class GridRows : public Plot, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridRows, CentreAndQuarterLinesSitOnTheirRows) {
  const GridCase& p = GetParam();
  Build(30, p.height);
  controls.En.fill(false);
  surface.FLastMarkTick = tick.Now;
  Sample({});
  // The dashes run from column 0 to 17 before the first gap, so column 10 is painted on the
  // quarter lines too.
  EXPECT_EQ(At(10, p.mid), clSilver);
  EXPECT_EQ(At(10, p.lower), clSilver);
  EXPECT_EQ(At(10, p.upper), clSilver);
  // At height 3 the three lines share row 1, so the rows beside it say nothing about a single
  // line.
  if (p.height > 5) {
    EXPECT_EQ(At(10, p.mid + 1), clWhite) << "the centre line is 2 wide, upward";
    EXPECT_EQ(At(10, p.lower + 1), clWhite);
    EXPECT_EQ(At(10, p.upper - 1), clWhite);
  }
}

// For 591 rows the centre is 295 and half of that 147, which gives 295 + 147 = 442 and 295 - 147 =
// 148.
INSTANTIATE_TEST_SUITE_P(Heights, GridRows,
                         ::testing::Values(GridCase{591, 295, 442, 148}, GridCase{10, 5, 7, 3},
                                           GridCase{3, 1, 1, 1}));

struct TraceCase {
  int height;
  std::int32_t value;
  int row;
};

class TraceRows : public Plot, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceRows, ValuesRoundToTheNearestRow) {
  const TraceCase& p = GetParam();
  Build(20, p.height);
  OnlySlot(1);
  surface.FSweepX = 5;
  surface.FLastMarkTick = tick.Now;
  // Equal previous and current values make the segment flat, so the painted row is the rounded
  // value itself.
  prev.fill(p.value);
  Sample({0, p.value, 0, 0, 0, 0, 0, 0});
  // A flat segment from (5, row) to (6, row) paints (5, row) only.
  EXPECT_EQ(RowsIn(5, kRed), std::vector<int>{p.row});
}

// The halves are the tight spot: on 2 rows 32767 scales to just under 0.5 and gives row 0, while
// 32768 scales to just over and gives row 1. On 591 rows 111 scales to about 0.9993, so row 1.
INSTANTIATE_TEST_SUITE_P(Values, TraceRows,
                         ::testing::Values(TraceCase{591, 0, 0}, TraceCase{591, 111, 1},
                                           TraceCase{591, 32767, 295}, TraceCase{591, 32768, 295},
                                           TraceCase{591, 65535, 590}, TraceCase{2, 32767, 0},
                                           TraceCase{2, 32768, 1}, TraceCase{1, 65535, 0},
                                           TraceCase{1, 0, 0}));

TEST_F(Plot, TheSweepWrapsToColumnOneAndNeverErasesColumnZero) {
  Build(6, 12);
  OnlySlot(0);
  surface.FLastMarkTick = tick.Now;
  Sample({0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 1) << "the first sample lands in column 1";
  EXPECT_TRUE(RowsIn(1, kBlack).empty()) << "a stub from (1, -1) to (1, 0) paints off the surface";
  tick.Now += 1001;  // a marker now falls in column 0
  Sample({65535, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 2);
  for (int i = 0; i < 3; ++i) Sample({0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 5);
  Sample({6000, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 1) << "from the last column back to 1";
  // The stub of a new sweep: (1, y - 1) only.
  const int y = static_cast<int>(std::lround(6000 * scale));
  EXPECT_EQ(RowsIn(1, kBlack), std::vector<int>{y - 1});
  // Height 12 puts the quarter lines on rows 3 and 9 and the centre line, two wide, on 5 and 6.
  EXPECT_EQ(RowsIn(0, clSilver), (std::vector<int>{3, 5, 6, 9}))
      << "only the grid: no marker at x = 1";
}

TEST_F(Plot, AMarkerDrawnFromColumnOneStaysInColumnZero) {
  Build(6, 12);
  controls.En.fill(false);
  surface.FLastMarkTick = tick.Now - 2000;
  Sample({});
  EXPECT_EQ(RowsIn(0, clSilver), (std::vector<int>{0, 1, 2, 6, 7, 8})) << "the dots of column 0";
  // The clock stands still, so no second marker comes. The grid is drawn again over the gaps and
  // adds rows 3, 5 and 9 to the six dots, 9 rows in all, while the grid alone would give 4.
  for (int i = 0; i < 12; ++i) Sample({});
  EXPECT_GE(RowsIn(0, clSilver).size(), 7u) << "nothing erases column 0";
}

struct MarkCase {
  const char* name;
  std::uint32_t last, now;
  bool drawn;
};
// googletest finds this through the argument's type when it prints a parameter, so a failing case
// shows its name.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class Marker : public Plot, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(Marker, OnlyAfterMoreThanASecond) {
  const MarkCase& p = GetParam();
  Build(20, 12);
  controls.En.fill(false);
  surface.FSweepX = 5;
  surface.FLastMarkTick = p.last;
  tick.Now = p.now;
  Sample({});
  // Row 0 is the marker's first dot and lies off the grid rows 3, 5, 6 and 9, so silver there
  // comes from a marker.
  EXPECT_EQ(At(5, 0) == clSilver, p.drawn);
  EXPECT_EQ(surface.FLastMarkTick, p.drawn ? p.now : p.last);
}

// 0xFFFFFE0C is 500 ticks before the 32-bit counter wraps, so a tick of 501 is 1001 later by
// unsigned subtraction. The last argument makes test names from the case names, which must
// therefore be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ticks, Marker,
                         ::testing::Values(MarkCase{"Exactly1000", 5000, 6000, false},
                                           MarkCase{"After1001", 5000, 6001, true},
                                           MarkCase{"AcrossTheWrap1000", 0xFFFFFE0Cu,
                                                    1000 - 500 - 500 + 0, false},
                                           MarkCase{"AcrossTheWrap1001", 0xFFFFFE0Cu, 501, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plot, BoldTracesAreThreeWideAndLaterSlotsLieOnTop) {
  Build(20, 66);
  surface.FSweepX = 5;
  surface.FLastMarkTick = tick.Now;
  controls.En.fill(false);
  controls.En[0] = controls.En[2] = true;
  controls.Bold[0] = true;
  // 6553 * 65 / 65535 is about 6.4995, so it still rounds down to 6.
  prev = {6553, 0, 6553, 0, 0, 0, 0, 0};  // row 6 on a height of 66
  Sample({6553, 0, 6553, 0, 0, 0, 0, 0});
  EXPECT_EQ(RowsIn(5, kBlack), (std::vector<int>{5, 7})) << "3 wide, the middle covered by slot 2";
  EXPECT_EQ(RowsIn(5, kNavy), std::vector<int>{6});
  EXPECT_EQ(At(4, 6), kBlack) << "the bold pen spreads a column to the left";
}

TEST_F(Plot, CrossBlanksAndFreezesTheSweep) {
  Build(20, 12);
  OnlySlot(0);
  Sample({30000, 0, 0, 0, 0, 0, 0, 0});
  Sample({40000, 0, 0, 0, 0, 0, 0, 0});
  controls.Cross = true;
  surface.CrossClick();
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 12; ++y) ASSERT_EQ(At(x, y), clWhite) << x << "," << y;
  // The fixture moves prev on even while the surface is frozen, so the first segment after the
  // release starts at 50000.
  Sample({50000, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 2) << "frozen";
  EXPECT_EQ(At(3, 0), clWhite) << "nothing drawn";
  controls.Cross = false;
  surface.CrossClick();
  Sample({60000, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 3);
}

TEST_F(Plot, ARebuildClearsThePictureAndKeepsTheColumnAndTheMarkerTick) {
  Build(20, 12);
  OnlySlot(0);
  // The first sample lands in column 1, so seven leave the sweep on 7, which is inside a width of
  // 15 but beyond a width of 6.
  for (int i = 0; i < 7; ++i) Sample({30000, 0, 0, 0, 0, 0, 0, 0});
  const std::uint32_t mark = surface.FLastMarkTick;
  Build(15, 8);
  EXPECT_EQ(surface.FPlotWidth, 15);
  EXPECT_EQ(surface.FPlotHeight, 8);
  EXPECT_EQ(surface.FSweepX, 7);
  EXPECT_EQ(surface.FLastMarkTick, mark);
  for (int x = 0; x < 15; ++x)
    for (int y = 0; y < 8; ++y) ASSERT_EQ(At(x, y), clWhite);
  Build(6, 8);  // narrower than the column: the next sample starts again at 1
  Sample({30000, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(surface.FSweepX, 1);
}

}  // namespace
