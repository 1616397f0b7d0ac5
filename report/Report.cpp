/*
 * Turns a gathered input into a sheet of figures and then into an HTML page. ReportSheet gives
 * each figure a dotted key and either a reading or the reason it has none; Write picks figures by
 * those keys for each section, so a key changed on one side must be changed on the other. Both
 * public renderers run Write, whose TWriter gathers the output and draws plots as inline SVG or,
 * for print, as numbered placeholders. Anonymised has to run before the sheet and the page are
 * made, as neither of them scrubs anything.
 */
#include "report/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "diagnose/HidDescriptor.h"
#include "measure/Format.h"
#include "platform/text.h"

namespace report {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fixed decimals, rounded: Number(92.16, 1) is "92.2" and Number(320, 0) is "320".
std::string Number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
  return buf;
}

// A bench's key in the report: its kind before it ("stick.rest.offset_x"),
// once ("trigger.rest", not "trigger.trigger.rest").
std::string BenchKey(const std::string& kind, const std::string& key) {
  // The dot is part of the test, so for the kind "stick" a key "sticky.x" does not count as having
  // its prefix and becomes "stick.sticky.x".
  return key.rfind(kind + ".", 0) == 0 ? key : kind + "." + key;
}

}  // namespace

// Works in two passes: control over what is printable first, then escaping, so the first pass
// never sees the entities. Both kinds of quote are escaped, which lets the result stand in an
// attribute as well as in text.
std::string Html(const std::string& text) {
  // Each line made printable on its own: the lines stay lines.
  std::string printable;
  // The <= lets the empty piece after a last newline have its turn. For "a\n" the first round
  // takes "a" and moves to 2, the second takes an empty piece at 2 and moves to 3, which ends the
  // loop.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    printable += Printable(std::string_view(text).substr(at, end - at));
    // A newline is put back only where one was found, so text without a final newline does not
    // gain one.
    if (end < text.size()) printable += '\n';
    at = end + 1;
  }
  std::string out;
  for (char c : printable) {
    switch (c) {
      // Input characters are looked at one by one, so the ampersand of an entity just written is
      // not escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Replaces MAC addresses first, six hex pairs joined by colons or hyphens, and then the serial as
// it stands. The pattern is static because building a std::regex is costly and this runs for many
// lines.
std::string LeftOut(const std::string& text, const std::string& serial) {
  static const std::regex mac("[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}");
  std::string out = std::regex_replace(text, mac, "(left out)");
  // A serial under four characters is not searched for: one like "1" would eat digits all over the
  // text, and an empty one would match at each position.
  if (serial.size() >= 4)
    for (std::size_t at = out.find(serial); at != std::string::npos; at = out.find(serial, at))
      out.replace(at, serial.size(), "(left out)");
  return out;
}

// Takes the input by value, so the caller's own copy keeps its serial and addresses.
TReportInput Anonymised(TReportInput in) {
  // Copied before Uniq is overwritten below, since each later scrub still searches for the
  // original serial.
  const std::string serial = in.Info.Uniq;
  const auto scrub = [&](std::string& s) { s = LeftOut(s, serial); };
  // A device without a serial keeps its field empty, so the report does not suggest that something
  // was removed.
  if (!in.Info.Uniq.empty()) in.Info.Uniq = "(left out)";
  for (std::string* s : {&in.Info.Name, &in.Info.Phys, &in.Capabilities, &in.Recording}) scrub(*s);
  for (auto* lines : {&in.PartLines, &in.ForceFeedback, &in.Diagnosis, &in.Doors})
    for (std::string& s : *lines) scrub(s);
  for (TBench& b : in.Benches) {
    scrub(b.Sheet.Controller.Name);
    for (std::string& s : b.Lines) scrub(s);
  }
  std::map<std::string, std::string> udev;
  // Properties such as ID_SERIAL_SHORT are dropped whole, as they may spell the serial in a form
  // the text search would miss. The pair is a copy, so scrubbing its value leaves the map being
  // walked unchanged.
  for (auto [key, value] : in.Udev)
    if (key.find("SERIAL") == std::string::npos && key.find("UNIQ") == std::string::npos) {
      scrub(value);
      udev[key] = value;
    }
  in.Udev = std::move(udev);
  // Makes ReportSheet add its note on what is left out.
  in.Anonymous = true;
  return in;
}

// Gives an entry for each of the device's axes, in its order. An axis beyond those the model holds
// keeps its declared range, with the measured fields at their defaults.
std::vector<TAxisSeen> AxesSeen(const dinput::TNativeInfo& info, const TCoverageModel& model) {
  std::vector<TAxisSeen> axes;
  for (std::size_t i = 0; i < info.Axes.size(); ++i) {
    TAxisSeen a;
    a.Axis = info.Axes[i];
    if (i < model.Axes().size()) {
      a.Coverage = model.Axes()[i];
      const TValuesSeen v = ValuesSeenOf(model.ValuesOf(i), a.Axis.Min, a.Axis.Max);
      a.Distinct = v.Distinct;
      a.Step = v.Step;
      a.Bits = v.Bits;
    }
    axes.push_back(std::move(a));
  }
  return axes;
}

// Figures are shown in the order they are added here, so this order is also that of the rows in
// the page's tables. A value that could not be measured is added with its reason instead of being
// left out.
figures::TSheet ReportSheet(const TReportInput& in) {
  using figures::EBetter;
  figures::TSheet s;
  s.Kind = "report";
  s.Taken = in.Made;
  s.Controller = figures::ControllerOf(in.Info);
  using figures::TReading;
  const auto add = [&](const std::string& key, const std::string& label, TReading r,
                       const char* unit, EBetter better, int decimals = 0) {
    s.Figures.emplace_back(key, label, std::move(r), unit, better, decimals);
  };
  // The frames the model took, the window the axes, buttons and hats were
  // measured over; the kernel's description is no measurement but the
  // device's own declaration.
  const figures::TWindow w{in.Window.empty() ? std::string("this session") : in.Window,
                           static_cast<std::int64_t>(in.Frames)};
  const auto declared = [](double v) { return TReading::Declared(v, "as the kernel declares it"); };
  add("session.seconds", "Measured for", TReading::Time(in.MeasuredSeconds, w), "s", EBetter::None,
      1);
  add("session.frames", "Frames", TReading::Count(w.Samples, w), "", EBetter::None);
  for (const TAxisSeen& a : in.Axes) {
    // TWriter::Axes rebuilds these keys from the axis's name and its own list of endings. A key
    // that no longer matches shows as "-" in the table.
    const std::string k = "axes." + a.Axis.Name + ".", n = a.Axis.Name + " ";
    // The cast comes before the subtraction, so a range as wide as -2147483648..2147483647 does
    // not overflow an integer.
    const double span = static_cast<double>(a.Axis.Max) - a.Axis.Min;
    add(k + "min", n + "minimum", declared(a.Axis.Min), "", EBetter::None);
    add(k + "max", n + "maximum", declared(a.Axis.Max), "", EBetter::None);
    add(k + "bits", n + "range's bits", declared(RangeBits(a.Axis.Min, a.Axis.Max)), "bits",
        EBetter::None);
    add(k + "fuzz", n + "fuzz", declared(a.Axis.Fuzz), "", EBetter::None);
    add(k + "flat", n + "flat", declared(a.Axis.Flat), "", EBetter::None);
    add(k + "resolution", n + "resolution (kernel)", declared(a.Axis.Resolution), "",
        EBetter::None);
    // Without a frame the low, high and noise fields hold no measurement, so the reason is given
    // in place of a zero that looks like one.
    const std::string unseen = a.Coverage.Seen ? "" : "no frame came in " + w.Name;
    const auto seen = [&](double v, const std::string& why) {
      return why.empty() ? TReading::Of(v, w) : TReading::Not(why);
    };
    add(k + "low", n + "lowest seen", seen(a.Coverage.Low, unseen), "", EBetter::None);
    add(k + "high", n + "highest seen", seen(a.Coverage.High, unseen), "", EBetter::None);
    // For a range of 0..255 with 10 and 245 seen, this is 235 / 255 * 100, shown as 92.2. A range
    // without width gives NAN instead of a division by zero.
    add(k + "coverage_pct", n + "coverage of the range",
        seen(span > 0 ? (static_cast<double>(a.Coverage.High) - a.Coverage.Low) / span * 100 : NAN,
             unseen),
        "%", EBetter::Higher, 1);
    // A MinStep of 0 means no two values differed. Having seen no frame is told first, since "it
    // did not move" would claim an observation.
    const std::string still = !unseen.empty()       ? unseen
                              : !a.Coverage.MinStep ? "it did not move in " + w.Name
                                                    : std::string();
    add(k + "min_step", n + "smallest step", seen(static_cast<double>(a.Coverage.MinStep), still),
        "counts", EBetter::Lower);
    add(k + "noise", n + "noise of the last second, peak to peak",
        seen(static_cast<double>(a.Coverage.Noise), unseen), "counts", EBetter::Lower);
    add(k + "distinct", n + "distinct values", TReading::Count(a.Distinct, w), "", EBetter::Higher);
    // A Step of 0 means there were not two different values to compare. The same reason serves for
    // value_bits below, which rests on the same grid.
    const std::string grid =
        a.Step ? "" : (unseen.empty() ? "one value only came in " + w.Name : unseen);
    add(k + "step", n + "step between values", seen(static_cast<double>(a.Step), grid), "counts",
        EBetter::Lower);
    add(k + "value_bits", n + "resolution of the values", seen(a.Bits, grid), "bits",
        EBetter::Higher, 1);
  }
  int pressed = 0;
  for (const auto& [code, presses] : in.Buttons) {
    add("buttons." + code + ".presses", code + " presses", TReading::Count(presses, w), "",
        EBetter::None);
    // Adds one per button pressed at least once, not its presses: counts of 0, 3 and 1 give 2.
    pressed += presses > 0;
  }
  add("buttons.count", "Buttons", declared(static_cast<double>(in.Buttons.size())), "",
      EBetter::None);
  add("buttons.pressed", "Buttons pressed this session", TReading::Count(pressed, w), "",
      EBetter::Higher);
  // Keys count hats from 0 and labels from 1, so "hats.0.directions" is labelled "Hat 1 directions
  // seen".
  for (std::size_t h = 0; h < in.Hats.size(); ++h)
    add("hats." + std::to_string(h) + ".directions",
        "Hat " + std::to_string(h + 1) + " directions seen",
        TReading::Count(static_cast<std::int64_t>(in.Hats[h].size()), w), "", EBetter::Higher);
  const figures::TSheet rate = figures::RateSheet(in.Rate, in.Info, w.Name);
  s.Figures.insert(s.Figures.end(), rate.Figures.begin(), rate.Figures.end());
  // This assigns and does not append, so it has to come before any other note is pushed.
  s.Notes = rate.Notes;
  for (const TBench& b : in.Benches) {
    // A bench not taken leaves only a note. Its figures are not added, so a comparison finds no
    // empty readings.
    if (!b.Taken) {
      s.Notes.push_back(b.Title + ": not taken in this session");
      continue;
    }
    s.Notes.push_back(b.Title + ": taken " + b.Sheet.Taken);
    // Taken as a copy, because the key and label change here while the bench's own sheet keeps the
    // short ones. "reports" of the motion bench becomes "Motion sensors: reports", its key staying
    // "motion.reports".
    for (figures::TFigure f : b.Sheet.Figures) {
      f.Key = BenchKey(b.Kind, f.Key);
      f.Label = b.Title + ": " + f.Label;
      s.Figures.push_back(std::move(f));
    }
    for (figures::TSeries series : b.Sheet.Series) {
      series.Key = BenchKey(b.Kind, series.Key);
      s.Series.push_back(std::move(series));
    }
  }
  int problems = 0, warnings = 0;
  for (const std::string& line : in.Diagnosis) {
    // Relies on each line of the diagnosis beginning with its verdict, in exactly this spelling
    // and case.
    problems += line.rfind("PROBLEM", 0) == 0;
    warnings += line.rfind("warning", 0) == 0;
  }
  // An empty diagnosis means nothing was checked, so the figure says so instead of claiming 0
  // problems. Otherwise the number of lines is given as the number of checks.
  const auto checked = [&](int n) {
    return in.Diagnosis.empty()
               ? TReading::Not("the diagnosis had no node of the kernel's to check")
               : TReading::Count(
                     n, {"the diagnosis's checks", static_cast<std::int64_t>(in.Diagnosis.size())});
  };
  add("games.problems", "Will games see it: problems", checked(problems), "", EBetter::Lower);
  add("games.warnings", "Will games see it: warnings", checked(warnings), "", EBetter::Lower);
  s.Series.push_back(
      {"rate.histogram", std::vector<double>(in.Intervals.begin(), in.Intervals.end())});
  if (in.Anonymous) s.Notes.push_back("the serial and every MAC are left out");
  return s;
}

// SVG paints in document order: the white background comes first, then the paths, then the words,
// which therefore stay readable on top.
std::string Svg(const TPlot& plot) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(plot.Width, 0) +
                    "\" height=\"" + Number(plot.Height, 0) + "\" viewBox=\"0 0 " +
                    Number(plot.Width, 0) + " " + Number(plot.Height, 0) + "\">";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\" stroke=\"#999999\"/>";
  for (const TPlot::TPath& p : plot.Paths) {
    std::string points;
    for (const auto& [x, y] : p.Points) points += Number(x, 1) + "," + Number(y, 1) + " ";
    // A polygon joins its last point to its first and a polyline does not, so Closed chooses the
    // element. Filling uses the same colour as the stroke.
    out += std::string("<") + (p.Closed ? "polygon" : "polyline") + " points=\"" + points +
           "\" fill=\"" + (p.Filled ? p.Colour : std::string("none")) + "\" stroke=\"" + p.Colour +
           "\" stroke-width=\"" + Number(p.Thickness, 1) + "\"" +
           (p.Dashed ? " stroke-dasharray=\"4 3\"" : "") + "/>";
  }
  // The words are escaped but the colour is written as it is, so it must be a plain colour value.
  for (const TPlot::TText& t : plot.Texts)
    out += "<text x=\"" + Number(t.X, 1) + "\" y=\"" + Number(t.Y, 1) +
           "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"" + t.Colour + "\">" +
           Html(t.Words) + "</text>";
  return out + "</svg>";
}

namespace {

// The stick's boundary in 360 sectors against the range's circle and its
// square.
TPlot PolarPlot(const std::vector<double>& boundary) {
  TPlot p;
  p.Width = p.Height = 320;
  // The centre is at 160 and a radius of 1.45 reaches 150 pixels, leaving a margin of 10. One unit
  // is about 103.4 pixels, so the square's corners, at 1.414, lie about 146 pixels out and still
  // fit.
  const double c = 160, unit = 150 / 1.45;
  // SVG's y grows downwards, so y is subtracted to put up at the top.
  const auto at = [&](double x, double y) {
    return std::pair<double, double>{c + x * unit, c - y * unit};
  };
  TPlot::TPath circle{{}, "#00a000", 1.5, true};
  for (int d = 0; d < 360; d += 2) {
    const double a = d * kPi / 180;
    circle.Points.push_back(at(std::cos(a), std::sin(a)));
  }
  p.Paths.push_back(circle);
  p.Paths.push_back({{at(-1, 1), at(1, 1), at(1, -1), at(-1, -1)}, "#2870e6", 1.2, true, true});
  p.Paths.push_back({{at(-1.4, 0), at(1.4, 0)}, "#bbbbbb", 1, false, true});
  p.Paths.push_back({{at(0, -1.4), at(0, 1.4)}, "#bbbbbb", 1, false, true});
  TPlot::TPath run{{}, "#e00000", 1.8};
  // Runs on to 360, which wraps to sector 0, so a full boundary closes on itself. With fewer than
  // 360 values nothing of the boundary is drawn.
  for (int d = 0; d <= 360 && boundary.size() >= 360; ++d) {
    // The boundary is in percent of the range's circle, so 100 becomes a radius of 1.
    const double r = boundary[static_cast<std::size_t>(d % 360)] / 100;
    // A sector without a reading breaks the line instead of pulling it to the centre. The stretch
    // so far is kept if it has at least two points; a lone sector between two gaps is not drawn.
    if (r <= 0) {
      if (run.Points.size() > 1) p.Paths.push_back(run);
      run.Points.clear();
      continue;
    }
    // The half degree puts the point in the middle of its sector: sector 0 is drawn at 0.5
    // degrees.
    const double a = (d + 0.5) * kPi / 180;
    run.Points.push_back(at(r * std::cos(a), r * std::sin(a)));
  }
  // The last stretch has no gap after it to store it, so that is done here.
  if (run.Points.size() > 1) p.Paths.push_back(run);
  p.Texts = {{6, 16, "red: reached", "#e00000"},
             {6, 32, "green: circle", "#00a000"},
             {6, 48, "blue: square gate", "#2870e6"}};
  return p;
}

// The report intervals' histogram, the busy part of it.
TPlot HistogramPlot(const std::vector<std::uint64_t>& bins, int binUs) {
  TPlot p;
  p.Width = 480;
  p.Height = 180;
  // Both start at the far ends, so the first bin with a count sets them and later ones can only
  // widen the span.
  std::size_t first = bins.size(), last = 0;
  std::uint64_t top = 0;
  for (std::size_t i = 0; i < bins.size(); ++i)
    if (bins[i]) {
      first = std::min(first, i);
      last = i;
      top = std::max(top, bins[i]);
    }
  // This also catches an empty list, for which bins.size() - 1 below would wrap round to a huge
  // number.
  if (top == 0) {
    p.Texts.push_back({12, 90, "no reports measured", "#555555"});
    return p;
  }
  // Leaves up to two bins of room on each side. The test keeps the unsigned subtraction from
  // wrapping: a first bin of 5 becomes 3, one of 1 becomes 0.
  first = first > 2 ? first - 2 : 0;
  last = std::min(bins.size() - 1, last + 2);
  // With bins 3 to 12 shown, the 460 usable pixels give ten bars 46 wide, each drawn over nine
  // tenths of that to leave a gap.
  const double w = (p.Width - 20) / static_cast<double>(last - first + 1);
  for (std::size_t i = first; i <= last; ++i) {
    // The highest bin gets the full 140 pixels and one with half its count gets 70. Both factors
    // are doubles, as integer division would flatten all lower bars to 0.
    const double h = static_cast<double>(bins[i]) / static_cast<double>(top) * (p.Height - 40);
    const double x = 10 + w * static_cast<double>(i - first);
    if (h > 0)
      p.Paths.push_back({{{x, p.Height - 24},
                          {x + w * 0.9, p.Height - 24},
                          {x + w * 0.9, p.Height - 24 - h},
                          {x, p.Height - 24 - h}},
                         "#2e8bcd",
                         1,
                         true,
                         false,
                         true});
  }
  // The left label is where the first shown bin starts and the right one is where the last ends,
  // hence the + 1 there. With bins of 125 us, showing 6 to 10, they read 750 us and 1375 us.
  p.Texts.push_back({10, p.Height - 8,
                     std::to_string(first * static_cast<std::size_t>(binUs)) + " us", "#333333"});
  p.Texts.push_back({p.Width - 90, p.Height - 8,
                     std::to_string((last + 1) * static_cast<std::size_t>(binUs)) + " us",
                     "#333333"});
  return p;
}

// Put inside the page so that it needs no second file. TWriter writes the class names n, better,
// worse, note and wide, so renaming one here means renaming it there.
const char kStyle[] =
    "body{font-family:sans-serif;margin:2em;color:#111;background:#fff;max-width:70em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #ccc;padding:2px 6px;"
    "text-align:left}td.n{text-align:right}.better{color:#007a00}.worse{color:#c00000}"
    "pre{background:#f4f4f4;padding:.6em;overflow-x:auto;font-size:.85em;white-space:pre-wrap}"
    ".note{color:#555}.wide{overflow-x:auto}";

// Holds the page being written. Compared is either empty, which drops the comparison from the
// tables, or runs parallel to Sheet.Figures, so one index serves for both. Plots is used only when
// Print is set and may be null otherwise. The sheets are referred to, not owned, and must outlive
// the writer.
struct TWriter {
  const figures::TSheet& Sheet;
  const figures::TSheet* Earlier;
  bool Print;
  std::vector<TPlot>* Plots;
  std::vector<figures::TCompared> Compared;
  std::string Refused;  // why the earlier report was not put beside this one
  std::string Out;

  void Plot(const TPlot& p) {
    if (!Print) {
      Out += "<p>" + Svg(p) + "</p>";
      return;
    }
    // The placeholder's number is the plot's index, so it has to be written before the push: the
    // first plot is "plot:0". Whoever prints the page looks it up in Plots.
    Out += "<p><img src=\"plot:" + std::to_string(Plots->size()) + "\" width=\"" +
           Number(p.Width, 0) + "\" height=\"" + Number(p.Height, 0) + "\"/></p>";
    Plots->push_back(p);
  }
  // The figures whose keys start with `prefix`, with the earlier ones.
  void Figures(const std::vector<std::string>& prefixes) {
    // Rows are collected first, so prefixes that match no figure leave no bare table heading
    // behind.
    std::string rows;
    for (std::size_t i = 0; i < Sheet.Figures.size(); ++i) {
      const figures::TFigure& f = Sheet.Figures[i];
      if (std::none_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return f.Key.rfind(p, 0) == 0; }))
        continue;
      const auto text = [&](const figures::TFigure& g) {
        return Html(g.Measured() ? figures::ValueWithUnit(g) : std::string("not measured"));
      };
      // What it was measured over, or why it was not.
      const std::string over = f.Measured() ? figures::WindowText(f.Reading) : f.Reading.Reason();
      rows += "<tr><td>" + Html(f.Label) + "</td><td class=\"n\">" + text(f) + "</td><td>" +
              Html(over) + "</td>";
      if (!Compared.empty()) {
        const figures::TCompared& c = Compared[i];
        // Then can be set here too, when the earlier report has the figure but the two cannot be
        // compared; its value is shown without a change. A figure new to this report shows "-".
        if (!c.HadEarlier) {
          rows += "<td class=\"n\">" + (c.Then ? text(*c.Then) : std::string("-")) + "</td><td>" +
                  (c.Then ? "not compared" : "") + "</td>";
        } else {
          char change[64];
          // The + flag prints the sign of a rise as well: a change of 0.5 at one decimal reads
          // "+0.5".
          std::snprintf(change, sizeof(change), "%+.*f", f.Decimals, c.Change);
          // The same word serves as the CSS class and as the text. A verdict of 0 leaves both
          // empty, so the change stands in plain colour.
          const char* verdict = c.Verdict > 0 ? "better" : c.Verdict < 0 ? "worse" : "";
          rows += "<td class=\"n\">" + text(*c.Then) + "</td><td class=\"" + verdict + "\">" +
                  change + (*verdict ? std::string(" ") + verdict : "") + "</td>";
        }
      }
      rows += "</tr>";
    }
    if (rows.empty()) return;
    Out += "<table><tr><th>Figure</th><th>Value</th><th>Measured over</th>";
    if (!Compared.empty()) Out += "<th>Earlier</th><th>Change</th>";
    Out += "</tr>" + rows + "</table>";
  }
  // One row per axis, a column per figure of it.
  void Axes(const std::vector<TAxisSeen>& axes) {
    // The first of each pair is the ending of a key made in ReportSheet, the second the column's
    // heading.
    static const char* const kColumns[][2] = {{"min", "min"},
                                              {"max", "max"},
                                              {"bits", "bits"},
                                              {"fuzz", "fuzz"},
                                              {"flat", "flat"},
                                              {"resolution", "res"},
                                              {"low", "lowest"},
                                              {"high", "highest"},
                                              {"coverage_pct", "coverage"},
                                              {"min_step", "min step"},
                                              {"noise", "noise 1 s"},
                                              {"distinct", "distinct"},
                                              {"step", "step"},
                                              {"value_bits", "value bits"}};
    Out += "<div class=\"wide\"><table><tr><th>Axis</th>";
    for (const auto& c : kColumns) Out += std::string("<th>") + c[1] + "</th>";
    Out += "</tr>";
    for (const TAxisSeen& a : axes) {
      Out += "<tr><td>" + Html(a.Axis.Name) + "</td>";
      for (const auto& c : kColumns) {
        const std::string key = "axes." + a.Axis.Name + "." + c[0];
        std::string cell = "-";
        for (std::size_t i = 0; i < Sheet.Figures.size(); ++i) {
          const figures::TFigure& f = Sheet.Figures[i];
          if (f.Key != key) continue;
          // The percent sign is the one unit shown in this table, and a coverage that was not
          // measured does not get it.
          cell = Html(figures::ValueText(f)) + (f.Unit == "%" && f.Measured() ? " %" : "");
          // The earlier value appears only where it differs, so unchanged cells stay short.
          if (!Compared.empty() && Compared[i].HadEarlier && Compared[i].Change != 0) {
            const figures::TFigure& e = *Compared[i].Then;
            const char* verdict = Compared[i].Verdict > 0   ? "better"
                                  : Compared[i].Verdict < 0 ? "worse"
                                                            : "";
            cell += std::string("<br/><span class=\"") + verdict + "\">was " +
                    Html(figures::ValueText(e)) + "</span>";
          }
        }
        Out += "<td class=\"n\">" + cell + "</td>";
      }
      Out += "</tr>";
    }
    Out += "</table></div>";
  }
  // Html keeps the newlines and the pre element shows them, so callers pass whole blocks of lines.
  void Pre(const std::string& text) { Out += "<pre>" + Html(text) + "</pre>"; }
  void Para(const std::string& text, const char* cls = nullptr) {
    Out += std::string("<p") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" +
           Html(text) + "</p>";
  }
};

// Sixteen bytes to a line: after index 15, 31 and so on comes a newline, after the others a space.
// Seventeen bytes give a full line and a second one with a single byte.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%02x", bytes[i]);
    out += buf;
    out += (i % 16 == 15) ? '\n' : ' ';
  }
  return out;
}

}  // namespace

namespace {

// Writes the sections in the order they are read, for both kinds of output; `print` changes only
// how plots are put in. A null `earlier` gives a report without comparison.
std::string Write(const TReportInput& in, const figures::TSheet& sheet,
                  const figures::TSheet* earlier, bool print, std::vector<TPlot>* plots) {
  TWriter w{sheet, earlier, print, plots, {}, {}, {}};
  // After a refusal the list is emptied, so that the tables leave out the columns for the earlier
  // report, while Refused keeps the reason for the note below.
  if (earlier && !figures::Compare(*earlier, sheet, w.Compared, w.Refused)) w.Compared.clear();
  const dinput::TNativeInfo& i = in.Info;
  // An alias of the writer's output, so what is appended here and what the writer's methods append
  // come out in the order of the calls.
  std::string& o = w.Out;
  // Empty elements are closed and the XHTML namespace is given, so new markup should keep to the
  // same form.
  o = "<!DOCTYPE html>\n<html lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta "
      "charset=\"utf-8\"/>"
      "<meta name=\"viewport\" content=\"width=device-width\"/><title>Controller report: " +
      Html(i.Name) + "</title><style>" + kStyle + "</style></head><body>\n";
  o += "<h1>Controller report: " + Html(i.Name) + "</h1>";
  w.Para("Made " + in.Made + " by " + in.Program +
             "; the axes, buttons, hats and report rate "
             "measured over " +
             (in.Window.empty() ? std::string("this session") : in.Window) + " (" +
             std::to_string(in.Frames) + " frames).",
         "note");
  if (earlier) {
    if (!w.Refused.empty())
      w.Para("Not put beside the earlier report: " + w.Refused + ".", "note");
    else
      w.Para("Beside the report of " + earlier->Taken +
                 ": each figure with the earlier one and its change.",
             "note");
  }
  for (const std::string& n : sheet.Notes) w.Para("Note: " + n, "note");
  o += "<h2>Identity</h2><table>";
  // Escapes the value but not the heading, which is therefore for fixed text.
  const auto row = [&](const char* k, const std::string& v) {
    o += std::string("<tr><th>") + k + "</th><td>" + Html(v) + "</td></tr>";
  };
  char ids[32];
  // Padded to four hex digits each: 0x12 and 0xab read "0012:00ab". The buffer can be used again
  // below because row has already put its text into the page.
  std::snprintf(ids, sizeof(ids), "%04x:%04x", i.Vendor, i.Product);
  row("Name", i.Name);
  row("Vendor:product", ids);
  std::snprintf(ids, sizeof(ids), "%04x", i.Version);
  row("Version", ids);
  row("Bus", BusName(i.Bus));
  row("Driver", i.Driver);
  row("Kernel", in.Kernel);
  row("Node", i.Node);
  row("Physical path", i.Phys);
  row("Serial", i.Uniq);
  o += "</table>";
  if (!in.PartLines.empty()) {
    o += "<p>Its parts:</p>";
    std::string parts;
    for (const std::string& l : in.PartLines) parts += l + "\n";
    w.Pre(parts);
  }

  if (!in.ForceFeedback.empty()) {
    o += "<p>Its force feedback, as it declares it (nothing was played):</p>";
    std::string ff;
    for (const std::string& l : in.ForceFeedback) ff += l + "\n";
    w.Pre(ff);
  }

  o += "<h2>Axes</h2>";
  w.Axes(in.Axes);
  o += "<h2>Buttons and hats</h2>";
  std::string pressed, never;
  // The choice yields one of the two strings itself, not a copy, so the name is appended to the
  // list it belongs in.
  for (const auto& [code, presses] : in.Buttons) (presses ? pressed : never) += code + " ";
  w.Para("Pressed this session: " + (pressed.empty() ? std::string("none") : pressed));
  w.Para("Not pressed this session: " + (never.empty() ? std::string("none") : never));
  for (std::size_t h = 0; h < in.Hats.size(); ++h) {
    std::string seen;
    for (const std::string& d : in.Hats[h]) seen += (seen.empty() ? "" : ", ") + d;
    w.Para("Hat " + std::to_string(h + 1) +
           " seen at: " + (seen.empty() ? std::string("-") : seen));
  }
  // The presses of single buttons match none of these prefixes: they are in the sheet, while the
  // page gives only the two lists of names above.
  w.Figures({"buttons.count", "buttons.pressed", "hats."});

  o += "<h2>Report rate</h2>";
  w.Figures({"rate.", "gamepadla."});
  w.Para(
      "The polling database's figure is gamepadla.com's method: the intervals between "
      "successive changes of the stick's position while it moves away from its centre.",
      "note");
  w.Plot(HistogramPlot(in.Intervals, in.IntervalBinUs));

  for (const TBench& b : in.Benches) {
    o += "<h2>" + Html(b.Title) + "</h2>";
    if (!b.Taken) {
      w.Para("Not taken in this session.", "note");
      continue;
    }
    w.Para("Taken " + b.Sheet.Taken + ".", "note");
    // Reads from the report's sheet and not the bench's own, because the comparison is aligned
    // with the former. The prefix is the one BenchKey made sure of.
    w.Figures({b.Kind + "."});
    // The series come from the bench's own sheet, so the key is compared as it is there, without a
    // kind that BenchKey may have added.
    for (const figures::TSeries& s : b.Sheet.Series)
      if (s.Key == "circle.boundary_pct") w.Plot(PolarPlot(s.Values));
    if (!b.Lines.empty()) {
      std::string text;
      for (const std::string& l : b.Lines) text += l + "\n";
      w.Pre(text);
    }
  }

  o += "<h2>Will games see it</h2>";
  w.Figures({"games."});
  if (!in.Diagnosis.empty()) {
    std::string text;
    for (const std::string& l : in.Diagnosis) text += l + "\n";
    w.Pre(text);
  }
  o += "<table>";
  row("SDL's GUID", in.SdlGuid.empty() ? "-" : in.SdlGuid);
  row("SDL's type", in.SdlType.empty() ? "-" : in.SdlType);
  row("The mapping games get", in.SdlMapping.empty() ? "none" : in.SdlMapping);
  row("libSDL2 asked", in.SdlVersion.empty() ? "could not be asked" : in.SdlVersion);
  o += "</table>";
  if (!in.Doors.empty()) {
    std::string text;
    for (const std::string& l : in.Doors) text += l + "\n";
    w.Pre(text);
  }

  o += "<h2>For a driver's maintainer</h2>";
  // Everything below was read through the kernel's node, so a controller without one gets a single
  // sentence in place of five empty parts.
  if (in.Node.empty()) {
    w.Para("This controller is no kernel device: no descriptor, capabilities or udev properties.",
           "note");
  } else {
    o += "<h3>HID report descriptor</h3>";
    if (in.HidDescriptor.empty()) {
      w.Para("No HID report descriptor: the device does not come from HID.", "note");
    } else {
      w.Para(std::to_string(in.HidDescriptor.size()) + " bytes:");
      // The raw bytes come beside the decoded items, so a maintainer can check one against the
      // other.
      w.Pre(Hex(in.HidDescriptor));
      w.Pre(diagnose::DecodeHidItems(in.HidDescriptor.data(), in.HidDescriptor.size()));
    }
    o += "<h3>Capabilities (evemu-describe)</h3>";
    w.Pre(in.Capabilities);
    o += "<h3>udev's properties</h3>";
    std::string udev;
    // Udev is a map, so the properties come out sorted by key and two reports can be compared line
    // by line.
    for (const auto& [k, v] : in.Udev) udev += k + "=" + v + "\n";
    w.Pre(udev.empty() ? "(udev has nothing for the node)" : udev);
    o += "<h3>A few seconds of recording</h3>";
    w.Para(
        "In evemu's form: save it as a file and play it with Tamric_Axiscope --replay FILE, "
        "or evemu-play.",
        "note");
    w.Pre(in.Recording.empty() ? "(nothing recorded)" : in.Recording);
  }
  o += "\n</body></html>\n";
  return o;
}

}  // namespace

std::string ReportHtml(const TReportInput& in, const figures::TSheet& sheet,
                       const figures::TSheet* earlier) {
  // The null list of plots is never touched, because Plot returns after the inline SVG when it is
  // not printing.
  return Write(in, sheet, earlier, false, nullptr);
}

std::string ReportHtmlForPrint(const TReportInput& in, const figures::TSheet& sheet,
                               const figures::TSheet* earlier, std::vector<TPlot>& plots) {
  // Emptied first, so the placeholders count from "plot:0" and no plot of an earlier call stays in
  // the caller's list.
  plots.clear();
  return Write(in, sheet, earlier, true, &plots);
}

}  // namespace report
