// A stick of known faults moved by a simulated hand, and reports at a
// known timing: the simulated backend's stick for the stick bench, and the
// test bed's responders on real drivers draw the same one, so a figure the
// bench gives can be checked against what the stick was made with.
// Positions are the stick's own: x right and y up, 1 at the gate; values
// are the device's, Y reading low when the stick is pushed up.
#pragma once

#include <array>
#include <cstdint>

namespace dinput {

struct TStickFaults {
  std::int32_t Min = -32768, Max = 32767;  // both axes' range
  double OffsetX = 0, OffsetY = 0;         // counts off the range's centre at rest
  double Noise = 0;                        // counts: each value within +-Noise
  double DriftX = 0, DriftY = 0;           // counts a second
  // The device's own inner dead zone: a push less than this share of the
  // half range is reported as the rest.
  double InnerDeadZone = 0;
  // Where a stick let go comes back: this many counts off its rest, on the
  // side it came from.
  double ReturnSpread = 0;
  // How far each direction reaches, as a share of the half range: left,
  // right, up, down. Below 1 the direction stops short of its range.
  std::array<double, 4> Reach{1, 1, 1, 1};
  // A flat spot on the gate: its radius there, over FlatWidthDeg about
  // FlatDeg (counter-clockwise from right); FlatDeg < 0: none.
  double FlatDeg = -1, FlatWidthDeg = 20, FlatRadius = 1;
  // A square gate in place of a round one.
  bool SquareGate = false;
  // Values come in steps of this many counts (a stick of fewer bits than
  // its range), counted from Min.
  std::int32_t Quantum = 1;
};

// A trigger or pedal of known faults on one axis: its rest, the share of
// the range a light press does not leave it, and how far it reaches.
struct TTriggerFaults {
  std::int32_t Min = 0, Max = 255;
  std::int32_t Rest = 0;  // the value it rests at
  double DeadZone = 0;    // share of the range reported as the rest
  double Reach = 1;       // share of the range the full press reaches
  double Noise = 0;
};

// What the hand does, as the stick test's steps ask.
enum class EHand {
  Rest,    // nothing: the stick at rest
  LetGo,   // pushed to each of eight directions in turn and let go
  Circle,  // around the gate, a turn every kTurnSeconds
  Push,    // slowly out from the centre to the gate in four directions
  // Every step in turn, as the guided test asks: at rest for kRestSeconds,
  // let go from the eight directions, four turns, the four pushes; then
  // the same again.
  EveryStep,
};

struct THandTimes {
  static constexpr double kLetGoSeconds = 1.2;  // per direction: out, held, let go, rests
  static constexpr double kTurnSeconds = 1.5;
  static constexpr double kPushSeconds = 2.5;  // centre to gate
  static constexpr double kPushCycle = 3.0;    // ... then back, per direction
  static constexpr double kRestSeconds = 3.5;  // EveryStep's rest
  static constexpr double kEveryStep =
      kRestSeconds + 8 * kLetGoSeconds + 4 * kTurnSeconds + 4 * kPushCycle;
};

// The reports' timing: every PeriodUs, each stamp within +-JitterUs of
// its place; every GapEvery-th report is followed by GapPeriods missing.
struct TReportTiming {
  double PeriodUs = 4000;
  double JitterUs = 0;
  int GapEvery = 0;
  int GapPeriods = 0;
};

// The stick of known faults the tests, the VM's responders and the README's
// pictures use: 600 counts right of centre and 400 up, noise of +-30, a
// drift of 50 counts a second to the right, returns 1500 counts short on
// the side they came from, a 6% dead zone of its own, the right reaching
// 92% of its range, a flat spot up-right (0.85 over 20 degrees), values in
// steps of 4.
TStickFaults KnownStickFaults();

// The stick's values `seconds` into the hand's motion, report `n` (the
// noise's seed); `sinceStart`: seconds since the stick first reported (its
// drift).
std::array<std::int32_t, 2> StickAt(const TStickFaults& faults, EHand hand, double seconds,
                                    double sinceStart, std::uint64_t n);
// The trigger's value: pressed slowly over kPushSeconds and let go, every
// kPushCycle, unless the hand rests.
std::int32_t TriggerAt(const TTriggerFaults& faults, EHand hand, double seconds, std::uint64_t n);
// Report n's stamp in microseconds after report 0's.
std::int64_t ReportAt(const TReportTiming& timing, std::uint64_t n);

}  // namespace dinput
