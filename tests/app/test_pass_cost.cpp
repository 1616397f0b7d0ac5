// What keeps the poll cycle fast, checked by mechanism (never by time): a
// pass allocates nothing, and a readout is repainted once a display frame
// of the readouts, not on every pass.
#include "WindowFixture.h"
#include "app/Readouts.h"
#include "testbed/CallCounters.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

class PaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

class PassCost : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PassCost, PassesAllocateNothingWhetherOrNotTheyAreSamples) {
  auto c = sim->Add("Stick", 1, 2);
  // Frames stamped at 8 kHz while read, for the details window to take.
  c->NativeAxes = {{0x00, "ABS_X", 0, 0, 65535}, {0x01, "ABS_Y", 1, 0, 1023}};
  c->ReportHz = 8000;
  TManualTick tick(1000);
  auto& w = Open({}, &tick);
  w.show();
  if (GetParam()) w.OpenDetails();
  Spin(20);
  w.Button2Click();  // the test drives the passes
  std::int32_t v = 100;
  c->Generator = [&v](DIJOYSTATE2& s) {
    s.lX = s.lY = s.lZ = s.lRx = s.lRy = s.lRz = s.rglSlider[0] = s.rglSlider[1] = v;
  };
  for (int i = 0; i < 5; ++i) {  // warm up: the first sample, the repaint timer
    ++v;
    tick.Now += 2;
    w.AppIdle();
  }
  TCallCounters::Start();
  for (int i = 0; i < 2000; ++i) {
    if (i % 2) ++v;                 // values moving every other pass
    if (i % 3 == 0) tick.Now += 2;  // every third pass a sample
    w.AppIdle();
  }
  TCallCounters::Stop();
  EXPECT_EQ(TCallCounters::Allocations, 0);
  EXPECT_GT(c->Reads, 2000);
}

INSTANTIATE_TEST_SUITE_P(Details, PassCost, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Open" : "Closed"; });

TEST_F(WindowTest, ValueLabelsAreRepaintedAtDisplayRateNotPerPass) {
  auto c = sim->Add("Stick", 1, 2);
  std::int32_t v = 0;
  c->Generator = [&v](DIJOYSTATE2& s) { s.lX = ++v; };
  auto& w = Open();
  w.show();
  Spin(30);
  PaintCounter counter;
  Find<QLabel>(QStringLiteral("lbAx1"))->installEventFilter(&counter);
  // The readouts' display frames: a label is repainted only when one ends.
  int frames = 0;
  TReadouts* readouts = w.findChild<TReadouts*>();
  ASSERT_NE(readouts, nullptr);
  QObject::connect(readouts, &TReadouts::Repainting, [&frames] { ++frames; });
  const int readsBefore = c->Reads;
  ASSERT_TRUE(SpinUntil([&] { return c->Reads - readsBefore > 200 && frames >= 4; }, 20000));
  const int passes = c->Reads - readsBefore;
  EXPECT_GT(passes, 200);
  EXPECT_GT(counter.Paints, 0) << "the value is shown";
  EXPECT_LE(counter.Paints, frames + 4)
      << "at most one repaint a display frame, over " << passes << " passes";
}

}  // namespace
