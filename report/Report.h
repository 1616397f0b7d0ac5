// One report of a controller to hand to someone else: its identity, every
// axis, button and hat as this session saw them, the report rate, the
// benches taken this session, whether games will see it, and for a
// driver's maintainer its HID report descriptor, its capabilities and a
// short recording in evemu's form. Written as one self-contained HTML file
// (no script, no network, no other file: the plots are inline) and as a
// sheet of every figure in the layout the benches save (kind "report"),
// which a later report is put beside.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "measure/Coverage.h"
#include "measure/Figures.h"
#include "platform/dinput/native.h"

namespace report {

// A bench's figures taken this session (the stick test, a trigger, the
// force-feedback report card, the motion sensors), or its kind alone where
// it was not taken.
struct TBench {
  std::string Kind;   // "stick", "trigger", "ff", "motion"
  std::string Title;  // "Stick test"
  bool Taken = false;
  figures::TSheet Sheet;           // its Taken says when
  std::vector<std::string> Lines;  // what it says in words where it has no figures (the card)
};

// What the report says of one axis, as the details measured it.
struct TAxisSeen {
  dinput::TNativeAxis Axis;
  TAxisCoverage Coverage;
  int Distinct = 0;
  std::int64_t Step = 0;
  double Bits = 0;
};

struct TReportInput {
  dinput::TNativeInfo Info;
  std::string Kernel;   // the running kernel's release
  std::string Program;  // this program's name and version
  std::string Made;     // when, ISO 8601 UTC
  // What the axes, buttons, hats and rate were measured over ("the
  // report's 5.0 s", "since Reset in the details, 84.2 s"), and its length.
  std::string Window;
  double MeasuredSeconds = 0;
  std::uint64_t Frames = 0;            // the frames they were measured from
  std::vector<std::string> PartLines;  // its motion sensors, touchpad, battery, lights
  // What its force feedback declares (effects, how many at once, gain,
  // autocentre) and its wheel's settings as the driver reads them: read,
  // nothing played. Empty where it has none.
  std::vector<std::string> ForceFeedback;
  std::vector<TAxisSeen> Axes;
  std::vector<std::pair<std::string, std::uint32_t>> Buttons;  // code name, presses
  std::vector<std::vector<std::string>> Hats;  // the directions each hat was seen at
  TRateRunFigures Rate;
  std::vector<std::uint64_t> Intervals;  // the histogram's bins
  int IntervalBinUs = 0;
  std::vector<TBench> Benches;
  // Will games see it.
  std::vector<std::string> Diagnosis;  // "OK  Title: facts; fix", a line each
  std::string SdlGuid, SdlMapping, SdlType, SdlVersion;
  std::vector<std::string> Doors;  // its row of the doors table, a line per door
  // For a maintainer; empty where the device is no kernel node.
  std::string Node;
  std::vector<std::uint8_t> HidDescriptor;
  std::string Capabilities;  // evemu's description of the node
  std::map<std::string, std::string> Udev;
  std::string Recording;   // a few seconds in evemu's form, description first
  bool Anonymous = false;  // the serial and any MAC were left out
};

// Leaves out the serial and every MAC-like run ("00:11:22:33:44:55") of a
// text: "(left out)" in their place.
std::string LeftOut(const std::string& text, const std::string& serial);
// The input with the serial and the MACs left out of every text from the
// device, udev's serial properties dropped.
TReportInput Anonymised(TReportInput in);

// The axes as the details measured them: coverage, noise, distinct values.
std::vector<TAxisSeen> AxesSeen(const dinput::TNativeInfo& info, const TCoverageModel& model);

// Every figure of the report as a sheet (kind "report").
figures::TSheet ReportSheet(const TReportInput& in);

// The HTML, beside an earlier report's sheet where one is given.
std::string ReportHtml(const TReportInput& in, const figures::TSheet& sheet,
                       const figures::TSheet* earlier);
// The same made for Qt's own text layout (the PDF): the plots as images
// named "plot:<n>" that PlotImages... gives. `plots` is filled with each
// plot's drawing, in order.
struct TPlot;
std::string ReportHtmlForPrint(const TReportInput& in, const figures::TSheet& sheet,
                               const figures::TSheet* earlier, std::vector<TPlot>& plots);

// A plot as lines, dots and words on a box of its own size: drawn as SVG
// in the HTML and painted for the PDF, from the one drawing.
struct TPlot {
  double Width = 0, Height = 0;
  struct TPath {
    std::vector<std::pair<double, double>> Points;
    std::string Colour;  // "#c00000"
    double Thickness = 1;
    bool Closed = false, Dashed = false, Filled = false;
  };
  struct TText {
    double X = 0, Y = 0;
    std::string Words;  // the program's own words only
    std::string Colour;
  };
  std::vector<TPath> Paths;
  std::vector<TText> Texts;
};
std::string Svg(const TPlot& plot);

// Text made safe inside HTML: &, <, >, " and ' as entities, and what could
// drive a reader's terminal written visibly.
std::string Html(const std::string& text);

}  // namespace report
