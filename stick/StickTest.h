// The stick bench's measurement: two axes taken as a stick through the
// steps of the guided test, and one axis as a trigger or pedal, each from
// the device's frames (the values and the kernel's stamps), nothing
// smoothed. Positions are shares of the half range about the range's
// centre, x right and y up (a stick pushed up reads low on Y); angles are
// counter-clockwise from right.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "measure/Coverage.h"
#include "platform/dinput/frame_ring.h"

namespace stick {

enum class EStep { Rest, LetGo, Circle, Push };
// "rest", "letgo", "circle", "push"; false for another word.
bool StepByName(const std::string& name, EStep& out);
const char* StepName(EStep step);
// What the user is asked to do in each step, said plainly.
const char* StepPrompt(EStep step);

struct TRange {
  std::int32_t Min = 0, Max = 0;
  double Centre() const { return (static_cast<double>(Min) + Max) / 2; }
  double Half() const { return (static_cast<double>(Max) - Min) / 2; }
};

// A stick at rest moves less than this, peak to peak, a share of its half
// range: past it, the stick was touched (or the controller moved).
constexpr double kRestMovesPct = 10;

struct TRestFigures {
  int Samples = 0;
  double Seconds = 0;
  // It moved more than kRestMovesPct on either axis: no rest was taken;
  // what moved, by how much, against which threshold.
  bool Moved = false;
  std::string MovedWhy;
  // The centre's offset: the resting position's mean off the range's centre.
  double OffsetX = 0, OffsetY = 0;        // counts
  double OffsetXPct = 0, OffsetYPct = 0;  // % of the half range
  std::int64_t PeakX = 0, PeakY = 0;      // noise, peak to peak, counts
  double RmsX = 0, RmsY = 0;              // noise about the mean, counts
  // The resting position's drift over the step (its least-squares line).
  double DriftX = 0, DriftY = 0;  // counts over Seconds
  double DriftXPct = 0, DriftYPct = 0;
  bool HasDrift = false;  // two samples apart in time, at least
};

struct TReturn {
  int FromDeg = 0;      // the direction it was let go from
  double X = 0, Y = 0;  // where it came back to, % of the half range
};
struct TLetGoFigures {
  std::vector<TReturn> Returns;
  double SpreadPct = 0;    // the widest distance between two returns
  double WorstPct = 0;     // the return farthest from the centre
  double DeadZonePct = 0;  // the inner dead zone that hides every return and its noise
};

struct TCircleFigures {
  double Turns = 0;
  int Covered = 0;  // of the 360 one-degree sectors, past half the range
  // The boundary's radius in each sector, % of the half range (0: none).
  std::array<double, 360> Boundary{};
  double MeanErrorPct = 0, WorstErrorPct = 0;              // against the range's circle
  double MeanSquareErrorPct = 0, WorstSquareErrorPct = 0;  // against its square
  // Each diagonal's reach (45, 135, 225, 315 degrees), % of the circle: a
  // square gate reaches about 141.
  std::array<double, 4> DiagonalPct{};
  // How far each direction reaches, % of the half range: right, up, left,
  // down. Short of 100 is an outer dead zone of that much.
  std::array<double, 4> DirectionPct{};
  // Whether the stick passed each diagonal, and each direction, beyond
  // half its range (within three degrees): a reach not passed is not
  // measured.
  std::array<bool, 4> DiagonalPassed{}, DirectionPassed{};
};

struct TPushFigures {
  // Right, up, left, down: pushed this step.
  std::array<bool, 4> Done{};
  // The first value reported away from the centre, % of the half range:
  // the device's own inner dead zone in that direction.
  std::array<double, 4> FirstAwayPct{};
  double DeadZonePct = 0;  // the widest of them
  // From the centre to the edge: the position at each tenth of the push's
  // time, % of the half range (11 points).
  std::array<std::vector<double>, 4> Curve;
};

// What a step was measured over: the frames after its prompt, and the
// time from its prompt to its end.
struct TStepSpan {
  std::int64_t Samples = 0;
  double Seconds = 0;
};

// The whole test's figures; a step not taken has no samples (Taken false).
struct TStickFigures {
  std::array<bool, 4> Taken{};  // by EStep
  std::array<TStepSpan, 4> Spans{};
  std::int64_t ValueSamples = 0;  // the frames of every step taken
  TRestFigures Rest;
  TLetGoFigures LetGo;
  TCircleFigures Circle;
  TPushFigures Push;
  std::array<TValuesSeen, 2> Values;
};

// One step at a time, fed the stick's positions as they were reported.
class TStickTest {
 public:
  void SetRanges(const TRange& x, const TRange& y);
  // The step that the positions from `sinceUs` on belong to (the stamps'
  // clock: a frame stamped before its prompt is none of it); its figures
  // start again. `heldX`/`heldY`: the position the stick holds at the
  // prompt, which a stick left alone keeps without a frame.
  void Begin(EStep step, std::int64_t sinceUs);
  void Begin(EStep step, std::int64_t sinceUs, std::int32_t heldX, std::int32_t heldY);
  // The same, held where the ring's newest frame (axes `x` and `y` of it)
  // says the stick last reported it was; nowhere where it has none.
  void Begin(EStep step, std::int64_t sinceUs, const dinput::TFrameRing& ring, int x, int y);
  void Add(std::int32_t x, std::int32_t y, std::int64_t timeUs);
  // The clock moves on (the stamps' clock): a stick left alone sends
  // nothing, and rests all the same.
  void Settle(std::int64_t nowUs);
  // Whether the current step has what it asks for: the rest its seconds
  // (given to Begin's caller), eight returns, three turns, four pushes.
  bool Enough(double restSeconds) const;
  // The current step is skipped: it is not taken, and has no figures.
  void Skip();
  // Said while a step runs: what is still asked ("5 of 8 returns").
  std::string Progress() const;
  // The rest step so far moved more than a stick at rest does: "" or what
  // moved, by how much, against which threshold.
  std::string RestMoved() const;
  EStep Step() const { return FStep; }
  TStickFigures Figures() const;
  // The newest position, and the newest positions (for the picture).
  std::array<double, 2> Now() const { return FNow; }
  const std::vector<std::array<double, 2>>& Trail() const { return FTrail; }

 private:
  struct TSample {
    std::int32_t X, Y;
    std::int64_t Us;
  };
  // A step's samples, kept whole (a minute of 8 kHz and more), and the
  // clock's last word in it.
  static constexpr std::size_t kMostSamples = 1 << 21;
  struct TStepSamples {
    std::vector<TSample> Samples;
    std::int64_t SinceUs = 0, EndUs = 0;
    std::int64_t Frames = 0;  // the device's frames, beside the held position
  };
  double NormX(std::int32_t v) const { return (v - FX.Centre()) / FX.Half(); }
  double NormY(std::int32_t v) const { return -(v - FY.Centre()) / FY.Half(); }
  TRestFigures RestOf(const TStepSamples& s) const;
  TLetGoFigures LetGoOf(const TStepSamples& s) const;
  TCircleFigures CircleOf(const TStepSamples& s) const;
  TPushFigures PushOf(const TStepSamples& s) const;

  TRange FX, FY;
  EStep FStep = EStep::Rest;
  std::array<bool, 4> FTaken{};
  std::array<TStepSamples, 4> FSteps;
  std::array<double, 2> FNow{};
  std::vector<std::array<double, 2>> FTrail;
  std::size_t FTrailNext = 0;
  std::array<std::map<std::int32_t, int>, 2> FValues;
  std::int64_t FValueSamples = 0;
};

// A trigger or pedal: its rest value, the travel it reached against its
// range, its dead zones at both ends and the values it took.
struct TTriggerFigures {
  int Samples = 0;
  double Seconds = 0;  // from the first frame to the last
  int Presses = 0;
  std::int32_t Rest = 0;  // the value it rested at most
  std::int32_t Low = 0, High = 0;
  double TravelPct = 0;           // the travel reached, % of the range
  double RestDeadZonePct = 0;     // the first value away from the rest, % of the range
  bool RestDeadZoneSeen = false;  // a press was seen from its start at rest
  double FarDeadZonePct = 0;      // how far short of the range's far end it stopped
  TValuesSeen Values;
};

class TTriggerTest {
 public:
  void SetRange(const TRange& range);
  void Add(std::int32_t value, std::int64_t timeUs);
  TTriggerFigures Figures() const;

 private:
  static constexpr std::size_t kMostSamples = 1 << 21;
  TRange FRange;
  std::int64_t FFirstUs = -1, FLastUs = -1;
  std::vector<std::int32_t> FSamples;
  std::map<std::int32_t, int> FValues;
};

}  // namespace stick
