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
constexpr int kVersion = 1;

// Which way a change is for the better.
enum class EBetter {
  None,    // neither: a count, a direction's reach both ways
  Lower,   // noise, jitter, a dead zone
  Higher,  // a rate, a resolution
  Nearer,  // nearer to 0: an offset, a drift
};

struct TFigure {
  std::string Key;    // "rest.offset_x_pct": unique in its sheet
  std::string Label;  // "Centre offset X"
  double Value = 0;
  std::string Unit;  // "%", "counts", "Hz", "us", "" for a count
  EBetter Better = EBetter::None;
  int Decimals = 1;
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
  bool HadEarlier = false;
  double Earlier = 0;
  double Change = 0;  // now - earlier
  int Verdict = 0;    // 1 better, -1 worse, 0 the same or neither
};
// Each figure of `now` beside `earlier`'s; false with the reason where the
// earlier sheet is another kind or another controller's (its ids differ).
bool Compare(const TSheet& earlier, const TSheet& now, std::vector<TCompared>& out,
             std::string& why);

// "1.2", with the figure's decimals.
std::string ValueText(const TFigure& f);
// "Centre offset X: 1.2 %" lines, and the same beside the earlier run
// ("... was 3.4 %, -2.2: better").
std::string SheetLines(const TSheet& sheet);
std::string ComparedLines(const std::vector<TCompared>& compared);

// The report rate's figures of a run.
TSheet RateSheet(const TRateRunFigures& f, const dinput::TNativeInfo& info);
// What is said beside a Bluetooth pad's rate ("" for another bus).
std::string RateNote(std::uint16_t bus);

}  // namespace figures
