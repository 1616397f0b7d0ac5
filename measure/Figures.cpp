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

const char* BetterName(EBetter b) {
  switch (b) {
    case EBetter::Lower: return "lower";
    case EBetter::Higher: return "higher";
    case EBetter::Nearer: return "nearer-zero";
    case EBetter::None: break;
  }
  return "none";
}

EBetter BetterOf(const QString& name) {
  if (name == QLatin1String("lower")) return EBetter::Lower;
  if (name == QLatin1String("higher")) return EBetter::Higher;
  if (name == QLatin1String("nearer-zero")) return EBetter::Nearer;
  return EBetter::None;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

}  // namespace

const TFigure* TSheet::Find(const std::string& key) const {
  for (const TFigure& f : Figures)
    if (f.Key == key) return &f;
  return nullptr;
}

TController ControllerOf(const dinput::TNativeInfo& info) {
  return {info.Name, info.Vendor, info.Product, info.Bus, info.Driver};
}

std::string TakenNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

std::string ToJson(const TSheet& sheet) {
  QJsonObject o;
  o[QStringLiteral("layout")] = QLatin1String(kLayout);
  o[QStringLiteral("version")] = kVersion;
  o[QStringLiteral("kind")] = Q(sheet.Kind);
  o[QStringLiteral("taken")] = Q(sheet.Taken);
  QJsonObject c;
  c[QStringLiteral("name")] = Q(sheet.Controller.Name);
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
    // A figure that could not be taken (no such value) is written as null.
    j[QStringLiteral("value")] = std::isfinite(f.Value) ? QJsonValue(f.Value) : QJsonValue();
    j[QStringLiteral("unit")] = Q(f.Unit);
    j[QStringLiteral("better")] = QLatin1String(BetterName(f.Better));
    j[QStringLiteral("decimals")] = f.Decimals;
    list.append(j);
  }
  o[QStringLiteral("figures")] = list;
  QJsonObject series;
  for (const TSeries& s : sheet.Series) {
    QJsonArray values;
    for (double v : s.Values) values.append(v);
    series[Q(s.Key)] = values;
  }
  o[QStringLiteral("series")] = series;
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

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
  if (!doc.isObject() || o.value(QStringLiteral("layout")).toString() != QLatin1String(kLayout)) {
    why = std::string("it is no sheet of figures (its \"layout\" is not \"") + kLayout + "\")";
    return false;
  }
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
    TFigure f;
    f.Key = S(j.value(QStringLiteral("key")));
    const QJsonValue value = j.value(QStringLiteral("value"));
    if (f.Key.empty() || !(value.isDouble() || value.isNull())) {
      why = "a figure has no \"key\" or no number as its \"value\"";
      return false;
    }
    f.Label = S(j.value(QStringLiteral("label")));
    f.Value = value.isNull() ? NAN : value.toDouble();
    f.Unit = S(j.value(QStringLiteral("unit")));
    f.Better = BetterOf(j.value(QStringLiteral("better")).toString());
    f.Decimals = std::clamp(j.value(QStringLiteral("decimals")).toInt(1), 0, 6);
    out.Figures.push_back(std::move(f));
  }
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

bool Compare(const TSheet& earlier, const TSheet& now, std::vector<TCompared>& out,
             std::string& why) {
  out.clear();
  if (earlier.Kind != now.Kind) {
    why = "it holds a " + earlier.Kind + " test's figures, not a " + now.Kind + " test's";
    return false;
  }
  if (earlier.Controller.Vendor != now.Controller.Vendor ||
      earlier.Controller.Product != now.Controller.Product) {
    char buf[160];
    std::snprintf(buf, sizeof(buf), "it is another controller's (%04x:%04x, this one is %04x:%04x)",
                  earlier.Controller.Vendor, earlier.Controller.Product, now.Controller.Vendor,
                  now.Controller.Product);
    why = buf;
    return false;
  }
  for (const TFigure& f : now.Figures) {
    TCompared c;
    c.Now = &f;
    const TFigure* e = earlier.Find(f.Key);
    c.HadEarlier = e && std::isfinite(e->Value) && std::isfinite(f.Value);
    if (c.HadEarlier) {
      c.Earlier = e->Value;
      c.Change = f.Value - e->Value;
      // A change within the figure's shown precision is none.
      const double least = 0.5 * std::pow(10.0, -f.Decimals);
      if (std::fabs(c.Change) > least) {
        switch (f.Better) {
          case EBetter::Lower: c.Verdict = c.Change < 0 ? 1 : -1; break;
          case EBetter::Higher: c.Verdict = c.Change > 0 ? 1 : -1; break;
          case EBetter::Nearer:
            c.Verdict = std::fabs(f.Value) < std::fabs(e->Value)   ? 1
                        : std::fabs(f.Value) > std::fabs(e->Value) ? -1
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

std::string ValueText(const TFigure& f) {
  if (!std::isfinite(f.Value)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.*f", f.Decimals, f.Value);
  return buf;
}

namespace {
std::string WithUnit(const TFigure& f, const std::string& value) {
  return f.Unit.empty() || value == "-" ? value : value + " " + f.Unit;
}
}  // namespace

std::string SheetLines(const TSheet& sheet) {
  std::string out;
  for (const std::string& n : sheet.Notes) out += "note: " + n + "\n";
  for (const TFigure& f : sheet.Figures) out += f.Label + ": " + WithUnit(f, ValueText(f)) + "\n";
  return out;
}

std::string ComparedLines(const std::vector<TCompared>& compared) {
  std::string out;
  for (const TCompared& c : compared) {
    const TFigure& f = *c.Now;
    out += f.Label + ": " + WithUnit(f, ValueText(f));
    if (!c.HadEarlier) {
      out += ", not in the earlier run\n";
      continue;
    }
    TFigure earlier = f;
    earlier.Value = c.Earlier;
    char change[64];
    std::snprintf(change, sizeof(change), "%+.*f", f.Decimals, c.Change);
    out += ", was " + WithUnit(f, ValueText(earlier)) + ", " + change +
           (c.Verdict > 0   ? ": better"
            : c.Verdict < 0 ? ": worse"
                            : "") +
           "\n";
  }
  return out;
}

std::string RateNote(std::uint16_t bus) {
  return bus == 0x05 ? "over Bluetooth the connection, not the pad, may set the rate" : "";
}

TSheet RateSheet(const TRateRunFigures& f, const dinput::TNativeInfo& info) {
  TSheet s;
  s.Kind = "rate";
  s.Taken = TakenNow();
  s.Controller = ControllerOf(info);
  if (const std::string note = RateNote(info.Bus); !note.empty()) s.Notes.push_back(note);
  const auto add = [&](const char* key, const char* label, double v, const char* unit,
                       EBetter better, int decimals) {
    s.Figures.push_back({key, label, v, unit, better, decimals});
  };
  add("rate.intervals", "Intervals", f.Intervals, "", EBetter::None, 0);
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
  const bool any = p.Samples > 0;
  add("gamepadla.samples", "Polling database's method: stick changes kept", p.Samples, "",
      EBetter::None, 0);
  add("gamepadla.rate_hz", "Polling database's method: rate", any ? p.RateHz : NAN, "Hz",
      EBetter::Higher, 2);
  add("gamepadla.mean_ms", "Polling database's method: mean interval", any ? p.MeanMs : NAN, "ms",
      EBetter::Lower, 2);
  add("gamepadla.min_ms", "Polling database's method: shortest", any ? p.MinMs : NAN, "ms",
      EBetter::None, 2);
  add("gamepadla.max_ms", "Polling database's method: longest", any ? p.MaxMs : NAN, "ms",
      EBetter::Lower, 2);
  add("gamepadla.jitter_ms", "Polling database's method: jitter", any ? p.JitterMs : NAN, "ms",
      EBetter::Lower, 2);
  return s;
}

}  // namespace figures
