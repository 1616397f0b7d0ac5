// The input manager against the simulated backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "input/DxInputManager.h"
#include "platform/dinput/sim/sim_backend.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

using dinput::EDeviceCall;
using dinput::ESystemCall;

namespace {

// Drives TdxInputManager through a simulated DirectInput backend and checks what reads return,
// which calls reach the devices and whether what was created is released. Controllers are normally
// added to sim before InitDevices, which enumerates them; SetActiveMask then has to switch the
// joystick group on, or GetJoyState refuses. Ready runs that sequence. The backend list, journal,
// notice sink and JoyGuidCount live outside the manager, so the fixture clears the backends around
// each test and compares the live objects with the count taken in SetUp.
class InputManager : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    dinput::RegisterBackend(sim);
    baseline = dinput::LiveObjects();
  }
  void TearDown() override {
    // The journal points at a vector local to the test body, which is gone by now, so it is
    // detached before ClearBackends runs.
    dinput::SetJournal(nullptr);
    dinput::ClearBackends();
    EXPECT_EQ(dinput::LiveObjects(), baseline) << "objects left alive after the test";
  }
  // The format has to be set before InitDevices, which hands it to the devices. EXPECT is used
  // because ASSERT returns without a value and would not compile in a function that returns one.
  std::unique_ptr<TdxInputManager> Ready() {
    auto m = std::make_unique<TdxInputManager>(1);
    m->FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(m->InitDevices(), DI_OK);
    m->SetActiveMask(TdxInputManager::kActiveJoysticks);
    return m;
  }
  std::shared_ptr<dinput::TSimBackend> sim;
  int baseline = 0;
};

TEST_F(InputManager, NoControllerInitialisesAndRefusesReads) {
  auto m = Ready();
  // Finding no controller is not an error: InitDevices still gave DI_OK inside Ready.
  EXPECT_EQ(JoyGuidCount, 0);
  DIJOYSTATE2 s{};
  EXPECT_EQ(m->GetJoyState(0, s), E_FAIL);
}

TEST_F(InputManager, ReadsTheControllerWithTheWholeRecord) {
  auto c = sim->Add("Stick", 0x0A1B, 0x00C3);
  c->State.lX = 1234;
  c->State.rglSlider[1] = 65535;
  c->State.rgbButtons[20] = 0x80;
  auto m = Ready();
  ASSERT_EQ(JoyGuidCount, 1);
  DIJOYSTATE2 s{};
  EXPECT_EQ(m->GetJoyState(0, s), DI_OK);
  EXPECT_EQ(s.lX, 1234);
  EXPECT_EQ(s.rglSlider[1], 65535);
  EXPECT_EQ(s.rgbButtons[20], 0x80);
  EXPECT_EQ(c->Reads, 1) << "one read in the normal case";
}

TEST_F(InputManager, OutOfRangeIndexOrInactiveGroupLeavesTheRecordUntouched) {
  auto c = sim->Add("Stick", 1, 2);
  auto m = std::make_unique<TdxInputManager>(1);
  m->FJoyFormat = c_dfDIJoystick2;
  ASSERT_EQ(m->InitDevices(), DI_OK);
  DIJOYSTATE2 s;
  // A pattern rather than zeros, so that a refused read which merely clears the record is caught
  // too.
  std::memset(&s, 0xAB, sizeof(s));
  EXPECT_EQ(m->GetJoyState(0, s), E_FAIL) << "before SetActiveMask(4)";
  m->SetActiveMask(TdxInputManager::kActiveJoysticks);
  EXPECT_EQ(m->GetJoyState(1, s), E_FAIL) << "index equal to the count";
  EXPECT_EQ(m->GetJoyState(-1, s), E_FAIL);
  for (std::size_t i = 0; i < sizeof(s); ++i)
    ASSERT_EQ(reinterpret_cast<unsigned char*>(&s)[i], 0xAB) << "byte " << i << " was written";
  EXPECT_EQ(c->Reads, 0);
}

TEST_F(InputManager, TheConstructorsFormatMakesEveryReadRefused) {
  sim->Add("Stick", 1, 2);
  TdxInputManager m(1);  // FJoyFormat left at c_dfDIJoystick (80 bytes)
  ASSERT_EQ(m.InitDevices(), DI_OK);
  m.SetActiveMask(TdxInputManager::kActiveJoysticks);
  DIJOYSTATE2 s{};
  // The device was given the 80-byte format but the read passes the larger DIJOYSTATE2.
  // DirectInput refuses a size that differs from the format's, though InitDevices itself
  // succeeded.
  EXPECT_EQ(m.GetJoyState(0, s), DIERR_INVALIDPARAM);
}

TEST_F(InputManager, UnplugGivesOneAcquirePerCallAndReplugResumes) {
  auto c = sim->Add("Stick", 1, 2);
  auto m = Ready();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m->GetJoyState(0, s), DI_OK);
  c->Unplug();
  // SetActiveMask has already acquired the device, so the checks below count from here and not
  // from zero.
  const int acquiresBefore = c->Acquires;
  // Windows: the read reports the loss, Acquire says unplugged, the retry
  // finds the device not acquired.
  EXPECT_EQ(m->GetJoyState(0, s), DIERR_NOTACQUIRED);
  EXPECT_EQ(c->Acquires, acquiresBefore + 1);
  EXPECT_EQ(m->GetJoyState(0, s), DIERR_NOTACQUIRED);
  EXPECT_EQ(c->Acquires, acquiresBefore + 2);
  c->Replug();
  c->State.lY = 77;
  // This one call does it all: the read fails, Acquire succeeds and the retry reads. Hence one
  // more acquire and DI_OK at once.
  EXPECT_EQ(m->GetJoyState(0, s), DI_OK);
  EXPECT_EQ(s.lY, 77);
  EXPECT_EQ(c->Acquires, acquiresBefore + 3);
  EXPECT_EQ(m->GetJoyState(0, s), DI_OK);
  EXPECT_EQ(c->Acquires, acquiresBefore + 3) << "no acquire once reads succeed";
}

TEST_F(InputManager, AControllerTakenByAnotherProgramComesBackByItself) {
  auto c = sim->Add("Stick", 1, 2);
  auto m = Ready();
  DIJOYSTATE2 s{};
  c->HeldElsewhere = true;
  // Acquire is refused while another program holds the device, so the retry finds it not acquired,
  // just as after an unplug.
  EXPECT_EQ(m->GetJoyState(0, s), DIERR_NOTACQUIRED);
  c->HeldElsewhere = false;
  EXPECT_EQ(m->GetJoyState(0, s), DI_OK);
}

TEST_F(InputManager, FirstDeviceFailingLeavesItsSlotEmptyAndTheSecondReads) {
  auto a = sim->Add("First", 1, 2);
  auto b = sim->Add("Second", 3, 4);
  a->Fail(EDeviceCall::CreateDevice, E_OUTOFMEMORY);
  b->State.lZ = 555;
  auto m = Ready();
  // The count stays 2 and the failed slot stays null. Were the second device moved down, index 1
  // would no longer read it.
  EXPECT_EQ(JoyGuidCount, 2);
  EXPECT_EQ(m->Joystick(0), nullptr);
  DIJOYSTATE2 s{};
  EXPECT_EQ(m->GetJoyState(0, s), E_FAIL);
  EXPECT_EQ(m->GetJoyState(1, s), DI_OK);
  EXPECT_EQ(s.lZ, 555);
}

TEST_F(InputManager, LastDeviceFailingIsReported) {
  sim->Add("First", 1, 2);
  auto b = sim->Add("Second", 3, 4);
  b->Fail(EDeviceCall::CreateDevice, E_OUTOFMEMORY);
  TdxInputManager m(1);
  m.FJoyFormat = c_dfDIJoystick2;
  // The same failure on the first controller goes unreported in the test above: the result of the
  // last one created is what counts.
  EXPECT_EQ(m.InitDevices(), E_OUTOFMEMORY);
}

TEST_F(InputManager, OnlyTheLastControllersCooperativeLevelIsReported) {
  auto a = sim->Add("First", 1, 2);
  auto b = sim->Add("Second", 3, 4);
  a->Fail(EDeviceCall::SetCooperativeLevel, DIERR_INVALIDPARAM);
  {
    // The block destroys this manager before the second one opens the same controllers.
    TdxInputManager m(1);
    m.FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(m.InitDevices(), DI_OK);
  }
  a->Heal(EDeviceCall::SetCooperativeLevel);
  b->Fail(EDeviceCall::SetCooperativeLevel, DIERR_INVALIDPARAM);
  TdxInputManager m(1);
  m.FJoyFormat = c_dfDIJoystick2;
  EXPECT_EQ(m.InitDevices(), DIERR_INVALIDPARAM);
}

// Each stop returns the failing call's code and keeps what was created; the
// destructor then releases exactly that.
struct StopCase {
  // system says which of the two call fields is used; the other is left at its default and
  // ignored.
  const char* name;
  bool system;
  ESystemCall systemCall;
  EDeviceCall deviceCall;
  int liveAfterStop;  // DirectInput, keyboard, mouse, controllers created
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class InitDevicesStops : public InputManager, public ::testing::WithParamInterface<StopCase> {};

TEST_P(InitDevicesStops, ReturnsTheFailingCodeAndReleasesWhatWasCreated) {
  const StopCase& p = GetParam();
  auto c = sim->Add("Stick", 1, 2);
  // The top bit makes this a failure code, and no other test uses it, so a match means the
  // injected code itself came back.
  const HRESULT code = static_cast<HRESULT>(0x8007FFF0u);
  if (p.system)
    sim->FailSystemCall(p.systemCall, code);
  else
    c->Fail(p.deviceCall, code);
  {
    TdxInputManager m(1);
    m.FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(m.InitDevices(), code);
    // Counted inside the block, while the manager still holds its objects. The check after the
    // block sees what its destructor left.
    EXPECT_EQ(dinput::LiveObjects() - baseline, p.liveAfterStop);
  }
  EXPECT_EQ(dinput::LiveObjects(), baseline);
}

// The last number grows with each object made: 1 is DirectInput alone, 2 adds the keyboard, 3 the
// mouse, 4 the controller. A failed enumeration and a failed controller both stop at 3, and the
// format and level steps create nothing, so they stay at 4.
INSTANTIATE_TEST_SUITE_P(
    Steps, InitDevicesStops,
    ::testing::Values(StopCase{"Create", true, ESystemCall::Create, {}, 0},
                      StopCase{"Keyboard", true, ESystemCall::CreateKeyboard, {}, 1},
                      StopCase{"Mouse", true, ESystemCall::CreateMouse, {}, 2},
                      StopCase{"Enumeration", true, ESystemCall::EnumDevices, {}, 3},
                      StopCase{"Controller", false, {}, EDeviceCall::CreateDevice, 3},
                      StopCase{"KeyboardFormat", true, ESystemCall::KeyboardSetDataFormat, {}, 4},
                      StopCase{"MouseFormat", true, ESystemCall::MouseSetDataFormat, {}, 4},
                      StopCase{"ControllerFormat", false, {}, EDeviceCall::SetDataFormat, 4},
                      StopCase{
                          "KeyboardLevel", true, ESystemCall::KeyboardSetCooperativeLevel, {}, 4},
                      StopCase{"MouseLevel", true, ESystemCall::MouseSetCooperativeLevel, {}, 4},
                      StopCase{"ControllerLevel", false, {}, EDeviceCall::SetCooperativeLevel, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputManager, DestructorUnacquiresAndReleasesControllersThenMouseKeyboardAndDirectInput) {
  sim->Add("A", 1, 2);
  sim->Add("B", 3, 4);
  auto m = Ready();
  std::vector<std::string> journal;
  // Attached after Ready, so the journal holds the destructor's calls and none from the start.
  dinput::SetJournal(&journal);
  m.reset();
  const std::vector<std::string> expected = {
      "Unacquire A",        "Release A",        "Unacquire B",
      "Release B",          "Unacquire Mouse",  "Release Mouse",
      "Unacquire Keyboard", "Release Keyboard", "Release DirectInput"};
  EXPECT_EQ(journal, expected);
}

TEST_F(InputManager, SetActiveMaskAcquiresOnlyTheControllers) {
  auto c = sim->Add("A", 1, 2);
  auto m = std::make_unique<TdxInputManager>(1);
  m->FJoyFormat = c_dfDIJoystick2;
  ASSERT_EQ(m->InitDevices(), DI_OK);
  std::vector<std::string> journal;
  dinput::SetJournal(&journal);
  // The mask comes to 0xFC. The bits for keyboard and mouse are clear, so both are unacquired
  // before the controller is acquired.
  m->SetActiveMask(4 | 0xF8);  // other bits are ignored
  dinput::SetJournal(nullptr);
  EXPECT_EQ(journal,
            (std::vector<std::string>{"Unacquire Keyboard", "Unacquire Mouse", "Acquire A"}));
  EXPECT_TRUE(c->Acquired);
  m->SetActiveMask(0);
  EXPECT_FALSE(c->Acquired);
}

TEST_F(InputManager, ElevenControllersUseTenSlotsAndNeverAnEleventh) {
  std::vector<std::shared_ptr<dinput::TSimController>> all;
  for (int i = 0; i < 11; ++i) all.push_back(sim->Add("C" + std::to_string(i), 1, 2));
  auto m = Ready();
  EXPECT_EQ(JoyGuidCount, 11);
  EXPECT_EQ(JoyGuidBuf[10], all[10]->Instance) << "the GUID list keeps every controller";
  DIJOYSTATE2 s{};
  // Index 9 is the last of the ten slots. Index 10 is below JoyGuidCount and is still refused, so
  // the count alone does not bound a read.
  EXPECT_EQ(m->GetJoyState(9, s), DI_OK);
  EXPECT_EQ(m->GetJoyState(10, s), E_FAIL);
  EXPECT_EQ(m->Joystick(10), nullptr);
  EXPECT_EQ(all[10]->Reads + all[10]->Acquires, 0) << "no device for the eleventh";
}

}  // namespace

// Past the ten slots a controller is not opened, and that is said, once,
// with its name: at the start and when it arrives later.
TEST_F(InputManager, AControllerBeyondTheTenSlotsIsSaidNotPassedOver) {
  std::vector<std::string> said;
  // The sink refers to said, so it is detached below before that vector goes out of scope.
  dinput::SetNoticeSink([&](std::string_view text) { said.emplace_back(text); });
  for (int i = 0; i < 11; ++i)
    sim->Add("Pad " + std::to_string(i), 1, static_cast<std::uint16_t>(i));
  auto m = Ready();
  // Pads 0 to 9 fill the slots, which leaves Pad 10 as the only one to speak of.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("controller \"Pad 10\" is not opened: ten controllers are followed", 0),
            0u)
      << said[0];
  sim->Add("Pad 11", 1, 11);
  m->AddArrivedControllers();
  // The second call meets the same unopened controllers again and must add no line.
  m->AddArrivedControllers();
  dinput::SetNoticeSink(nullptr);
  ASSERT_EQ(said.size(), 2u) << "said once";
  EXPECT_NE(said[1].find("\"Pad 11\""), std::string::npos) << said[1];
}
