/*
 * Turns measured results into sheets of labelled figures, saves them as JSON, reads them back and
 * compares two runs. A value is wrapped in a reading that holds either a number with its window or
 * the reason there is none, and that distinction is carried through the file, the comparison and
 * the printed text. RateSheet builds a sheet; WriteSheet and ReadSheet pass it through ToJson and
 * FromJson; Compare pairs figures by key, and ComparedLines prints the pairs. Failures come back
 * as false with a readable reason in `why`.
 */
#include "measure/Figures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/safe_file.h"
#include "platform/text.h"

namespace figures {
namespace {

// A sheet is small; a larger file is no sheet of ours.
constexpr std::size_t kMostBytes = 4 << 20;
// The largest figure a controller can give, either way.
constexpr double kMostFigure = 1e12;

// These words are part of the file layout, and BetterOf turns them back into the enum. A word
// changed here alone would read back as None, and its figure would then get no verdict in Compare.
const char* BetterName(EBetter b) {
  switch (b) {
    case EBetter::Lower: return "lower";
    case EBetter::Higher: return "higher";
    case EBetter::Nearer: return "nearer-zero";
    case EBetter::None: break;
  }
  return "none";
}

// An unknown or absent word gives None rather than an error, so such a figure still loads and only
// loses its better or worse verdict.
EBetter BetterOf(const QString& name) {
  if (name == QLatin1String("lower")) return EBetter::Lower;
  if (name == QLatin1String("higher")) return EBetter::Higher;
  if (name == QLatin1String("nearer-zero")) return EBetter::Nearer;
  return EBetter::None;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

}  // namespace

// For values derived from samples. An empty window is tested first, so a default 0 from a run
// without frames is not shown as a measured zero. NaN and infinity become a reason too, which
// keeps them out of the arithmetic in Compare.
TReading TReading::Of(double value, const TWindow& window) {
  if (window.Samples <= 0) return Not("no frame came in " + window.Name);
  if (!std::isfinite(value)) return Not("what came in " + window.Name + " gives no number");
  TReading r;
  r.FMeasured = true;
  r.FValue = value;
  r.FSamples = window.Samples;
  r.FText = window.Name;
  return r;
}

// Unlike Of, this accepts a window without samples, because a count of 0 is a result in itself. A
// negative sample number is stored as 0.
TReading TReading::Count(std::int64_t n, const TWindow& window) {
  TReading r;
  r.FMeasured = true;
  r.FValue = static_cast<double>(n);
  r.FSamples = std::max<std::int64_t>(0, window.Samples);
  r.FText = window.Name;
  return r;
}

// Reuses Count for the window and the sample number, then replaces the value. A time of 0 is kept;
// a negative or non-finite one becomes a reason.
TReading TReading::Time(double seconds, const TWindow& window) {
  if (!std::isfinite(seconds) || seconds < 0) return Not("no time was kept for " + window.Name);
  TReading r = Count(0, window);
  r.FValue = seconds;
  return r;
}

// The source takes the place of the window name and the sample number is 0. The declared flag
// makes WindowText print the source as it stands, without "over" before it.
TReading TReading::Declared(double value, const std::string& source) {
  if (!std::isfinite(value)) return Not("not declared");
  TReading r = Count(0, {source, 0});
  r.FValue = value;
  r.FDeclared = true;
  return r;
}

// FText serves two purposes: the window's name when measured, the reason when not. An empty reason
// is replaced, so the printed text after "not measured: " is not blank.
TReading TReading::Not(std::string reason) {
  TReading r;
  r.FText = reason.empty() ? std::string("not said why") : std::move(reason);
  return r;
}

// Rebuilds a reading from a file without the sample check Of makes, since counts and declared
// values are stored with 0 samples as well. For a non-finite value the window text becomes the
// reason.
TReading TReading::Stored(double value, std::string window, std::int64_t samples, bool declared) {
  if (!std::isfinite(value)) return Not(window.empty() ? std::string() : std::move(window));
  TReading r;
  r.FMeasured = true;
  r.FDeclared = declared;
  r.FValue = value;
  r.FSamples = std::max<std::int64_t>(0, samples);
  r.FText = std::move(window);
  return r;
}

// An unmeasured figure gives NaN, which makes ordered comparisons false and spreads through sums.
// Callers test Measured() first, as Compare and ToJson do.
double TReading::Value() const { return FMeasured ? FValue : NAN; }

// Returns a reference, so the measured case needs a string that outlives the call; hence the
// static empty one.
const std::string& TReading::Reason() const {
  static const std::string none;
  return FMeasured ? none : FText;
}

TFigure::TFigure(std::string key, std::string label, TReading reading, std::string unit,
                 EBetter better, int decimals)
    : Key(std::move(key)),
      Label(std::move(label)),
      Reading(std::move(reading)),
      Unit(std::move(unit)),
      Better(better),
      Decimals(decimals) {}

// A linear search in which the first of two equal keys wins. The pointer leads into the sheet's
// own list, so it holds only while the sheet lives and its figures are not changed.
const TFigure* TSheet::Find(const std::string& key) const {
  for (const TFigure& f : Figures)
    if (f.Key == key) return &f;
  return nullptr;
}

TController ControllerOf(const dinput::TNativeInfo& info) {
  return {info.Name, info.Vendor, info.Product, info.Bus, info.Driver};
}

// UTC, with the Z that says so, so that sheets taken in different time zones sort and compare as
// text. The result has 20 characters, well within the buffer.
std::string TakenNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

// Writes the current layout, kVersion. FromJson looks the fields up by these exact names, so a
// name changed here has to change there too, with older files still in mind.
std::string ToJson(const TSheet& sheet) {
  QJsonObject o;
  o[QStringLiteral("layout")] = QLatin1String(kLayout);
  o[QStringLiteral("version")] = kVersion;
  o[QStringLiteral("kind")] = Q(sheet.Kind);
  o[QStringLiteral("taken")] = Q(sheet.Taken);
  QJsonObject c;
  c[QStringLiteral("name")] = Q(sheet.Controller.Name);
  // Four hex digits and the terminator fit the 8 bytes; an id of 0x5e is written as "005e". The
  // ids are strings, and FromJson parses them in base 16.
  char id[8];
  std::snprintf(id, sizeof(id), "%04x", sheet.Controller.Vendor);
  c[QStringLiteral("vendor")] = QLatin1String(id);
  std::snprintf(id, sizeof(id), "%04x", sheet.Controller.Product);
  c[QStringLiteral("product")] = QLatin1String(id);
  c[QStringLiteral("bus")] = sheet.Controller.Bus;
  c[QStringLiteral("driver")] = Q(sheet.Controller.Driver);
  o[QStringLiteral("controller")] = c;
  QJsonArray axes, notes, list;
  for (const std::string& a : sheet.Axes) axes.append(Q(a));
  for (const std::string& n : sheet.Notes) notes.append(Q(n));
  o[QStringLiteral("axes")] = axes;
  o[QStringLiteral("notes")] = notes;
  for (const TFigure& f : sheet.Figures) {
    QJsonObject j;
    j[QStringLiteral("key")] = Q(f.Key);
    j[QStringLiteral("label")] = Q(f.Label);
    // A figure not measured is null, with the reason.
    if (f.Measured()) {
      j[QStringLiteral("value")] = f.Value();
      j[QStringLiteral("window")] = Q(f.Reading.Window());
      // JSON numbers are doubles, so the 64-bit count is converted; it stays exact up to 2^53.
      j[QStringLiteral("samples")] = static_cast<double>(f.Reading.Samples());
      if (f.Reading.IsDeclared()) j[QStringLiteral("declared")] = true;
    } else {
      j[QStringLiteral("value")] = QJsonValue();
      j[QStringLiteral("not_measured")] = Q(f.Reading.Reason());
    }
    j[QStringLiteral("unit")] = Q(f.Unit);
    j[QStringLiteral("better")] = QLatin1String(BetterName(f.Better));
    j[QStringLiteral("decimals")] = f.Decimals;
    list.append(j);
  }
  o[QStringLiteral("figures")] = list;
  QJsonObject series;
  // The series are members of one object, so two with the same key would leave only the later one
  // in the file.
  for (const TSeries& s : sheet.Series) {
    QJsonArray values;
    for (double v : s.Values) values.append(v);
    series[Q(s.Key)] = values;
  }
  o[QStringLiteral("series")] = series;
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// Clears `out` first, then checks layout and version before it reads the content. After a false
// return `out` may hold the part read so far, so use it only when the result is true.
bool FromJson(const std::string& text, TSheet& out, std::string& why) {
  out = {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError) {
    why = "it is no JSON (" + error.errorString().toStdString() + " at byte " +
          std::to_string(error.offset) + ")";
    return false;
  }
  const QJsonObject o = doc.object();
  // object() gives an empty object when the document is an array, so the lookup is harmless and
  // both cases end in the same message.
  if (!doc.isObject() || o.value(QStringLiteral("layout")).toString() != QLatin1String(kLayout)) {
    why = std::string("it is no sheet of figures (its \"layout\" is not \"") + kLayout + "\")";
    return false;
  }
  // toInt(0) returns 0 when the version is absent, a string or a fraction such as 1.5, so these
  // cases all fail the test below.
  const int version = o.value(QStringLiteral("version")).toInt(0);
  if (version < 1) {
    why = "its \"version\" is missing or no whole number above 0";
    return false;
  }
  if (version > kVersion) {
    why = "it is of a newer layout (version " + std::to_string(version) +
          ") than this program reads (" + std::to_string(kVersion) + ")";
    return false;
  }
  out.Kind = S(o.value(QStringLiteral("kind")));
  out.Taken = S(o.value(QStringLiteral("taken")));
  const QJsonObject c = o.value(QStringLiteral("controller")).toObject();
  out.Controller.Name = S(c.value(QStringLiteral("name")));
  bool okV = false, okP = false;
  out.Controller.Vendor =
      static_cast<std::uint16_t>(c.value(QStringLiteral("vendor")).toString().toUInt(&okV, 16));
  out.Controller.Product =
      static_cast<std::uint16_t>(c.value(QStringLiteral("product")).toString().toUInt(&okP, 16));
  out.Controller.Bus = static_cast<std::uint16_t>(c.value(QStringLiteral("bus")).toInt());
  out.Controller.Driver = S(c.value(QStringLiteral("driver")));
  if (out.Kind.empty() || !okV || !okP) {
    why = "its \"kind\" or its controller's \"vendor\" and \"product\" are missing";
    return false;
  }
  for (const QJsonValue& a : o.value(QStringLiteral("axes")).toArray()) out.Axes.push_back(S(a));
  for (const QJsonValue& n : o.value(QStringLiteral("notes")).toArray()) out.Notes.push_back(S(n));
  for (const QJsonValue& v : o.value(QStringLiteral("figures")).toArray()) {
    const QJsonObject j = v.toObject();
    std::string key = S(j.value(QStringLiteral("key")));
    const QJsonValue value = j.value(QStringLiteral("value"));
    // An explicit null means "not measured" and is accepted. An absent value is undefined in Qt,
    // neither a double nor null, so it is rejected together with strings and booleans.
    if (key.empty() || !(value.isDouble() || value.isNull())) {
      why = "a figure has no \"key\" or no number as its \"value\"";
      return false;
    }
    // No controller gives a figure near these (a 32-bit range in counts, a
    // day in microseconds): a file with one is no run of ours.
    if (value.isDouble() && std::fabs(value.toDouble()) > kMostFigure) {
      why = "the figure \"" + key + "\" is outside what a controller can give";
      return false;
    }
    // The first layout said neither the window nor why a value was null.
    TReading reading =
        value.isNull()
            ? TReading::Not(version < 2 ? std::string("not measured (the file does not say why)")
                                        : S(j.value(QStringLiteral("not_measured"))))
            : TReading::Stored(
                  value.toDouble(),
                  version < 2 ? std::string("a window the file does not say")
                              : S(j.value(QStringLiteral("window"))),
                  static_cast<std::int64_t>(j.value(QStringLiteral("samples")).toDouble(0)),
                  j.value(QStringLiteral("declared")).toBool(false));
    // Decimals are kept within 0 to 6 because they become a printf precision in ValueText and a
    // power of ten in Compare; an absent number gives 1.
    out.Figures.emplace_back(std::move(key), S(j.value(QStringLiteral("label"))),
                             std::move(reading), S(j.value(QStringLiteral("unit"))),
                             BetterOf(j.value(QStringLiteral("better")).toString()),
                             std::clamp(j.value(QStringLiteral("decimals")).toInt(1), 0, 6));
  }
  // QJsonObject iterates in key order, so the series come back sorted by key, not in the order
  // they had when the sheet was written.
  const QJsonObject series = o.value(QStringLiteral("series")).toObject();
  for (auto it = series.begin(); it != series.end(); ++it) {
    TSeries s{it.key().toStdString(), {}};
    for (const QJsonValue& v : it.value().toArray()) s.Values.push_back(v.toDouble());
    out.Series.push_back(std::move(s));
  }
  return true;
}

bool ReadSheet(const std::string& path, TSheet& out, std::string& why) {
  std::string text;
  // The result is an errno value, 0 for success. EFBIG gets its own words, as here it means the
  // limit of 4 MiB and not a limit of the file system.
  if (const int e = ReadFileBounded(path, kMostBytes, text); e != 0) {
    why = e == EFBIG ? std::string("it is larger than a sheet of figures can be")
                     : std::string(std::strerror(e));
    return false;
  }
  return FromJson(text, out, why);
}

bool WriteSheet(const std::string& path, const TSheet& sheet, std::string& why) {
  if (const int e = ReplaceFile(path, ToJson(sheet)); e != 0) {
    why = std::strerror(e);
    return false;
  }
  return true;
}

// An empty result means the same controller, judged by vendor and product id alone: two pads of
// one model count as the same. Compare uses the text directly as its reason.
std::string OtherController(const TSheet& earlier, std::uint16_t vendor, std::uint16_t product) {
  if (earlier.Controller.Vendor == vendor && earlier.Controller.Product == product) return "";
  char buf[160];
  std::snprintf(buf, sizeof(buf), "it is another controller's (%04x:%04x, this one is %04x:%04x)",
                earlier.Controller.Vendor, earlier.Controller.Product, vendor, product);
  return buf;
}

// The results point into both sheets (Now and Then), so both must outlive `out` and keep their
// figure lists unchanged. Only figures of `now` are walked; one that exists only in the earlier
// sheet gets no entry.
bool Compare(const TSheet& earlier, const TSheet& now, std::vector<TCompared>& out,
             std::string& why) {
  out.clear();
  if (earlier.Kind != now.Kind) {
    why = "it holds a " + earlier.Kind + " test's figures, not a " + now.Kind + " test's";
    return false;
  }
  // The assignment also empties `why` when the controllers match, so no earlier reason is left in
  // it after success.
  if (why = OtherController(earlier, now.Controller.Vendor, now.Controller.Product); !why.empty())
    return false;
  for (const TFigure& f : now.Figures) {
    TCompared c;
    c.Now = &f;
    const TFigure* e = earlier.Find(f.Key);
    // Then is set even when a side was not measured. ComparedLines needs this to tell a figure
    // absent from the earlier run from one that was there without a usable value.
    c.Then = e;
    // Nothing is compared with what was not measured, on either side.
    c.HadEarlier = e && e->Measured() && f.Measured();
    if (c.HadEarlier) {
      c.Earlier = e->Value();
      c.Change = f.Value() - e->Value();
      // A change within the figure's shown precision is none.
      const double least = 0.5 * std::pow(10.0, -f.Decimals);
      // With 1 decimal the threshold is 0.05: going from 4.02 to 4.05 gives no verdict, while
      // going from 4.0 to 4.2 does. Change itself is kept either way.
      if (std::fabs(c.Change) > least) {
        switch (f.Better) {
          case EBetter::Lower: c.Verdict = c.Change < 0 ? 1 : -1; break;
          case EBetter::Higher: c.Verdict = c.Change > 0 ? 1 : -1; break;
          case EBetter::Nearer:
            // Distance from zero decides, not the sign of the change: -3 to 2 is better, 2 to -3
            // is worse, and 5 to -5 is neither, although the change is -10.
            c.Verdict = std::fabs(f.Value()) < std::fabs(e->Value())   ? 1
                        : std::fabs(f.Value()) > std::fabs(e->Value()) ? -1
                                                                       : 0;
            break;
          case EBetter::None: break;
        }
      }
    }
    out.push_back(c);
  }
  return true;
}

// Values from 1e9 up, in either direction, switch to six significant digits: 1234567890 prints as
// 1.23457e+09. Smaller ones use the figure's own decimals.
std::string ValueText(const TFigure& f) {
  if (!f.Measured()) return "not measured";
  char buf[64];
  // Bounded whatever the value: never a number of dozens of digits.
  if (std::fabs(f.Value()) >= 1e9)
    std::snprintf(buf, sizeof(buf), "%.6g", f.Value());
  else
    std::snprintf(buf, sizeof(buf), "%.*f", f.Decimals, f.Value());
  return buf;
}

std::string ValueWithUnit(const TFigure& f) {
  if (!f.Measured()) return "not measured: " + f.Reading.Reason();
  const std::string v = ValueText(f);
  return f.Unit.empty() ? v : v + " " + f.Unit;
}

// The order of the tests matters: a declared reading has 0 samples and must be caught before the
// sample test would put "over" in front of its source. An unmeasured reading gives an empty text,
// which WindowLine takes as no heading.
std::string WindowText(const TReading& r) {
  if (!r.Measured()) return "";
  if (r.IsDeclared()) return r.Window();
  if (r.Window().empty()) return "over a window not said";
  if (r.Samples() <= 0) return "over " + r.Window();
  return "over " + r.Window() + " (" + std::to_string(r.Samples()) + " samples)";
}

namespace {
// The line that leads a run of figures of one window.
void WindowLine(const TFigure& f, std::string& last, std::string& out) {
  // The sample number is part of the text compared, so figures of one window with different counts
  // get separate headings. An unmeasured figure leaves `last` as it was, so the same heading is
  // not repeated after it.
  const std::string w = WindowText(f.Reading);
  if (w.empty() || w == last) return;
  last = w;
  out += w + ":\n";
}
}  // namespace

std::string SheetLines(const TSheet& sheet) {
  std::string out, window;
  for (const std::string& n : sheet.Notes) out += "note: " + n + "\n";
  for (const TFigure& f : sheet.Figures) {
    WindowLine(f, window, out);
    out += f.Label + ": " + ValueWithUnit(f) + "\n";
  }
  return out;
}

std::string ComparedLines(const std::vector<TCompared>& compared) {
  std::string out, window;
  for (const TCompared& c : compared) {
    const TFigure& f = *c.Now;
    WindowLine(f, window, out);
    out += f.Label + ": " + ValueWithUnit(f);
    if (!c.Then) {
      out += ", not in the earlier run\n";
      continue;
    }
    // The figure exists in both runs but one side lacks a value. If the earlier one was measured,
    // the gap is in the current run, which ValueWithUnit has already explained at the start of the
    // line.
    if (!c.HadEarlier) {
      out += c.Then->Measured() ? ", was " + ValueWithUnit(*c.Then) + ": not compared\n"
                                : ", not measured in the earlier run (" + c.Then->Reading.Reason() +
                                      "): not compared\n";
      continue;
    }
    // The plus flag prints a sign for a rise as well as a fall. A median going from 1000 to 990 us
    // reads ", was 1000 us, -10: better".
    char change[64];
    if (std::fabs(c.Change) >= 1e9)
      std::snprintf(change, sizeof(change), "%+.6g", c.Change);
    else
      std::snprintf(change, sizeof(change), "%+.*f", f.Decimals, c.Change);
    out += ", was " + ValueWithUnit(*c.Then) + ", " + change +
           (c.Verdict > 0   ? ": better"
            : c.Verdict < 0 ? ": worse"
                            : "") +
           "\n";
  }
  return out;
}

// An empty string means there is nothing to note; RateSheet then adds no line.
std::string RateNote(std::uint16_t bus) {
  return bus == 0x05 ? "over Bluetooth the connection, not the pad, may set the rate" : "";
}

// The figure keys are what Compare matches on, so renaming one makes it "not in the earlier run"
// against sheets already saved.
TSheet RateSheet(const TRateRunFigures& f, const dinput::TNativeInfo& info,
                 const std::string& window) {
  TSheet s;
  s.Kind = "rate";
  s.Taken = TakenNow();
  s.Controller = ControllerOf(info);
  if (const std::string note = RateNote(info.Bus); !note.empty()) s.Notes.push_back(note);
  if (f.Breaks > 0)
    s.Notes.push_back("unplugged " + std::to_string(f.Breaks) +
                      (f.Breaks == 1 ? " time" : " times") +
                      ": the time it was away is no report interval");
  const TWindow w{window, f.Intervals};
  // Intervals lie between reports, so a single report gives none. This reason is set apart because
  // Of would say that no frame came, which is untrue after one report.
  const std::string none =
      f.Intervals == 0 ? "fewer than two reports came in " + window : std::string();
  const auto add = [&](const char* key, const char* label, double v, const char* unit,
                       EBetter better, int decimals) {
    s.Figures.emplace_back(key, label, none.empty() ? TReading::Of(v, w) : TReading::Not(none),
                           unit, better, decimals);
  };
  // Made with Count rather than `add`, so that a run without intervals still shows a measured 0
  // beside the figures that have only a reason.
  s.Figures.emplace_back("rate.intervals", "Intervals", TReading::Count(f.Intervals, w), "",
                         EBetter::None, 0);
  add("rate.median_us", "Median interval", static_cast<double>(f.MedianUs), "us", EBetter::Lower,
      0);
  add("rate.median_hz", "Rate (of the median)", f.MedianHz, "Hz", EBetter::Higher, 1);
  add("rate.jitter_us", "Jitter (standard deviation)", f.JitterUs, "us", EBetter::Lower, 1);
  add("rate.p1_us", "1st percentile", static_cast<double>(f.P1Us), "us", EBetter::None, 0);
  add("rate.p99_us", "99th percentile", static_cast<double>(f.P99Us), "us", EBetter::Lower, 0);
  add("rate.late", "Later than twice the median", f.Late, "", EBetter::Lower, 0);
  add("rate.longest_gap_us", "Longest gap", static_cast<double>(f.LongestGapUs), "us",
      EBetter::Lower, 0);
  const TPollingDbFigures& p = f.PollingDb;
  // This method has its own window and sample number, as it counts changes of the stick and not
  // reports. Its figures can be unmeasured while the rate figures above have values, for instance
  // when the stick was left at rest.
  const TWindow changes{"the stick's changes away from its centre in " + window, p.Samples};
  const auto poll = [&](const char* key, const char* label, double v, const char* unit,
                        EBetter better) {
    s.Figures.emplace_back(key, label,
                           p.Samples > 0 ? TReading::Of(v, changes)
                                         : TReading::Not("the stick did not move away from its "
                                                         "centre in " +
                                                         window),
                           unit, better, 2);
  };
  s.Figures.emplace_back("gamepadla.samples", "Polling database's method: stick changes kept",
                         TReading::Count(p.Samples, changes), "", EBetter::None, 0);
  poll("gamepadla.rate_hz", "Polling database's method: rate", p.RateHz, "Hz", EBetter::Higher);
  poll("gamepadla.mean_ms", "Polling database's method: mean interval", p.MeanMs, "ms",
       EBetter::Lower);
  poll("gamepadla.min_ms", "Polling database's method: shortest", p.MinMs, "ms", EBetter::None);
  poll("gamepadla.max_ms", "Polling database's method: longest", p.MaxMs, "ms", EBetter::Lower);
  poll("gamepadla.jitter_ms", "Polling database's method: jitter", p.JitterMs, "ms",
       EBetter::Lower);
  return s;
}

}  // namespace figures
