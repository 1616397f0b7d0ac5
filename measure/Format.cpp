/*
 * Turns a controller's description, its frames and its timing figures into text: single words, key
 * and value lines, and comma-separated rows. Nothing is kept between calls, so each result depends
 * on the arguments alone. The smaller formatters feed the larger ones, and both kinds of CSV row
 * take their shared columns from one helper. The headers are written out separately, so a column
 * added, moved or dropped there has to change in the rows too.
 */
#include "measure/Format.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <charconv>
#include <cstdio>
#include <system_error>

#include "platform/dinput/axis_scale.h"
#include "platform/dinput/code_names.h"

std::string SlotName(int slot) {
  static const char* const names[] = {"X", "Y", "Z", "rX", "rY", "rZ", "Slider1", "Slider2"};
  return slot >= 0 && slot < 8 ? names[slot] : "-";
}

// A reversed range gives 0, and so does a range of one value, which needs no bits. 0 to 1023 holds
// 1024 values and gives 10; 0 to 1024 holds one more and gives 11.
int RangeBits(std::int32_t min, std::int32_t max) {
  if (max < min) return 0;
  // Widened to 64 bits before subtracting: the full 32-bit range has 2^32 values, which neither
  // the difference nor the count could hold in 32 bits.
  const std::uint64_t values = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
  int bits = 0;
  while ((std::uint64_t{1} << bits) < values) ++bits;
  return bits;
}

std::string FormatHz(double hz) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", hz);
  return buf;
}

std::string BusName(std::uint16_t bus) {
  switch (bus) {
    case BUS_USB: return "usb";
    case BUS_BLUETOOTH: return "bluetooth";
    case BUS_VIRTUAL: return "virtual";
    case BUS_I2C: return "i2c";
    case BUS_HOST: return "host";
    default: return std::to_string(bus);
  }
}

std::string VidPid(const dinput::TNativeInfo& info) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%04X:%04X", info.Vendor, info.Product);
  return buf;
}

std::string PovNumber(std::uint32_t pov) { return pov == 0xFFFFFFFFu ? "-1" : std::to_string(pov); }

// The centre value is tested first because it is a marker, not an angle. Exact multiples of 45
// degrees index the names, so 13500 / 4500 = 3 gives "SE"; the bound of 36000 keeps the index
// below 8. Anything between is written in degrees: 13550 becomes "135.50 deg".
std::string PovName(std::uint32_t pov) {
  static const char* const names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  if (pov == 0xFFFFFFFFu) return "centre";
  if (pov % 4500 == 0 && pov < 36000) return names[pov / 4500];
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%u.%02u deg", pov / 100, pov % 100);
  return buf;
}

std::string InfoIdentity(const dinput::TNativeInfo& i) {
  char version[8];
  std::snprintf(version, sizeof(version), "%04x", i.Version);
  return "name: " + i.Name + "\nvid:pid: " + VidPid(i) + "\nversion: " + version +
         "\nbus: " + BusName(i.Bus) + "\nnode: " + i.Node + "\nphys: " + i.Phys +
         "\nuniq: " + i.Uniq + "\ndriver: " + i.Driver + "\n";
}

std::string InfoAxisLine(const dinput::TNativeAxis& a) {
  char buf[256];
  std::snprintf(buf, sizeof(buf),
                "%s slot=%s min=%d max=%d bits=%d fuzz=%d flat=%d res=%d value=%d", a.Name.c_str(),
                SlotName(a.Slot).c_str(), a.Min, a.Max, RangeBits(a.Min, a.Max), a.Fuzz, a.Flat,
                a.Resolution, a.Value);
  return buf;
}

// Without buttons the line stays a bare "buttons:", where the properties and misc lines say
// "none".
std::string InfoButtonsLine(const dinput::TNativeInfo& info) {
  std::string line = "buttons:";
  for (unsigned code : info.Buttons) {
    line += ' ';
    line += dinput::CodeName(EV_KEY, code);
  }
  return line;
}

std::string InfoPropertiesLine(const dinput::TNativeInfo& info) {
  std::string line = "properties:";
  for (unsigned p : info.Properties) line += " " + dinput::PropertyName(p);
  return info.Properties.empty() ? line + " none" : line;
}

std::string InfoMiscLine(const dinput::TNativeInfo& info) {
  std::string line = "misc:";
  for (unsigned c : info.Misc) line += " " + dinput::CodeName(EV_MSC, c);
  return info.Misc.empty() ? line + " none" : line;
}

// The casts match %lld, since std::int64_t is plain long on some platforms.
std::string RateLine(std::uint32_t tick, const TRateFigures& f) {
  char buf[200];
  std::snprintf(buf, sizeof(buf), "%u frames=%d rate=%s min=%lld mean=%lld p99=%lld max=%lld", tick,
                f.Frames, FormatHz(f.RateHz).c_str(), static_cast<long long>(f.MinUs),
                static_cast<long long>(f.MeanUs), static_cast<long long>(f.P99Us),
                static_cast<long long>(f.MaxUs));
  return buf;
}

std::string CsvHeader(const dinput::TNativeInfo& info) {
  std::string line = "time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons";
  for (const auto& a : info.Axes) line += "," + a.Name;
  return line;
}

namespace {

// A number appended as text, without a string of its own: a row is made
// for every report, a thousand a second and more.
template <class T>
void Append(std::string& line, T value) {
  // 24 bytes hold any 64-bit integer, whose longest form is 20 characters. std::to_chars writes no
  // terminator, so the end it returns sets the length; on an error nothing is appended.
  char buf[24];
  const auto [end, error] = std::to_chars(buf, buf + sizeof(buf), value);
  line.append(buf, error == std::errc() ? end : buf);
}

// time_us ... buttons: what both CSVs have.
void AppendCommon(std::string& line, const dinput::TNativeInfo& info, const dinput::TFrame& f,
                  std::int64_t firstUs, std::uint64_t lost) {
  // Time counts from firstUs, so the frame stamped firstUs reads 0.
  Append(line, f.TimeUs - firstUs);
  line += ',';
  Append(line, lost);
  line += f.Resync ? ",1" : ",0";
  // Walks the slots rather than the axes, so there are eight columns in a fixed order whatever the
  // controller has. If two axes name the same slot, the later one in info.Axes is written.
  for (int slot = 0; slot < 8; ++slot) {
    std::int32_t value = 0;  // an axis the controller lacks reads 0
    for (std::size_t i = 0; i < info.Axes.size(); ++i)
      if (info.Axes[i].Slot == slot)
        value = dinput::ScaleAxis(f.Values[i], info.Axes[i].Min, info.Axes[i].Max);
    line += ',';
    Append(line, value);
  }
  line += ',';
  if (f.Pov[0] == 0xFFFFFFFFu)
    line += "-1";
  else
    Append(line, f.Pov[0]);
  line += ',';
  bool any = false;
  // Buttons are numbered from 1 across the 64-bit words: bit 3 of word 1 is 64 + 3 + 1 = 68.
  // Clearing the lowest set bit each round visits only pressed buttons, in ascending order, and
  // "+" keeps them in one column, as in "1+3".
  for (std::size_t w = 0; w < f.Buttons.size(); ++w)
    for (std::uint64_t bits = f.Buttons[w]; bits; bits &= bits - 1) {
      if (any) line += '+';
      Append(line, static_cast<int>(w * 64) + __builtin_ctzll(bits) + 1);
      any = true;
    }
}

}  // namespace

std::string CsvRow(const dinput::TNativeInfo& info, const dinput::TFrame& f, std::int64_t firstUs,
                   std::uint64_t lost) {
  std::string line;
  // Twelve per axis covers a comma and the eleven characters of -2147483648, so the string seldom
  // has to grow.
  line.reserve(128 + 12 * info.Axes.size());
  AppendCommon(line, info, f, firstUs, lost);
  // These are the native values, unscaled, in the order of info.Axes. CsvHeader names its columns
  // from the same list, so header and rows must be made from the same info.
  for (std::size_t i = 0; i < info.Axes.size() && i < dinput::kMaxNativeAxes; ++i) {
    line += ',';
    Append(line, f.Values[i]);
  }
  return line;
}

std::string CsvAllHeader() {
  return "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native";
}

std::string CsvAllRow(int device, const dinput::TNativeInfo& info, const dinput::TFrame& f,
                      std::int64_t firstUs, std::uint64_t lost) {
  std::string line;
  line.reserve(128 + 24 * info.Axes.size());
  Append(line, device);
  line += ',';
  AppendCommon(line, info, f, firstUs, lost);
  line += ',';
  // Pairs are parted by spaces, not commas, so the native values add a single column however many
  // axes there are.
  for (std::size_t i = 0; i < info.Axes.size() && i < dinput::kMaxNativeAxes; ++i) {
    if (i) line += ' ';
    line += info.Axes[i].Name;
    line += '=';
    Append(line, f.Values[i]);
  }
  return line;
}

// An empty node adds nothing, not even the space. The bracket test looks at the node as given,
// while the text shown is its Printable form.
std::string NodeSuffix(const std::string& node) {
  if (node.empty()) return "";
  const std::string said = Printable(node);
  return node.front() == '(' ? " " + said : " (" + said + ")";
}
