/*
 * Turns the figures of a stick or trigger test into a sheet of keyed rows, plus number series for
 * curves. The builders start from an empty sheet and append to it in place, so the order of calls
 * is the order of rows, with the values the axes took at the end. Each reading belongs to a
 * window, a named stretch of time with its sample count, and a figure the test could not support
 * keeps its row but carries a reason. Separate lookups turn axis names a user typed into places in
 * the controller's axis list.
 */
#include "stick/StickSheet.h"

#include <linux/input.h>

#include <cctype>
#include <cmath>

namespace stick {

using figures::EBetter;
using figures::TSheet;

namespace {

// Indexed like DirectionPct, DirectionPassed, Done and Curve: entry k lies at 90 * k degrees. The
// words also go into row keys, so changing one renames rows.
const char* const kDirections[4] = {"right", "up", "left", "down"};
// Entry k lies at 45 + 90 * k degrees, the order of DiagonalPct and DiagonalPassed.
const char* const kDiagonals[4] = {"up-right", "up-left", "down-left", "down-right"};

using figures::TReading;
using figures::TWindow;

// Appends rows to a sheet it holds by reference, so it must not outlive that sheet.
struct TAdder {
  TSheet& Sheet;
  void operator()(const std::string& key, const std::string& label, TReading r, const char* unit,
                  EBetter better, int decimals = 1) const {
    Sheet.Figures.emplace_back(key, label, std::move(r), unit, better, decimals);
  }
};

// A reading over `w` where `why` is "", else not measured for `why`.
TReading Over(const TWindow& w, double v, const std::string& why = "") {
  // With a reason given, `v` is dropped, so callers may pass a figure that was left at its
  // default.
  return why.empty() ? TReading::Of(v, w) : TReading::Not(why);
}

// The name is worded to end a sentence: "no frame came in " + "the rest step, 5.0 s".
std::string StepWindow(const char* step, double seconds) {
  char buf[80];
  std::snprintf(buf, sizeof(buf), "the %s step, %.1f s", step, seconds);
  return buf;
}

// The time is stamped when the sheet is built, not when the test ran.
TSheet Blank(const char* kind, const dinput::TNativeInfo& info,
             const std::vector<std::string>& axes) {
  TSheet s;
  s.Kind = kind;
  s.Taken = figures::TakenNow();
  s.Controller = figures::ControllerOf(info);
  s.Axes = axes;
  return s;
}

// Whether the step was taken is not checked here. A figure that could not be measured still gets
// its row, with the reason, so the rows of a step do not shift; the push curves are the exception.
void AddStep(TSheet& s, const TStickFigures& f, EStep step, const std::vector<std::string>& axes,
             bool drift) {
  const TAdder add{s};
  const std::string ax = axes.size() > 0 ? axes[0] : "X", ay = axes.size() > 1 ? axes[1] : "Y";
  // The step's number is the index into Spans and Taken, so the enum has to keep the order rest,
  // let-go, circle, push that Figures() fills them in.
  const TStepSpan& span = f.Spans[static_cast<std::size_t>(step)];
  switch (step) {
    case EStep::Rest: {
      const TRestFigures& r = f.Rest;
      // Rest counts the samples kept, which include the position held at the prompt; the other
      // steps use the span's count of frames that arrived. An untouched stick that sends no frame
      // can thus still have one sample here.
      const TWindow w{StepWindow("rest", r.Seconds), r.Samples};
      // No samples is tested first, because RestOf returns before it judges movement. A stick that
      // moved makes the mean and the noise meaningless as rest figures, so the same reason goes to
      // all of them.
      std::string why;
      if (r.Samples == 0)
        why = "no frame came in " + w.Name;
      else if (r.Moved)
        why = r.MovedWhy + " in " + w.Name;
      // The duration holds even when the stick moved, so only a lack of samples withholds it.
      add("rest.seconds", "At rest: seconds", Over(w, r.Seconds, r.Samples ? "" : why), "s",
          EBetter::None);
      // Percent is of half the axis range: 300 counts off on a half range of 30000 is 1%. The same
      // offset follows in counts.
      add("rest.offset_x_pct", "Centre offset " + ax, Over(w, r.OffsetXPct, why), "%",
          EBetter::Nearer, 2);
      add("rest.offset_y_pct", "Centre offset " + ay, Over(w, r.OffsetYPct, why), "%",
          EBetter::Nearer, 2);
      add("rest.offset_x", "Centre offset " + ax, Over(w, r.OffsetX, why), "counts",
          EBetter::Nearer);
      add("rest.offset_y", "Centre offset " + ay, Over(w, r.OffsetY, why), "counts",
          EBetter::Nearer);
      add("rest.noise_pp_x", "Noise " + ax + ", peak to peak",
          Over(w, static_cast<double>(r.PeakX), why), "counts", EBetter::Lower, 0);
      add("rest.noise_pp_y", "Noise " + ay + ", peak to peak",
          Over(w, static_cast<double>(r.PeakY), why), "counts", EBetter::Lower, 0);
      add("rest.noise_rms_x", "Noise " + ax + ", RMS", Over(w, r.RmsX, why), "counts",
          EBetter::Lower, 2);
      add("rest.noise_rms_y", "Noise " + ay + ", RMS", Over(w, r.RmsY, why), "counts",
          EBetter::Lower, 2);
      if (drift) {
        // A reason that spoils the whole rest comes before the one about drift. A slope over time
        // needs samples at two different times, unless the stick held one position throughout,
        // which counts as a drift of 0.
        const std::string noDrift = !why.empty() ? why
                                    : !r.HasDrift
                                        ? "fewer than two frames apart in time came in " + w.Name
                                        : std::string();
        char over[48];
        // The length goes into the label alone; the key stays the same however long the rest
        // lasted.
        std::snprintf(over, sizeof(over), " over %.0f s", r.Seconds);
        add("rest.drift_x", "Drift " + ax + over, Over(w, r.DriftX, noDrift), "counts",
            EBetter::Nearer);
        add("rest.drift_y", "Drift " + ay + over, Over(w, r.DriftY, noDrift), "counts",
            EBetter::Nearer);
        add("rest.drift_x_pct", "Drift " + ax + over, Over(w, r.DriftXPct, noDrift), "%",
            EBetter::Nearer, 2);
        add("rest.drift_y_pct", "Drift " + ay + over, Over(w, r.DriftYPct, noDrift), "%",
            EBetter::Nearer, 2);
      }
      break;
    }
    case EStep::LetGo: {
      const TLetGoFigures& l = f.LetGo;
      const TWindow w{StepWindow("let-go", span.Seconds), span.Samples};
      const std::size_t n = l.Returns.size();
      const std::string none = n == 0
                                   ? "no return was seen in " + w.Name +
                                         " (pushed past half its range, let go, and at rest again)"
                                   : std::string();
      // Zero returns is a true count, so this row takes no reason.
      add("letgo.returns", "Let go: returns", TReading::Count(static_cast<std::int64_t>(n), w), "",
          EBetter::None, 0);
      // The spread is the largest distance between two returns. With one return it would come out
      // as 0 and read as a perfect stick.
      add("letgo.spread_pct", "Let go: spread of the returns",
          Over(w, l.SpreadPct, n < 2 ? "fewer than two returns were seen in " + w.Name : ""), "%",
          EBetter::Lower, 2);
      add("letgo.worst_pct", "Let go: farthest return from the centre", Over(w, l.WorstPct, none),
          "%", EBetter::Lower, 2);
      // This takes the farthest single sample of the rests, while the row above uses the mean
      // position of each return, so noise makes this figure the larger.
      add("letgo.deadzone_pct", "Let go: inner dead zone a game needs",
          Over(w, l.DeadZonePct, none), "%", EBetter::Lower, 2);
      // The series is flat, three numbers a return: direction in degrees (a multiple of 45), then
      // X and Y in percent. A return from up-right at 1.2, -0.5 adds 45, 1.2, -0.5, so readers
      // must step by three.
      figures::TSeries returns{"letgo.returns", {}};
      for (const TReturn& r : l.Returns)
        returns.Values.insert(returns.Values.end(), {static_cast<double>(r.FromDeg), r.X, r.Y});
      s.Series.push_back(std::move(returns));
      break;
    }
    case EStep::Circle: {
      const TCircleFigures& c = f.Circle;
      const TWindow w{StepWindow("circle", span.Seconds), span.Samples};
      // Covered counts one-degree sectors whose farthest point is at least half the range. With
      // none, the mean and worst errors were never computed and would show 0.
      const std::string none =
          c.Covered == 0 ? "the stick never went past half its range in " + w.Name : std::string();
      add("circle.turns", "Circle: turns", Over(w, c.Turns), "", EBetter::None);
      add("circle.covered", "Circle: sectors reached (of 360)", TReading::Count(c.Covered, w), "",
          EBetter::Higher, 0);
      add("circle.error_mean_pct", "Circularity error against a circle, mean",
          Over(w, c.MeanErrorPct, none), "%", EBetter::Lower, 2);
      add("circle.error_worst_pct", "Circularity error against a circle, worst",
          Over(w, c.WorstErrorPct, none), "%", EBetter::Lower, 2);
      // The error is relative to the square's radius in that direction. A reach of 100% in sector
      // 45 (centre 45.5 degrees, radius 1.402) is 40.2 / 1.402 = 28.7% off the square, yet 0% off
      // the circle.
      add("circle.square_mean_pct", "Error against a square gate, mean",
          Over(w, c.MeanSquareErrorPct, none), "%", EBetter::None, 2);
      add("circle.square_worst_pct", "Error against a square gate, worst",
          Over(w, c.WorstSquareErrorPct, none), "%", EBetter::None, 2);
      // Must stay in the order of kDiagonals, since one index picks the key, the label and the
      // figure.
      static const char* const kDiagonalKeys[4] = {"ne", "nw", "sw", "se"};
      // Passed means a sample past half the range came within 3 degrees of the diagonal. The reach
      // is the largest boundary value in the six sectors around it.
      for (std::size_t k = 0; k < 4; ++k)
        add(std::string("circle.reach_") + kDiagonalKeys[k] + "_pct",
            std::string("Reach ") + kDiagonals[k],
            Over(w, c.DiagonalPct[k],
                 c.DiagonalPassed[k]
                     ? ""
                     : std::string("the circle did not pass ") + kDiagonals[k] + " in " + w.Name),
            "%", EBetter::None);
      for (std::size_t k = 0; k < 4; ++k) {
        // DirectionPct is the axis's largest value at whatever angle it came, so it can be well
        // above 0 for a direction the circle missed. The passed flag is what tells the two apart.
        const std::string notPassed =
            c.DirectionPassed[k]
                ? ""
                : std::string("the circle did not pass ") + kDirections[k] + " in " + w.Name;
        add(std::string("circle.reach_") + kDirections[k] + "_pct",
            std::string("Reach ") + kDirections[k], Over(w, c.DirectionPct[k], notPassed), "%",
            EBetter::Higher);
        // A reach of 97.5% leaves 2.5%; a reach above 100% is held at 0 instead of going negative.
        add(std::string("circle.outer_deadzone_") + kDirections[k] + "_pct",
            std::string("Outer dead zone ") + kDirections[k] + " (short of the range)",
            Over(w, std::max(0.0, 100 - c.DirectionPct[k]), notPassed), "%", EBetter::Lower);
      }
      // One value a degree, counted from right towards up, in percent of the half range. Sectors
      // not reached stay in the list with their low values, so the index is still the angle.
      s.Series.push_back(
          {"circle.boundary_pct", std::vector<double>(c.Boundary.begin(), c.Boundary.end())});
      break;
    }
    case EStep::Push: {
      const TPushFigures& p = f.Push;
      const TWindow w{StepWindow("push", span.Seconds), span.Samples};
      bool any = false;
      for (std::size_t k = 0; k < 4; ++k) {
        any = any || p.Done[k];
        // Distance from the measured rest, not from the range's centre, of the first sample beyond
        // the rest's noise.
        add(std::string("push.first_away_") + kDirections[k] + "_pct",
            std::string("First value away from the centre, ") + kDirections[k],
            Over(w, p.FirstAwayPct[k],
                 p.Done[k] ? ""
                           : std::string("no slow push to the ") + kDirections[k] +
                                 " edge was seen in " + w.Name),
            "%", EBetter::Lower, 2);
      }
      // The largest first value among the directions done, so a single good push is enough to give
      // it.
      add("push.deadzone_pct", "The device's inner dead zone",
          Over(w, p.DeadZonePct, any ? "" : "no slow push to the edge was seen in " + w.Name), "%",
          EBetter::Lower, 2);
      // A direction not done gets no series at all. A curve has eleven points, at even tenths of
      // the time from the first value away to the edge.
      for (std::size_t k = 0; k < 4; ++k)
        if (p.Done[k])
          s.Series.push_back({std::string("push.curve_") + kDirections[k] + "_pct", p.Curve[k]});
      break;
    }
  }
}

// The values an axis took over `w`, and the grid they lie on.
void AddValuesOf(const TAdder& add, const TValuesSeen& v, const TWindow& w, const std::string& key,
                 const std::string& axis) {
  // A step needs two different values, so the step and resolution rows are withheld below that,
  // while the count of values stands even at 0 or 1.
  const std::string grid = v.Distinct == 0 ? "no frame came in " + w.Name
                           : v.Distinct == 1
                               ? "one value only came in " + w.Name + ": no step between values"
                               : std::string();
  add("values.distinct" + key, "Distinct values" + axis, TReading::Count(v.Distinct, w), "",
      EBetter::Higher, 0);
  add("values.step" + key, "Step between values" + axis, Over(w, static_cast<double>(v.Step), grid),
      "counts", EBetter::Lower, 0);
  add("values.bits" + key, "Resolution" + axis, Over(w, v.Bits, grid), "bits", EBetter::Higher);
}

// The values gather over all steps since the ranges were set, and beginning or skipping a step
// does not clear them. On a one-step sheet these rows therefore still cover earlier steps.
void AddValues(TSheet& s, const TStickFigures& f, const std::vector<std::string>& axes) {
  const TAdder add{s};
  const TWindow w{"the test's frames", f.ValueSamples};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string a = i < axes.size() ? axes[i] : (i ? "Y" : "X");
    AddValuesOf(add, f.Values[i], w, i ? "_y" : "_x", " " + a);
  }
}

}  // namespace

TSheet StickSheet(const TStickFigures& f, const dinput::TNativeInfo& info,
                  const std::vector<std::string>& axes, bool drift) {
  TSheet s = Blank("stick", info, axes);
  // Rows follow this fixed order, whatever order the steps were done in.
  for (EStep step : {EStep::Rest, EStep::LetGo, EStep::Circle, EStep::Push})
    if (f.Taken[static_cast<std::size_t>(step)]) AddStep(s, f, step, axes, drift);
  AddValues(s, f, axes);
  return s;
}

// The caller picks the step, and Taken is not consulted: a step not taken would still get its
// rows.
TSheet StepSheet(const TStickFigures& f, EStep step, const dinput::TNativeInfo& info,
                 const std::vector<std::string>& axes, bool drift) {
  TSheet s = Blank("stick", info, axes);
  AddStep(s, f, step, axes, drift);
  AddValues(s, f, axes);
  return s;
}

TSheet TriggerSheet(const TTriggerFigures& f, const dinput::TNativeInfo& info,
                    const std::string& axis) {
  TSheet s = Blank("trigger", info, {axis});
  const TAdder add{s};
  char name[64];
  std::snprintf(name, sizeof(name), "the trigger's %.1f s", f.Seconds);
  const TWindow w{name, f.Samples};
  // Half is of the travel seen, not of the range. With a range of 0 to 255, rest at 0 and a high
  // of 250, a press counts from 125 and the far dead zone is 5 / 255 = 1.96%. Without a press that
  // figure would only describe an unpressed trigger.
  const std::string noPress =
      f.Presses == 0 ? "no press past half its travel was seen in " + w.Name : std::string();
  // A press already under way at the first sample is counted but has no first value away, so there
  // can be presses and still no dead zone at rest.
  const std::string noStart = !noPress.empty() ? noPress
                              : !f.RestDeadZoneSeen
                                  ? "no press was seen from its start at rest in " + w.Name
                                  : std::string();
  add("trigger.samples", "Samples", TReading::Count(f.Samples, w), "", EBetter::None, 0);
  add("trigger.presses", "Presses", TReading::Count(f.Presses, w), "", EBetter::None, 0);
  add("trigger.rest", "Rest value", Over(w, f.Rest), "", EBetter::None, 0);
  add("trigger.low", "Lowest value", Over(w, f.Low), "", EBetter::None, 0);
  add("trigger.high", "Highest value", Over(w, f.High), "", EBetter::None, 0);
  add("trigger.travel_pct", "Travel reached", Over(w, f.TravelPct), "%", EBetter::Higher, 2);
  add("trigger.rest_deadzone_pct", "Dead zone at rest (first value away)",
      Over(w, f.RestDeadZonePct, noStart), "%", EBetter::Lower, 2);
  add("trigger.far_deadzone_pct", "Dead zone at the far end (short of the range)",
      Over(w, f.FarDeadZonePct, noPress), "%", EBetter::Lower, 2);
  // With one axis the key suffix is empty: "values.step", where a stick has "values.step_x".
  AddValuesOf(add, f.Values, w, "", "");
  return s;
}

int AxisNamed(const dinput::TNativeInfo& info, const std::string& name) {
  std::string want;
  // The cast matters: toupper on a negative char is undefined behaviour.
  for (char c : name)
    want.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  // rfind from position 0 can match only at the start, so this is a prefix test. "rx" has become
  // "RX" and now becomes "ABS_RX"; "abs_rx" is left as "ABS_RX".
  if (want.rfind("ABS_", 0) != 0) want = "ABS_" + want;
  for (std::size_t i = 0; i < info.Axes.size(); ++i)
    if (info.Axes[i].Name == want) return static_cast<int>(i);
  return -1;
}

// On false, x and y are not to be used: after a failed name lookup one of them may still hold a
// valid place.
bool StickAxes(const dinput::TNativeInfo& info, const std::string& words, int& x, int& y,
               std::string& why) {
  x = y = -1;
  if (words.empty()) {
    for (std::size_t i = 0; i < info.Axes.size(); ++i) {
      if (info.Axes[i].Code == ABS_X) x = static_cast<int>(i);
      if (info.Axes[i].Code == ABS_Y) y = static_cast<int>(i);
    }
    // The pair is replaced as a whole. With ABS_X at place 3 and no ABS_Y, the result is 0 and 1,
    // not 3 and a guess.
    if (x < 0 || y < 0) {
      x = info.Axes.size() >= 2 ? 0 : -1;
      y = info.Axes.size() >= 2 ? 1 : -1;
    }
    // Past the fallback x and y are both set or both -1, so testing x covers both.
    if (x < 0) why = "the controller has fewer than two absolute axes";
    return x >= 0;
  }
  // Splits at the first comma and trims nothing: "rx,ry" gives "rx" and "ry", but "rx, ry" looks
  // for a name with a space in it.
  const std::size_t comma = words.find(',');
  if (comma == std::string::npos) {
    why = "--axes takes two axes: X,Y (as --info names them, ABS_RX,ABS_RY or rx,ry)";
    return false;
  }
  x = AxisNamed(info, words.substr(0, comma));
  y = AxisNamed(info, words.substr(comma + 1));
  // Naming one axis twice is refused too, as a stick needs two different ones.
  if (x < 0 || y < 0 || x == y) {
    why = "the controller has no axes " + words + " (--info lists its axes)";
    return false;
  }
  return true;
}

}  // namespace stick
