/*
 * Reads a recorded input device out of a file or evemu text, and turns a description back into
 * evemu text or a libevdev device. ReadRecordingFile loads the file, looks at the first text after
 * blanks and comments, and hands everything to ReadLibinputRecord or ReadEvemu. ReadEvemu feeds
 * TEvemuReader one line at a time; the reader gathers the description first, checks the events
 * against it and delivers the recording only in Finish. TDescription::Has decides for both formats
 * which events are kept.
 */
#include "platform/dinput/replay/recording.h"

#include "platform/dinput/code_names.h"
#include "platform/text.h"
#include "platform/dinput/udev_rules.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace replay {
namespace {

// How many skipped lines are named one by one; the rest are counted.
constexpr std::size_t kNamedSkips = 10;

// The highest code of each event type this format carries (its _CNT).
unsigned CodeCount(unsigned type) {
  // The result is one past the highest valid code, so callers test code < count. For a type not
  // listed it is 0, which puts each of its codes out of range.
  switch (type) {
    case EV_SYN: return EV_CNT;  // a SYN mask is the mask of types
    case EV_KEY: return KEY_CNT;
    case EV_REL: return REL_CNT;
    case EV_ABS: return ABS_CNT;
    case EV_MSC: return MSC_CNT;
    case EV_SW: return SW_CNT;
    case EV_LED: return LED_CNT;
    case EV_SND: return SND_CNT;
    case EV_REP: return REP_CNT;
    case EV_FF: return FF_CNT;
    case EV_PWR: return 1;
    case EV_FF_STATUS: return FF_STATUS_MAX + 1;
    default: return 0;
  }
}

// The code must be below CodeCount(type), as Mask makes sure: std::bitset::set throws past its
// size. Types is filled from the mask of type 0 alone, not from the presence of other masks.
void SetCode(TDescription& d, unsigned type, unsigned code) {
  switch (type) {
    case EV_SYN: if (code < EV_CNT) d.Types.set(code); break;
    case EV_KEY: d.Keys.set(code); break;
    case EV_REL: d.Rel.set(code); break;
    case EV_ABS: d.Abs.set(code); break;
    case EV_MSC: d.Msc.set(code); break;
    case EV_FF: d.Ff.set(code); break;
    default: break;  // switches, LEDs, sounds, repeat: not played here
  }
}

// Splits a line into words at blanks (spaces and tabs).
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line, so they live only as long as the text behind it.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Trailing blanks leave at and end both at the line's end, and no empty word is added.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Succeeds only when the whole word is a number that fits T, so the type of out sets the range: an
// int refuses 2147483648, an unsigned refuses a minus sign. Base 16 takes no "0x" prefix.
template <class T>
bool Number(std::string_view word, T& out, int base = 10) {
  // std::from_chars takes a minus sign but no plus.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, base);
  return ec == std::errc() && end == word.data() + word.size();
}

// Line is called in file order until it returns false; if it never does, Finish is called once.
// The device gathers in FRec, and FOut gets only the error, the skip notes and at the end the
// recording, so a refused file yields none.
class TEvemuReader {
 public:
  explicit TEvemuReader(TReadResult& out) : FOut(out) {}

  bool Line(std::size_t number, std::string_view line) {
    FNumber = number;
    if (line.empty()) return true;
    if (line.front() == '#') return true;
    // What follows a '#' on a line is a comment (evemu-record describes
    // each event there).
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos && line[0] != 'N')
      line = line.substr(0, hash);
    if (line.size() < 2 || line[1] != ':') return Fail("neither a comment nor a line of the form \"X: ...\"");
    const char kind = line[0];
    const std::string_view rest = line.substr(2);
    if (kind == 'E') return Event(rest);
    // The first "E:" line closes the description, so the masks that events are checked against no
    // longer change.
    if (FEvents) return Fail("a description line after the events");
    switch (kind) {
      case 'N': {
        // The blanks after "N:" are no part of the name. The cut at '#' above spares this line, so
        // "N: Pad #2" gives "Pad #2".
        std::size_t from = 0;
        while (from < rest.size() && rest[from] == ' ') ++from;
        FRec.Device.Name = NameFromFile(rest.substr(from));
        FNamed = true;
        return true;
      }
      case 'I': return Ids(rest);
      case 'P': return Mask(rest, true);
      case 'B': return Mask(rest, false);
      case 'A': return Abs(rest);
      case 'L':
      case 'S': return true;  // LED and switch states: nothing to play
      default: return Fail(std::string("an unknown line kind '") + Printable(std::string(1, kind), ECharset::Ascii) + "'");
    }
  }

  bool Finish() {
    if (!FNamed) return Fail("no device name (an \"N:\" line): this is no evemu file");
    // With events, the first "E:" line made this check already; a file with a description alone
    // gets it here.
    if (!FEvents && !DescriptionWhole()) return false;
    // Moves FRec out, so the reader is spent after this.
    FOut.Recordings.push_back(std::move(FRec));
    if (FSkips > kNamedSkips)
      FOut.Skipped.push_back(std::to_string(FSkips - kNamedSkips) + " more lines skipped");
    return true;
  }

 private:
  // Returns false so that a caller can report and stop in one statement.
  bool Fail(const std::string& what) {
    FOut.Error = "line " + std::to_string(FNumber) + ": " + what;
    return false;
  }
  // Past kNamedSkips the lines are only counted, which bounds the notes a file can cause.
  void Skip(const std::string& what) {
    if (++FSkips <= kNamedSkips)
      FOut.Skipped.push_back("line " + std::to_string(FNumber) + ": " + what + ", skipped");
  }

  bool Ids(std::string_view rest) {
    const auto w = Words(rest);
    unsigned v[4];
    if (w.size() != 4) return Fail("\"I:\" needs bus, vendor, product and version");
    // "I: 0003 1234 00ff 0100" gives Bus 3, Vendor 0x1234, Product 0xff and Version 0x100. The
    // limit comes before the casts, which would drop higher bits.
    for (int i = 0; i < 4; ++i)
      if (!Number(w[static_cast<std::size_t>(i)], v[i], 16) || v[i] > 0xFFFF)
        return Fail("\"I:\" needs four hexadecimal numbers up to ffff");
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
      if (w.empty() || !Number(w[0], type, 16)) return Fail("\"B:\" needs an event type");
      // Also guards the index into FMaskBytes below.
      if (type >= EV_CNT) return Fail("event type " + std::to_string(type) + " does not exist");
      first = 1;
    }
    // first is 1 only when there is at least one word, so the subtraction cannot wrap.
    if (w.size() - first != 8) return Fail(props ? "\"P:\" needs 8 bytes" : "\"B:\" needs a type and 8 bytes");
    // A reference, so the step of 8 at the end carries over to the next line of the same mask.
    // Each type counts on its own, and lines of different types may be mixed.
    std::size_t& offset = props ? FPropBytes : FMaskBytes[type];
    const unsigned count = props ? INPUT_PROP_CNT : CodeCount(type);
    for (std::size_t i = 0; i < 8; ++i) {
      unsigned byte = 0;
      if (!Number(w[first + i], byte, 16) || byte > 0xFF) return Fail("a mask byte that is no hexadecimal byte");
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(byte >> bit & 1u)) continue;
        // The fifth "B: 01" line has offset 32; bit 0 of its seventh byte (i = 6) is (32 + 6) * 8
        // + 0 = 304, which is 0x130, BTN_SOUTH.
        const std::size_t code = (offset + i) * 8 + bit;
        // Such a bit must not reach the bitset, whose set() throws past its size; it is noted and
        // the rest of the line still counts.
        if (code >= count) {
          Skip("a code past the last of its type");
          continue;
        }
        if (props)
          FRec.Device.Props.set(code);
        else
          SetCode(FRec.Device, type, static_cast<unsigned>(code));
      }
    }
    // The line that starts at byte 4096 still passes and the next is refused, so one mask cannot
    // go on without end.
    if (offset > 4096) return Fail("too many mask lines");
    offset += 8;
    return true;
  }

  bool Abs(std::string_view rest) {
    const auto w = Words(rest);
    if (w.size() != 5 && w.size() != 6) return Fail("\"A:\" needs a code, min, max, fuzz, flat and resolution");
    unsigned code = 0;
    if (!Number(w[0], code, 16) || code >= ABS_CNT) return Fail("an absolute axis code that does not exist");
    // Starts at zero, so a line of five words, without a resolution, leaves v[4] at 0.
    int v[5] = {};
    for (std::size_t i = 1; i < w.size(); ++i)
      if (!Number(w[i], v[i - 1])) return Fail("an axis value that is no 32-bit number");
    if (v[0] > v[1]) return Fail("an axis whose minimum is above its maximum");
    // The line's order is fuzz, flat, resolution: "A: 00 -100 100 4 8 0" gives Min -100, Max 100,
    // Fuzz 4, Flat 8. A second line for the same axis replaces the first.
    FRec.Device.AbsValues[code] = {.Min = v[0], .Max = v[1], .Resolution = v[4], .Fuzz = v[2], .Flat = v[3]};
    return true;
  }

  // Every axis the masks declare has its "A:" line: a file cut off inside
  // its description is no device without axes.
  bool DescriptionWhole() {
    // Asks only for axes in the mask; an "A:" line for an axis outside it does not fail the file.
    for (unsigned code = 0; code < ABS_CNT; ++code)
      if (FRec.Device.Abs.test(code) && !FRec.Device.AbsValues.count(code))
        return Fail("the description ends before the \"A:\" line of " +
                    dinput::CodeName(EV_ABS, code) + ": the file is cut off");
    return true;
  }

  bool Event(std::string_view rest) {
    // Runs before the first event only, when the description has to be complete.
    if (!FEvents && !DescriptionWhole()) return false;
    FEvents = true;
    const auto w = Words(rest);
    if (w.size() != 4) return Fail("\"E:\" needs a time, a type, a code and a value");
    const std::size_t dot = w[0].find('.');
    long long sec = 0, usec = 0;
    // The part after the dot must be six characters long, since it is read as a plain count: "1.5"
    // would otherwise mean 1 second and 5 microseconds. "1.000250" gives 1000250 as the time
    // below.
    if (dot == std::string_view::npos || !Number(w[0].substr(0, dot), sec) ||
        !Number(w[0].substr(dot + 1), usec) || sec < 0 || sec > 1000000000LL || usec < 0 ||
        usec > 999999 || w[0].size() - dot - 1 != 6)
      return Fail("a time that is not seconds.microseconds");
    unsigned type = 0, code = 0;
    std::int32_t value = 0;
    if (!Number(w[1], type, 16) || !Number(w[2], code, 16))
      return Fail("an event whose type and code are not hexadecimal numbers");
    if (!Number(w[3], value)) return Fail("an event value that is no 32-bit number");
    const std::int64_t time = sec * 1000000 + usec;
    // Compared with the last event kept, so a skipped one sets no bound.
    if (!FRec.Events.empty() && time < FRec.Events.back().TimeUs)
      return Fail("the time goes back (" + std::string(w[0]) + " after " +
                  std::to_string(FRec.Events.back().TimeUs) + " us)");
    // A well-formed event of an undeclared code is dropped and reading goes on, while a malformed
    // line stops it. Switch, LED, sound and repeat events end here too, as Has is false for them.
    if (type >= EV_CNT || code >= CodeCount(type) || (type != EV_SYN && !FRec.Device.Has(type, code))) {
      Skip("an event of a code the device does not have");
      return true;
    }
    if (FRec.Events.size() >= kMaxEvents) return Fail("more than " + std::to_string(kMaxEvents) + " events");
    FRec.Events.push_back({time, static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(code), value});
    return true;
  }

  TReadResult& FOut;
  TRecording FRec;
  std::size_t FNumber = 0;
  // FNamed records that an "N:" line came, FEvents that the first "E:" line did.
  bool FNamed = false, FEvents = false;
  // Bytes of the property mask read so far; FMaskBytes holds the same for each event type.
  std::size_t FPropBytes = 0;
  std::size_t FMaskBytes[EV_CNT] = {};
  std::size_t FSkips = 0;
};

// digits is the least width, not a limit: Hex(0x5, 2) is "05", Hex(0x110, 2) is "110".
std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%0*x", digits, v);
  return buf;
}

// A mask as evemu writes it: 8 bytes a line.
template <std::size_t N>
std::string MaskLines(const char* lead, const std::bitset<N>& bits, std::size_t bytes) {
  std::string out;
  // Rounds up to whole lines: KEY_CNT / 8 is 96 bytes and makes twelve.
  for (std::size_t line = 0; line * 8 < bytes; ++line) {
    out += lead;
    for (std::size_t b = 0; b < 8; ++b) {
      unsigned byte = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const std::size_t code = (line * 8 + b) * 8 + bit;
        // A line can run past the bitset, as with the 16 bits of REL_CNT in a line of 64. test()
        // would throw there, so those bits are written as 0.
        if (code < N && bits.test(code)) byte |= 1u << bit;
      }
      out += " " + Hex(byte, 2);
    }
    out += "\n";
  }
  return out;
}

}  // namespace

// The bound comes before test(), which throws past the bitset's size, so a caller may ask about
// any code. EV_SYN needs no declaration.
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

// Pointer and wheel movement decides first and alone, whatever keys and axes the device has. After
// that IsGameController decides, and the udev verdict only supplies the reason.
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
  // Cut before trimming, so blanks that end up at the cut go too.
  std::string out(name.substr(0, 255));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TReadResult ReadEvemu(std::string_view text) {
  TReadResult out;
  // The reader writes into out, so after a failed Line or Finish a plain return is enough: the
  // error is already there.
  TEvemuReader reader(out);
  if (text.size() > kMaxFileBytes) {
    out.Error = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return out;
  }
  std::size_t at = 0, number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    ++number;
    // With CRLF line ends the '\r' would otherwise stick to the last word and spoil its number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) {
      out.Error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxLine) + " bytes";
      return out;
    }
    if (!reader.Line(number, line)) return out;
    // After a last line without a newline this is one past the size, which ends the loop.
    at = end + 1;
  }
  reader.Finish();
  return out;
}

// The '#' lines are for people: TEvemuReader drops them and takes the name and ids from "N:" and
// "I:".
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
  // Set on a copy, so the mask of types lists EV_SYN even when the description does not.
  types.set(EV_SYN);
  out += MaskLines("B: 00", types, 8);
  out += MaskLines("B: 01", d.Keys, KEY_CNT / 8);
  out += MaskLines("B: 02", d.Rel, 8);
  out += MaskLines("B: 03", d.Abs, ABS_CNT / 8);
  out += MaskLines("B: 04", d.Msc, 8);
  out += MaskLines("B: 15", d.Ff, FF_CNT / 8);
  // AbsValues is a std::map, so the axes come out in rising code order.
  for (const auto& [code, v] : d.AbsValues)
    out += "A: " + Hex(code, 2) + " " + std::to_string(v.Min) + " " + std::to_string(v.Max) + " " +
           std::to_string(v.Fuzz) + " " + std::to_string(v.Flat) + " " + std::to_string(v.Resolution) +
           "\n";
  return out;
}

// A TimeUs of 2500000 is written as 2.500000, with the fraction padded to the six digits
// TEvemuReader asks for. What follows the tab is a comment, which it cuts off at the '#'.
std::string EvemuEvent(const TEvent& e) {
  char line[160];
  // Null for a type libevdev has no name for, hence the "?" below.
  const char* type = libevdev_event_type_get_name(e.Type);
  const std::string code = dinput::CodeName(e.Type, e.Code);
  if (e.Type == EV_SYN)
    std::snprintf(line, sizeof(line), "E: %lld.%06lld %04x %04x %04d\t# ------------ %s (%d) ----------\n",
                  static_cast<long long>(e.TimeUs / 1000000), static_cast<long long>(e.TimeUs % 1000000),
                  e.Type, e.Code, e.Value, code.c_str(), e.Value);
  else
    std::snprintf(line, sizeof(line), "E: %lld.%06lld %04x %04x %04d\t# %s / %-20s %d\n",
                  static_cast<long long>(e.TimeUs / 1000000), static_cast<long long>(e.TimeUs % 1000000),
                  e.Type, e.Code, e.Value, type ? type : "?", code.c_str(), e.Value);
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
  // libevdev takes extra data only for EV_ABS and EV_REP codes, so the others pass nullptr.
  for (unsigned c = 0; c < KEY_CNT; ++c)
    if (d.Keys.test(c)) libevdev_enable_event_code(dev, EV_KEY, c, nullptr);
  for (unsigned c = 0; c < REL_CNT; ++c)
    if (d.Rel.test(c)) libevdev_enable_event_code(dev, EV_REL, c, nullptr);
  for (unsigned c = 0; c < MSC_CNT; ++c)
    if (d.Msc.test(c)) libevdev_enable_event_code(dev, EV_MSC, c, nullptr);
  for (unsigned c = 0; c < ABS_CNT; ++c) {
    if (!d.Abs.test(c)) continue;
    // libevdev wants an input_absinfo with each EV_ABS code; an axis without recorded values is
    // enabled with zeros.
    input_absinfo abs{};
    if (const auto v = d.AbsValues.find(c); v != d.AbsValues.end()) {
      abs.minimum = v->second.Min;
      abs.maximum = v->second.Max;
      abs.fuzz = v->second.Fuzz;
      abs.flat = v->second.Flat;
      abs.resolution = v->second.Resolution;
    }
    libevdev_enable_event_code(dev, EV_ABS, c, &abs);
  }
  return dev;
}

TReadResult ReadRecordingFile(const std::string& path) {
  TReadResult out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno is reported only when open failed; a failed fstat gets the same words as a directory.
    out.Error = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return out;
  }
  // Refused before a buffer of the file's size is allocated.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    close(fd);
    out.Error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return out;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // read may return less than asked or be interrupted by a signal, so it is repeated. If the file
  // shrank or a read fails, the loop ends early and the resize below drops the part never filled.
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(got);
  // libinput's YAML starts with "version:" (after comments, if any).
  std::size_t first = text.find_first_not_of(" \t\r\n");
  // An evemu file may open with comments too ("# EVEMU 1.3"), so only the text after them tells
  // the formats apart.
  while (first != std::string::npos && text[first] == '#') {
    const std::size_t eol = text.find('\n', first);
    first = eol == std::string::npos ? eol : text.find_first_not_of(" \t\r\n", eol);
  }
  // A text of nothing but blanks and comments counts as evemu, and ReadEvemu refuses it for want
  // of a name.
  const bool yaml = first != std::string::npos && text.compare(first, 8, "version:") == 0;
  out = yaml ? ReadLibinputRecord(text) : ReadEvemu(text);
  if (!out.Error.empty()) out.Error = path + ": " + out.Error;
  return out;
}

}  // namespace replay
