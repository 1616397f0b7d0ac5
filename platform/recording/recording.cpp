#include "platform/recording/recording.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/dinput/code_names.h"
#include "platform/dinput/udev_rules.h"
#include "platform/text.h"

namespace replay {
namespace {

void SetCode(TDescription& d, unsigned type, unsigned code) {
  switch (type) {
    case EV_SYN:
      if (code < EV_CNT) d.Types.set(code);
      break;
    case EV_KEY: d.Keys.set(code); break;
    case EV_REL: d.Rel.set(code); break;
    case EV_ABS: d.Abs.set(code); break;
    case EV_MSC: d.Msc.set(code); break;
    case EV_FF: d.Ff.set(code); break;
    default: break;  // switches, LEDs, sounds, repeat: not played here
  }
}

class TEvemuReader {
 public:
  TEvemuReader(TReadResult& out, TSkips& skips) : FOut(out), FSkips(skips) {}

  enum class EResult { Read, Wrong, EventsBegin };
  EResult Line(std::size_t number, std::string_view line) {
    FNumber = number;
    if (line.empty()) return EResult::Read;
    if (line.front() == '#') return EResult::Read;
    // What follows a '#' on a line is a comment, but for a name's.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos && line[0] != 'N')
      line = line.substr(0, hash);
    if (line.size() < 2 || line[1] != ':')
      return Fail("neither a comment nor a line of the form \"X: ...\"");
    const char kind = line[0];
    const std::string_view rest = line.substr(2);
    bool ok = true;
    switch (kind) {
      case 'E': return DescriptionWhole() ? EResult::EventsBegin : EResult::Wrong;
      case 'N': {
        std::size_t from = 0;
        while (from < rest.size() && rest[from] == ' ') ++from;
        FRec.Device.Name = NameFromFile(rest.substr(from));
        FNamed = true;
        break;
      }
      case 'I': ok = Ids(rest); break;
      case 'P': ok = Mask(rest, true); break;
      case 'B': ok = Mask(rest, false); break;
      case 'A': ok = Abs(rest); break;
      case 'L':
      case 'S': break;  // LED and switch states: nothing to play
      default:
        return Fail(std::string("an unknown line kind '") +
                    Printable(std::string(1, kind), ECharset::Ascii) + "'");
    }
    return ok ? EResult::Read : EResult::Wrong;
  }

  // The description read: the recording, its events not yet read.
  bool Finish(TRecording& out) {
    if (!FNamed) {
      Fail("no device name (an \"N:\" line): this is no evemu file");
      return false;
    }
    if (!DescriptionWhole()) return false;
    out = std::move(FRec);
    return true;
  }

 private:
  EResult Fail(const std::string& what) {
    FOut.Error = "line " + std::to_string(FNumber) + ": " + what;
    return EResult::Wrong;
  }

  bool Ids(std::string_view rest) {
    const auto w = Words(rest);
    unsigned v[4];
    if (w.size() != 4) return Fail("\"I:\" needs bus, vendor, product and version"), false;
    for (int i = 0; i < 4; ++i)
      if (!Number(w[static_cast<std::size_t>(i)], v[i], 16) || v[i] > 0xFFFF)
        return Fail("\"I:\" needs four hexadecimal numbers up to ffff"), false;
    FRec.Device.Bus = static_cast<std::uint16_t>(v[0]);
    FRec.Device.Vendor = static_cast<std::uint16_t>(v[1]);
    FRec.Device.Product = static_cast<std::uint16_t>(v[2]);
    FRec.Device.Version = static_cast<std::uint16_t>(v[3]);
    return true;
  }

  // "P: 8 bytes" (properties) or "B: type 8 bytes" (codes of a type), each
  // line the next 8 bytes of its mask.
  bool Mask(std::string_view rest, bool props) {
    const auto w = Words(rest);
    std::size_t first = 0;
    unsigned type = 0;
    if (!props) {
      if (w.empty() || !Number(w[0], type, 16)) return Fail("\"B:\" needs an event type"), false;
      if (type >= EV_CNT)
        return Fail("event type " + std::to_string(type) + " does not exist"), false;
      first = 1;
    }
    if (w.size() - first != 8)
      return Fail(props ? "\"P:\" needs 8 bytes" : "\"B:\" needs a type and 8 bytes"), false;
    std::size_t& offset = props ? FPropBytes : FMaskBytes[type];
    // A SYN mask is the mask of event types.
    const unsigned count = props ? INPUT_PROP_CNT : type == EV_SYN ? EV_CNT : CodeCount(type);
    for (std::size_t i = 0; i < 8; ++i) {
      unsigned byte = 0;
      if (!Number(w[first + i], byte, 16) || byte > 0xFF)
        return Fail("a mask byte that is no hexadecimal byte"), false;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(byte >> bit & 1u)) continue;
        const std::size_t code = (offset + i) * 8 + bit;
        if (code >= count) {
          FSkips.Add(FNumber, "a code past the last of its type");
          continue;
        }
        if (props)
          FRec.Device.Props.set(code);
        else
          SetCode(FRec.Device, type, static_cast<unsigned>(code));
      }
    }
    if (offset > 4096) return Fail("too many mask lines"), false;
    offset += 8;
    return true;
  }

  bool Abs(std::string_view rest) {
    const auto w = Words(rest);
    if (w.size() != 5 && w.size() != 6)
      return Fail("\"A:\" needs a code, min, max, fuzz, flat and resolution"), false;
    unsigned code = 0;
    if (!Number(w[0], code, 16) || code >= ABS_CNT)
      return Fail("an absolute axis code that does not exist"), false;
    int v[5] = {};
    for (std::size_t i = 1; i < w.size(); ++i)
      if (!Number(w[i], v[i - 1])) return Fail("an axis value that is no 32-bit number"), false;
    if (v[0] > v[1]) return Fail("an axis whose minimum is above its maximum"), false;
    FRec.Device.AbsValues[code] = {
        .Min = v[0], .Max = v[1], .Resolution = v[4], .Fuzz = v[2], .Flat = v[3]};
    return true;
  }

  // Every axis the masks declare has its "A:" line: a file cut off inside
  // its description is no device without axes.
  bool DescriptionWhole() {
    for (unsigned code = 0; code < ABS_CNT; ++code)
      if (FRec.Device.Abs.test(code) && !FRec.Device.AbsValues.count(code)) {
        Fail("the description ends before the \"A:\" line of " + dinput::CodeName(EV_ABS, code) +
             ": the file is cut off");
        return false;
      }
    return true;
  }

  TReadResult& FOut;
  TSkips& FSkips;
  TRecording FRec;
  std::size_t FNumber = 0;
  bool FNamed = false;
  std::size_t FPropBytes = 0;
  std::size_t FMaskBytes[EV_CNT] = {};
};

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%0*x", digits, v);
  return buf;
}

// A mask as evemu writes it: 8 bytes a line.
template <std::size_t N>
std::string MaskLines(const char* lead, const std::bitset<N>& bits, std::size_t bytes) {
  std::string out;
  for (std::size_t line = 0; line * 8 < bytes; ++line) {
    out += lead;
    for (std::size_t b = 0; b < 8; ++b) {
      unsigned byte = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const std::size_t code = (line * 8 + b) * 8 + bit;
        if (code < N && bits.test(code)) byte |= 1u << bit;
      }
      out += " " + Hex(byte, 2);
    }
    out += "\n";
  }
  return out;
}

}  // namespace

bool TDescription::Has(unsigned type, unsigned code) const {
  switch (type) {
    case EV_SYN: return true;
    case EV_KEY: return code < KEY_CNT && Keys.test(code);
    case EV_REL: return code < REL_CNT && Rel.test(code);
    case EV_ABS: return code < ABS_CNT && Abs.test(code);
    case EV_MSC: return code < MSC_CNT && Msc.test(code);
    case EV_FF: return code < FF_CNT && Ff.test(code);
    default: return false;
  }
}

std::string NotAController(const TDescription& d) {
  dinput::evdev::TCapabilities caps;
  caps.Keys = d.Keys;
  caps.Abs = d.Abs;
  caps.Props = d.Props;
  for (unsigned rel : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL})
    if (d.Rel.test(rel)) return "it moves the pointer or scrolls, as a mouse does";
  if (dinput::evdev::IsGameController(caps)) return {};
  return dinput::evdev::UdevJoystickVerdict(caps).Reason;
}

std::string NameFromFile(std::string_view name) {
  std::string out(name.substr(0, 255));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool CheckEvents(TRecording& rec, TSkips& skips, std::string& error, std::uint64_t& endOffset,
                 std::size_t& endLine) {
  TEventStream stream(rec, &skips);
  TEvent e;
  bool first = true;
  rec.EventCount = 0;
  while (stream.Next(e)) {
    if (first) rec.FirstUs = e.TimeUs;
    first = false;
    rec.LastUs = e.TimeUs;
    ++rec.EventCount;
  }
  error = stream.Error();
  endOffset = stream.EndOffset();
  endLine = stream.EndLine();
  return error.empty();
}

TReadResult ReadEvemu(std::shared_ptr<const TSource> source) {
  TReadResult out;
  if (source->Size() > kMaxFileBytes) {
    out.Error = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return out;
  }
  TSkips skips(&out.Skipped);
  TEvemuReader reader(out, skips);
  TLineReader lines(source, 0, 1);
  bool events = false;
  for (std::string_view line;;) {
    const TLineReader::EResult read = lines.Next(line);
    if (read == TLineReader::EResult::End) break;
    if (read == TLineReader::EResult::TooLong) {
      out.Error = "line " + std::to_string(lines.Number()) + ": longer than " +
                  std::to_string(kMaxLine) + " bytes";
      return out;
    }
    const TEvemuReader::EResult r = reader.Line(lines.Number(), line);
    if (r == TEvemuReader::EResult::Wrong) return out;
    if (r == TEvemuReader::EResult::EventsBegin) {
      events = true;
      break;
    }
  }
  TRecording rec;
  if (!reader.Finish(rec)) return out;
  rec.Format = EFormat::Evemu;
  rec.Source = source;
  rec.EventsBegin = events ? lines.LineOffset() : source->Size();
  rec.EventsLine = events ? lines.Number() : lines.Number() + 1;
  std::uint64_t end = 0;
  std::size_t endLine = 0;
  if (!CheckEvents(rec, skips, out.Error, end, endLine)) {
    out.Skipped.clear();
    return out;
  }
  skips.Finish();
  out.Recordings.push_back(std::move(rec));
  return out;
}

TReadResult ReadEvemu(std::string_view text) {
  return ReadEvemu(TSource::OfText(std::string(text)));
}

TReadResult ReadLibinputRecord(std::string_view text) {
  return ReadLibinputRecord(TSource::OfText(std::string(text)));
}

std::string EvemuDescription(const TDescription& d) {
  std::string out = "# EVEMU 1.3\n# Recorded by Tamric axiscope\n";
  out += "# Input device name: \"" + Printable(d.Name, ECharset::Ascii) + "\"\n";
  out += "# Input device ID: bus 0x" + Hex(d.Bus, 2) + " vendor 0x" + Hex(d.Vendor, 2) +
         " product 0x" + Hex(d.Product, 2) + " version 0x" + Hex(d.Version, 2) + "\n";
  out += "N: " + Printable(d.Name, ECharset::Ascii) + "\n";
  out += "I: " + Hex(d.Bus, 4) + " " + Hex(d.Vendor, 4) + " " + Hex(d.Product, 4) + " " +
         Hex(d.Version, 4) + "\n";
  out += MaskLines("P:", d.Props, 8);
  std::bitset<EV_CNT> types = d.Types;
  types.set(EV_SYN);
  out += MaskLines("B: 00", types, 8);
  out += MaskLines("B: 01", d.Keys, KEY_CNT / 8);
  out += MaskLines("B: 02", d.Rel, 8);
  out += MaskLines("B: 03", d.Abs, ABS_CNT / 8);
  out += MaskLines("B: 04", d.Msc, 8);
  out += MaskLines("B: 15", d.Ff, FF_CNT / 8);
  for (const auto& [code, v] : d.AbsValues)
    out += "A: " + Hex(code, 2) + " " + std::to_string(v.Min) + " " + std::to_string(v.Max) + " " +
           std::to_string(v.Fuzz) + " " + std::to_string(v.Flat) + " " +
           std::to_string(v.Resolution) + "\n";
  return out;
}

std::string EvemuEvent(const TEvent& e) {
  char line[160];
  const char* type = libevdev_event_type_get_name(e.Type);
  const std::string code = dinput::CodeName(e.Type, e.Code);
  if (e.Type == EV_SYN)
    std::snprintf(
        line, sizeof(line), "E: %lld.%06lld %04x %04x %04d\t# ------------ %s (%d) ----------\n",
        static_cast<long long>(e.TimeUs / 1000000), static_cast<long long>(e.TimeUs % 1000000),
        e.Type, e.Code, e.Value, code.c_str(), e.Value);
  else
    std::snprintf(line, sizeof(line), "E: %lld.%06lld %04x %04x %04d\t# %s / %-20s %d\n",
                  static_cast<long long>(e.TimeUs / 1000000),
                  static_cast<long long>(e.TimeUs % 1000000), e.Type, e.Code, e.Value,
                  type ? type : "?", code.c_str(), e.Value);
  return line;
}

libevdev* NewLibevdev(const TDescription& d) {
  libevdev* dev = libevdev_new();
  // The kernel's name for it is every program's to print: no control bytes.
  libevdev_set_name(dev, Printable(d.Name, ECharset::Ascii).c_str());
  libevdev_set_id_bustype(dev, d.Bus);
  libevdev_set_id_vendor(dev, d.Vendor);
  libevdev_set_id_product(dev, d.Product);
  libevdev_set_id_version(dev, d.Version);
  for (unsigned p = 0; p < INPUT_PROP_CNT; ++p)
    if (d.Props.test(p)) libevdev_enable_property(dev, p);
  for (unsigned c = 0; c < KEY_CNT; ++c)
    if (d.Keys.test(c)) libevdev_enable_event_code(dev, EV_KEY, c, nullptr);
  for (unsigned c = 0; c < REL_CNT; ++c)
    if (d.Rel.test(c)) libevdev_enable_event_code(dev, EV_REL, c, nullptr);
  for (unsigned c = 0; c < MSC_CNT; ++c)
    if (d.Msc.test(c)) libevdev_enable_event_code(dev, EV_MSC, c, nullptr);
  for (unsigned c = 0; c < ABS_CNT; ++c) {
    if (!d.Abs.test(c)) continue;
    input_absinfo abs{};
    if (const auto v = d.AbsValues.find(c); v != d.AbsValues.end())
      dinput::PutAxisValues(v->second, abs);
    libevdev_enable_event_code(dev, EV_ABS, c, &abs);
  }
  return dev;
}

TReadResult ReadRecordingFile(const std::string& path) {
  TReadResult out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.Error = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return out;
  }
  const std::shared_ptr<const TSource> source = TSource::OfFile(fd);
  // libinput's YAML starts with "version:" (after comments, if any).
  bool yaml = false;
  TLineReader lines(source, 0, 1);
  for (std::string_view line; lines.Next(line) == TLineReader::EResult::Line;) {
    const std::string_view word = Trim(line);
    if (word.empty() || word.front() == '#') continue;
    yaml = word.rfind("version:", 0) == 0;
    break;
  }
  out = yaml ? ReadLibinputRecord(source) : ReadEvemu(source);
  if (!out.Error.empty()) out.Error = path + ": " + out.Error;
  return out;
}

}  // namespace replay
