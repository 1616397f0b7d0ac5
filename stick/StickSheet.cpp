#include "stick/StickSheet.h"

#include <linux/input.h>

#include <cctype>
#include <cmath>

namespace stick {

using figures::EBetter;
using figures::TSheet;

namespace {

const char* const kDirections[4] = {"right", "up", "left", "down"};
const char* const kDiagonals[4] = {"up-right", "up-left", "down-left", "down-right"};

struct TAdder {
  TSheet& Sheet;
  void operator()(const std::string& key, const std::string& label, double v, const char* unit,
                  EBetter better, int decimals = 1) const {
    Sheet.Figures.push_back({key, label, v, unit, better, decimals});
  }
};

TSheet Blank(const char* kind, const dinput::TNativeInfo& info,
             const std::vector<std::string>& axes) {
  TSheet s;
  s.Kind = kind;
  s.Taken = figures::TakenNow();
  s.Controller = figures::ControllerOf(info);
  s.Axes = axes;
  return s;
}

void AddStep(TSheet& s, const TStickFigures& f, EStep step, const std::vector<std::string>& axes,
             bool drift) {
  const TAdder add{s};
  const std::string ax = axes.size() > 0 ? axes[0] : "X", ay = axes.size() > 1 ? axes[1] : "Y";
  switch (step) {
    case EStep::Rest: {
      const TRestFigures& r = f.Rest;
      add("rest.seconds", "At rest: seconds", r.Seconds, "s", EBetter::None);
      add("rest.offset_x_pct", "Centre offset " + ax, r.OffsetXPct, "%", EBetter::Nearer, 2);
      add("rest.offset_y_pct", "Centre offset " + ay, r.OffsetYPct, "%", EBetter::Nearer, 2);
      add("rest.offset_x", "Centre offset " + ax, r.OffsetX, "counts", EBetter::Nearer);
      add("rest.offset_y", "Centre offset " + ay, r.OffsetY, "counts", EBetter::Nearer);
      add("rest.noise_pp_x", "Noise " + ax + ", peak to peak", static_cast<double>(r.PeakX),
          "counts", EBetter::Lower, 0);
      add("rest.noise_pp_y", "Noise " + ay + ", peak to peak", static_cast<double>(r.PeakY),
          "counts", EBetter::Lower, 0);
      add("rest.noise_rms_x", "Noise " + ax + ", RMS", r.RmsX, "counts", EBetter::Lower, 2);
      add("rest.noise_rms_y", "Noise " + ay + ", RMS", r.RmsY, "counts", EBetter::Lower, 2);
      if (drift) {
        char over[48];
        std::snprintf(over, sizeof(over), " over %.0f s", r.Seconds);
        add("rest.drift_x", "Drift " + ax + over, r.DriftX, "counts", EBetter::Nearer);
        add("rest.drift_y", "Drift " + ay + over, r.DriftY, "counts", EBetter::Nearer);
        add("rest.drift_x_pct", "Drift " + ax + over, r.DriftXPct, "%", EBetter::Nearer, 2);
        add("rest.drift_y_pct", "Drift " + ay + over, r.DriftYPct, "%", EBetter::Nearer, 2);
      }
      break;
    }
    case EStep::LetGo: {
      const TLetGoFigures& l = f.LetGo;
      add("letgo.returns", "Let go: returns", static_cast<double>(l.Returns.size()), "",
          EBetter::None, 0);
      add("letgo.spread_pct", "Let go: spread of the returns", l.SpreadPct, "%", EBetter::Lower, 2);
      add("letgo.worst_pct", "Let go: farthest return from the centre", l.WorstPct, "%",
          EBetter::Lower, 2);
      add("letgo.deadzone_pct", "Let go: inner dead zone a game needs", l.DeadZonePct, "%",
          EBetter::Lower, 2);
      figures::TSeries returns{"letgo.returns", {}};
      for (const TReturn& r : l.Returns)
        returns.Values.insert(returns.Values.end(), {static_cast<double>(r.FromDeg), r.X, r.Y});
      s.Series.push_back(std::move(returns));
      break;
    }
    case EStep::Circle: {
      const TCircleFigures& c = f.Circle;
      add("circle.turns", "Circle: turns", c.Turns, "", EBetter::None);
      add("circle.covered", "Circle: sectors reached (of 360)", c.Covered, "", EBetter::Higher, 0);
      add("circle.error_mean_pct", "Circularity error against a circle, mean", c.MeanErrorPct, "%",
          EBetter::Lower, 2);
      add("circle.error_worst_pct", "Circularity error against a circle, worst", c.WorstErrorPct,
          "%", EBetter::Lower, 2);
      add("circle.square_mean_pct", "Error against a square gate, mean", c.MeanSquareErrorPct, "%",
          EBetter::None, 2);
      add("circle.square_worst_pct", "Error against a square gate, worst", c.WorstSquareErrorPct,
          "%", EBetter::None, 2);
      static const char* const kDiagonalKeys[4] = {"ne", "nw", "sw", "se"};
      for (std::size_t k = 0; k < 4; ++k)
        add(std::string("circle.reach_") + kDiagonalKeys[k] + "_pct",
            std::string("Reach ") + kDiagonals[k], c.DiagonalPct[k], "%", EBetter::None);
      for (std::size_t k = 0; k < 4; ++k) {
        add(std::string("circle.reach_") + kDirections[k] + "_pct",
            std::string("Reach ") + kDirections[k], c.DirectionPct[k], "%", EBetter::Higher);
        add(std::string("circle.outer_deadzone_") + kDirections[k] + "_pct",
            std::string("Outer dead zone ") + kDirections[k] + " (short of the range)",
            std::max(0.0, 100 - c.DirectionPct[k]), "%", EBetter::Lower);
      }
      s.Series.push_back(
          {"circle.boundary_pct", std::vector<double>(c.Boundary.begin(), c.Boundary.end())});
      break;
    }
    case EStep::Push: {
      const TPushFigures& p = f.Push;
      for (std::size_t k = 0; k < 4; ++k)
        add(std::string("push.first_away_") + kDirections[k] + "_pct",
            std::string("First value away from the centre, ") + kDirections[k],
            p.Done[k] ? p.FirstAwayPct[k] : NAN, "%", EBetter::Lower, 2);
      add("push.deadzone_pct", "The device's inner dead zone", p.DeadZonePct, "%", EBetter::Lower,
          2);
      for (std::size_t k = 0; k < 4; ++k)
        if (p.Done[k])
          s.Series.push_back({std::string("push.curve_") + kDirections[k] + "_pct", p.Curve[k]});
      break;
    }
  }
}

void AddValues(TSheet& s, const std::array<TValuesSeen, 2>& v,
               const std::vector<std::string>& axes) {
  const TAdder add{s};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string a = i < axes.size() ? axes[i] : (i ? "Y" : "X");
    const std::string k = i ? "y" : "x";
    add("values.distinct_" + k, "Distinct values " + a, v[i].Distinct, "", EBetter::Higher, 0);
    add("values.step_" + k, "Step between values " + a, static_cast<double>(v[i].Step), "counts",
        EBetter::Lower, 0);
    add("values.bits_" + k, "Resolution " + a, v[i].Bits, "bits", EBetter::Higher);
  }
}

}  // namespace

TSheet StickSheet(const TStickFigures& f, const dinput::TNativeInfo& info,
                  const std::vector<std::string>& axes, bool drift) {
  TSheet s = Blank("stick", info, axes);
  for (EStep step : {EStep::Rest, EStep::LetGo, EStep::Circle, EStep::Push})
    if (f.Taken[static_cast<std::size_t>(step)]) AddStep(s, f, step, axes, drift);
  AddValues(s, f.Values, axes);
  return s;
}

TSheet StepSheet(const TStickFigures& f, EStep step, const dinput::TNativeInfo& info,
                 const std::vector<std::string>& axes, bool drift) {
  TSheet s = Blank("stick", info, axes);
  AddStep(s, f, step, axes, drift);
  AddValues(s, f.Values, axes);
  return s;
}

TSheet TriggerSheet(const TTriggerFigures& f, const dinput::TNativeInfo& info,
                    const std::string& axis) {
  TSheet s = Blank("trigger", info, {axis});
  const TAdder add{s};
  add("trigger.samples", "Samples", f.Samples, "", EBetter::None, 0);
  add("trigger.presses", "Presses", f.Presses, "", EBetter::None, 0);
  add("trigger.rest", "Rest value", f.Rest, "", EBetter::None, 0);
  add("trigger.low", "Lowest value", f.Low, "", EBetter::None, 0);
  add("trigger.high", "Highest value", f.High, "", EBetter::None, 0);
  add("trigger.travel_pct", "Travel reached", f.TravelPct, "%", EBetter::Higher, 2);
  add("trigger.rest_deadzone_pct", "Dead zone at rest (first value away)", f.RestDeadZonePct, "%",
      EBetter::Lower, 2);
  add("trigger.far_deadzone_pct", "Dead zone at the far end (short of the range)", f.FarDeadZonePct,
      "%", EBetter::Lower, 2);
  add("values.distinct", "Distinct values", f.Values.Distinct, "", EBetter::Higher, 0);
  add("values.step", "Step between values", static_cast<double>(f.Values.Step), "counts",
      EBetter::Lower, 0);
  add("values.bits", "Resolution", f.Values.Bits, "bits", EBetter::Higher);
  return s;
}

int AxisNamed(const dinput::TNativeInfo& info, const std::string& name) {
  std::string want;
  for (char c : name)
    want.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (want.rfind("ABS_", 0) != 0) want = "ABS_" + want;
  for (std::size_t i = 0; i < info.Axes.size(); ++i)
    if (info.Axes[i].Name == want) return static_cast<int>(i);
  return -1;
}

bool StickAxes(const dinput::TNativeInfo& info, const std::string& words, int& x, int& y,
               std::string& why) {
  x = y = -1;
  if (words.empty()) {
    for (std::size_t i = 0; i < info.Axes.size(); ++i) {
      if (info.Axes[i].Code == ABS_X) x = static_cast<int>(i);
      if (info.Axes[i].Code == ABS_Y) y = static_cast<int>(i);
    }
    if (x < 0 || y < 0) {
      x = info.Axes.size() >= 2 ? 0 : -1;
      y = info.Axes.size() >= 2 ? 1 : -1;
    }
    if (x < 0) why = "the controller has fewer than two absolute axes";
    return x >= 0;
  }
  const std::size_t comma = words.find(',');
  if (comma == std::string::npos) {
    why = "--axes takes two axes: X,Y (as --info names them, ABS_RX,ABS_RY or rx,ry)";
    return false;
  }
  x = AxisNamed(info, words.substr(0, comma));
  y = AxisNamed(info, words.substr(comma + 1));
  if (x < 0 || y < 0 || x == y) {
    why = "the controller has no axes " + words + " (--info lists its axes)";
    return false;
  }
  return true;
}

}  // namespace stick
