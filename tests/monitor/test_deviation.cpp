// The deviation monitor.
#include <gtest/gtest.h>

#include "FakeView.h"
#include "monitor/DeviationMonitor.h"

namespace {

// Feeds the deviation monitor hand-made samples and checks the lines and snapshots it sends to the
// fake view. Arm takes the limit as text and the current eight values as the base; Step then
// compares each slot with its base and reports only changes between inside and outside. Sample
// alters one slot of the shared array and passes all eight, so the other slots keep their earlier
// values.
class Deviation : public ::testing::Test {
 protected:
  void Arm(const char* limit, std::int32_t base) {
    cur.fill(base);
    monitor.Arm(QString::fromUtf8(limit), cur.data());
  }
  void Sample(int slot, std::int32_t v, std::uint32_t tick = 1234) {
    cur[slot] = v;
    monitor.Step(cur.data(), tick, view);
  }
  TDeviationMonitor monitor;
  TFakeView view;
  std::array<std::int32_t, 8> cur{};
};

TEST_F(Deviation, TheBandEdgesAndOneLinePerTransition) {
  Arm("500", 32767);
  Sample(0, 33266);
  EXPECT_TRUE(view.Log.isEmpty()) << "d = 499 is inside";
  // The distance is exactly 500 and already counts as outside; the next sample is further out but
  // adds no line.
  Sample(0, 33267);
  Sample(0, 40000);
  EXPECT_EQ(view.Log, QStringList{"16.12.2026 14:03:27. Axe #1 out of Range"});
  Sample(0, 33266, 777);
  Sample(0, 32767, 778);
  ASSERT_EQ(view.Log.size(), 2);
  EXPECT_EQ(view.Log[1], QStringLiteral("16.12.2026 14:03:27.Axe #1 returned"));
  // Only the return takes a snapshot, named by the tick of that sample; leaving the band at tick
  // 1234 and staying inside at 778 take none.
  EXPECT_EQ(view.Snapshots, QStringList{"777"});
  Sample(0, 32767 - 500);
  EXPECT_EQ(view.Log.last(), QStringLiteral("16.12.2026 14:03:27. Axe #1 out of Range"))
      << "below too";
}

TEST_F(Deviation, SeveralSlotsReturningInOneSampleWriteInSlotOrder) {
  Arm("10", 100);
  // Slots 0, 2 and 7 are 100 away from the base with a limit of 10, so this sample writes three
  // lines, which mid(3) skips below.
  cur = {200, 100, 200, 100, 100, 100, 100, 200};
  monitor.Step(cur.data(), 1, view);
  cur.fill(100);
  monitor.Step(cur.data(), 42, view);
  EXPECT_EQ(view.Log.mid(3), (QStringList{"16.12.2026 14:03:27.Axe #1 returned",
                                          "16.12.2026 14:03:27.Axe #3 returned",
                                          "16.12.2026 14:03:27.Axe #8 returned"}));
  EXPECT_EQ(view.Snapshots, (QStringList{"42", "42", "42"}));
}

TEST_F(Deviation, ALimitOfZeroPutsEverySlotOutForGood) {
  // Even a distance of 0 reaches a limit of 0, so no slot can return; the second step is silent
  // because all flags are already set.
  Arm("0", 5);
  monitor.Step(cur.data(), 1, view);
  EXPECT_EQ(view.Log.size(), 8);
  monitor.Step(cur.data(), 2, view);
  EXPECT_EQ(view.Log.size(), 8);
  EXPECT_TRUE(view.Snapshots.isEmpty());
}

TEST_F(Deviation, ArmingResetsTheFlagsWithoutLines) {
  Arm("10", 0);
  Sample(2, 50);
  ASSERT_TRUE(monitor.FOutOfBand[2]);
  // Slot 2 still holds 50, which now becomes its base. The flag is cleared without a return line,
  // so the log keeps its single entry.
  Arm("10", 50);
  EXPECT_FALSE(monitor.FOutOfBand[2]);
  EXPECT_EQ(monitor.FBaseValue[2], 50);
  EXPECT_EQ(view.Log.size(), 1);
}

TEST_F(Deviation, TextThatIsNoIntegerChangesNothing) {
  Arm("300", 1000);
  Sample(1, 5000);
  // Covers empty text, letters, trailing characters, a number beyond 32 bits, a fraction and a
  // full-width digit.
  for (const char* bad : {"", "abc", "12x", "99999999999", "1.5", "５"}) {
    // If the base were copied before the text is checked, FBaseValue[0] would become 7 instead of
    // staying 1000.
    cur.fill(7);
    EXPECT_THROW(monitor.Arm(QString::fromUtf8(bad), cur.data()), TAppError) << bad;
    EXPECT_EQ(monitor.FDeviationLimit, 300) << bad;
    EXPECT_EQ(monitor.FBaseValue[0], 1000) << bad;
    EXPECT_TRUE(monitor.FOutOfBand[1]) << bad;
  }
  cur.fill(7);
  monitor.Arm(QStringLiteral("$10"), cur.data());
  EXPECT_EQ(monitor.FDeviationLimit, 16) << "hexadecimal as the toolkit reads it";
  monitor.Arm(QStringLiteral("-5"), cur.data());
  EXPECT_EQ(monitor.FDeviationLimit, -5);
}

}  // namespace
