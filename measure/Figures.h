// A sheet of figures as the benches give them (the stick test, a trigger,
// the report rate): each figure with its key, its label and unit, and which
// way is better; saved as JSON in one documented, versioned layout
// (docs/figures-json.md) and compared with an earlier sheet of the same
// controller, figure by figure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/ReportStats.h"
#include "platform/dinput/native.h"

namespace figures {

constexpr const char* kLayout = "tamric-axiscope-figures";
// 2: each figure says what it was measured over, or why it was not.
constexpr int kVersion = 2;

// Which way a change is for the better.
enum class EBetter {
  None,    // neither: a count, a direction's reach both ways
  Lower,   // noise, jitter, a dead zone
  Higher,  // a rate, a resolution
  Nearer,  // nearer to 0: an offset, a drift
};

// What a figure was measured over: the step, the seconds, "since Reset",
// and how many of the device's frames (or the sensors' reports) it came
// from.
struct TWindow {
  std::string Name;  // "the rest step, 3.0 s"
  std::int64_t Samples = 0;
};

// A figure's reading: a value measured over its window, or the reason it
// was not measured. There is no other way to make one: a figure cannot be
// made without saying what it was measured over, and nothing stands in for
// what was not measured (no zero, no value of an earlier run).
class TReading {
 public:
  // A value measured over `window`; a value that is no number, or a window
  // without a frame, is not measured.
  static TReading Of(double value, const TWindow& window);
  static TReading Not(std::string reason);
  // A count over `window`: none counted is a measurement too; and the
  // time the window lasted, by the clock.
  static TReading Count(std::int64_t n, const TWindow& window);
  static TReading Time(double seconds, const TWindow& window);
  // What the device or its driver declares of itself (a range, a count of
  // buttons, an effect it takes): no measurement, but its own word.
  static TReading Declared(double value, const std::string& source);
  // What a file says of an earlier run, as it says it (an earlier layout
  // named no window).
  static TReading Stored(double value, std::string window, std::int64_t samples,
                         bool declared = false);

  bool Measured() const { return FMeasured; }
  // NaN where not measured.
  double Value() const;
  const std::string& Window() const { return FText; }  // "" where not measured
  std::int64_t Samples() const { return FMeasured ? FSamples : 0; }
  bool IsDeclared() const { return FMeasured && FDeclared; }
  const std::string& Reason() const;  // "" where measured

 private:
  TReading() = default;
  bool FMeasured = false, FDeclared = false;
  double FValue = 0;
  std::int64_t FSamples = 0;
  std::string FText;  // the window's name, or the reason
};

struct TFigure {
  TFigure(std::string key, std::string label, TReading reading, std::string unit, EBetter better,
          int decimals = 1);
  std::string Key;    // "rest.offset_x_pct": unique in its sheet
  std::string Label;  // "Centre offset X"
  TReading Reading;
  std::string Unit;  // "%", "counts", "Hz", "us", "" for a count
  EBetter Better = EBetter::None;
  int Decimals = 1;
  bool Measured() const { return Reading.Measured(); }
  double Value() const { return Reading.Value(); }
};

// Values drawn rather than compared: a boundary's 360 sectors, a curve.
struct TSeries {
  std::string Key;
  std::vector<double> Values;
};

struct TController {
  std::string Name;
  std::uint16_t Vendor = 0, Product = 0, Bus = 0;
  std::string Driver;
};

struct TSheet {
  std::string Kind;   // "stick", "trigger", "rate"
  std::string Taken;  // when, ISO 8601 in UTC
  TController Controller;
  std::vector<std::string> Axes;   // the axes it is of, by their codes' names
  std::vector<std::string> Notes;  // what a reader must know ("over Bluetooth ...")
  std::vector<TFigure> Figures;
  std::vector<TSeries> Series;
  const TFigure* Find(const std::string& key) const;
};

TController ControllerOf(const dinput::TNativeInfo& info);
// Now, in ISO 8601 UTC.
std::string TakenNow();

std::string ToJson(const TSheet& sheet);
// False with the reason: no JSON, not this layout, a newer version than
// this program reads, a figure without its key or value.
bool FromJson(const std::string& text, TSheet& out, std::string& why);
// Reads and writes a file (written whole or not at all).
bool ReadSheet(const std::string& path, TSheet& out, std::string& why);
bool WriteSheet(const std::string& path, const TSheet& sheet, std::string& why);

// A figure beside the earlier run's.
struct TCompared {
  const TFigure* Now = nullptr;
  const TFigure* Then = nullptr;  // the earlier run's, null where it had none
  bool HadEarlier = false;        // both measured: only then compared
  double Earlier = 0;
  double Change = 0;  // now - earlier
  int Verdict = 0;    // 1 better, -1 worse, 0 the same or neither
};
// "" where `earlier` is of the controller with these ids, else why not
// ("it is another controller's (054c:09cc, this one is 054c:0ce6)").
std::string OtherController(const TSheet& earlier, std::uint16_t vendor, std::uint16_t product);
// Each figure of `now` beside `earlier`'s; false with the reason where the
// earlier sheet is another kind or another controller's (its ids differ).
bool Compare(const TSheet& earlier, const TSheet& now, std::vector<TCompared>& out,
             std::string& why);

// "1.2", with the figure's decimals; "not measured" where it was not.
std::string ValueText(const TFigure& f);
// "1.2 %", or "not measured: <why>".
std::string ValueWithUnit(const TFigure& f);
// "over the rest step, 3.0 s (1501 frames)"
std::string WindowText(const TReading& r);
// "Centre offset X: 1.2 %" lines, each run of figures led by the window
// they were measured over, and the same beside the earlier run ("... was
// 3.4 %, -2.2: better"); a figure not measured on either side is said so
// and never marked better or worse.
std::string SheetLines(const TSheet& sheet);
std::string ComparedLines(const std::vector<TCompared>& compared);

// The report rate's figures of a run over `window` ("the run's 10.0 s",
// "since Reset").
TSheet RateSheet(const TRateRunFigures& f, const dinput::TNativeInfo& info,
                 const std::string& window);
// What is said beside a Bluetooth pad's rate ("" for another bus).
std::string RateNote(std::uint16_t bus);

}  // namespace figures
