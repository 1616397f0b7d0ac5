/*
 * Builds and checks the text of udev hwdb files and of one udev rule, all in memory: text comes in
 * as views and goes out as strings, and no file is opened here. HwdbBlock puts a device's match
 * line and axis lines together, and MergeHwdb places such a block in a file's existing text. The
 * two Check functions run the same line-by-line scan, CheckBlocks, each with its own pair of
 * patterns. The blank line MergeHwdb puts before an added block matters to that scan, since only a
 * blank line ends a record.
 */
#include "tune/Hwdb.h"

#include <cstdio>
#include <regex>
#include <vector>

#include "platform/text.h"

namespace tune {
namespace {

constexpr std::size_t kMaxFileBytes = 256 * 1024;

// Pads with zeros to at least the given digits but never cuts: 0x44F with 4 gives 044F, while
// 0x100 with 2 would give three digits, which the patterns below refuse.
std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%0*X", digits, value);
  return buf;
}

// A line at a time, each with its end ("\n", or none at the file's end).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

// Only the line feed goes. A carriage return stays, so a line with a CRLF end equals no match line
// and fails the check.
std::string_view Bare(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

bool IsComment(std::string_view line) { return !line.empty() && line.front() == '#'; }
bool IsProperty(std::string_view line) { return !line.empty() && line.front() == ' '; }

}  // namespace

std::string HwdbMatch(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product) {
  return "evdev:input:b" + Hex(bus, 4) + "v" + Hex(vendor, 4) + "p" + Hex(product, 4) + "e*";
}

std::string InputIdMatch(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product) {
  return "id-input:modalias:input:b" + Hex(bus, 4) + "v" + Hex(vendor, 4) + "p" + Hex(product, 4) +
         "*";
}

std::string HwdbBlock(std::string_view name, std::uint16_t bus, std::uint16_t vendor,
                      std::uint16_t product, const std::map<unsigned, dinput::TAxisValues>& axes) {
  // A device's name is the device's to choose: only printable ASCII of it
  // goes into the comment, never a line break.
  std::string comment = "# ";
  comment += Printable(name, ECharset::Ascii);
  std::string block = comment + "\n" + HwdbMatch(bus, vendor, product) + "\n";
  // The leading space is what makes this a property line, both for IsProperty and for the
  // patterns.
  for (const auto& [code, values] : axes)
    block += " EVDEV_ABS_" + Hex(code, 2) + "=" + dinput::AxisValuesText(values) + "\n";
  return block;
}

// The block must hold a match line, and must end with a line feed as HwdbBlock's does, because the
// rest of the file is joined directly after it.
std::string MergeHwdb(std::string_view file, std::string_view block) {
  const std::vector<std::string_view> blockLines = Lines(block);
  std::string_view match;
  for (std::string_view l : blockLines)
    if (!IsComment(l) && !IsProperty(l) && !Bare(l).empty()) {
      match = Bare(l);
      break;
    }
  const std::vector<std::string_view> lines = Lines(file);
  // The line count stands for "not found". If the match line occurs more than once, the last one
  // is taken and the earlier ones stay.
  std::size_t at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (Bare(lines[i]) == match) at = i;
  std::string out;
  if (at == lines.size()) {
    out.assign(file);
    // First an unfinished last line is ended, then a blank line is added unless there is one: "a"
    // becomes "a\n\n", "a\n\n" stays, and an empty file gets the block alone.
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty() && !(out.size() >= 2 && out[out.size() - 2] == '\n')) out += '\n';
    out += block;
    return out;
  }
  // The walk up stops at a blank line, so a heading comment set apart by one survives the
  // replacement.
  std::size_t first = at;  // its comment lines just above
  while (first > 0 && IsComment(lines[first - 1])) --first;
  std::size_t last = at + 1;  // and its property lines below
  while (last < lines.size() && IsProperty(lines[last])) ++last;
  for (std::size_t i = 0; i < first; ++i) out += lines[i];
  out += block;
  for (std::size_t i = last; i < lines.size(); ++i) out += lines[i];
  return out;
}

namespace {

// Comments of printable characters, match lines, property lines below a
// match, blank lines; and a sane size.
bool CheckBlocks(std::string_view text, const std::regex& match, const std::regex& property,
                 const char* kind, std::string& error) {
  if (text.size() > kMaxFileBytes) {
    error = "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  // Set by a match line and cleared only by a blank one; a comment in between leaves it as it is.
  bool inRecord = false;
  int number = 0;
  for (std::string_view raw : Lines(text)) {
    ++number;
    const std::string line(Bare(raw));
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (line.empty()) {
      inRecord = false;
      continue;
    }
    if (line.front() == '#') {
      for (unsigned char c : line)
        if (c < 0x20 || c >= 0x7F) return fail("a comment with a character that is not printable");
      continue;
    }
    // The whole line has to fit the pattern, so trailing spaces or text are refused.
    if (std::regex_match(line, match)) {
      if (inRecord) return fail("a second match line in one block");
      inRecord = true;
      continue;
    }
    if (std::regex_match(line, property)) {
      if (!inRecord) return fail(std::string("a property line without a match line above it"));
      continue;
    }
    return fail(std::string("neither a comment, ") + kind);
  }
  return true;
}

}  // namespace

bool CheckHwdbFile(std::string_view text, std::string& error) {
  static const std::regex match(
      "evdev:input:b[0-9A-F]{4}v[0-9A-F]{4}p[0-9A-F]{4}e([0-9A-F]{4})?\\*");
  // Five fields parted by four colons, each of which may be empty; only the first two may be
  // negative.
  static const std::regex property(
      " EVDEV_ABS_[0-9A-F]{2}=(-?[0-9]{1,10})?:(-?[0-9]{1,10})?:([0-9]{1,10})?:([0-9]{1,10})?:([0-"
      "9]{1,10})?");
  return CheckBlocks(text, match, property, "an evdev match line nor an EVDEV_ABS_ line", error);
}

bool CheckInputIdHwdbFile(std::string_view text, std::string& error) {
  // Here the "e" and the version are optional together, as InputIdMatch ends in "*" right after
  // the product.
  static const std::regex match(
      "id-input:modalias:input:b[0-9A-F]{4}v[0-9A-F]{4}p[0-9A-F]{4}(e[0-9A-F]{4})?\\*");
  static const std::regex property(" ID_INPUT=1| ID_INPUT_JOYSTICK=1| ID_INPUT_ACCELEROMETER=0");
  return CheckBlocks(text, match, property,
                     "an id-input match line nor ID_INPUT=1, ID_INPUT_JOYSTICK=1 or "
                     "ID_INPUT_ACCELEROMETER=0",
                     error);
}

std::string UdevRuleFor(std::string_view idPath,
                        const std::map<unsigned, dinput::TAxisValues>& axes) {
  std::string rule =
      "ACTION==\"add|change\", SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_PATH}==\"";
  // Quotes and backslashes are dropped, not escaped, so the value cannot end its own quotes early:
  // a"b becomes ab.
  for (char c : idPath)  // a path is the kernel's, but quoted all the same
    if (c != '"' && c != '\\' && c >= 0x20 && c < 0x7F) rule += c;
  rule += "\"";
  for (const auto& [code, values] : axes)
    rule += ", ENV{EVDEV_ABS_" + Hex(code, 2) + "}=\"" + dinput::AxisValuesText(values) + "\"";
  // udev's keyboard builtin is what applies the EVDEV_ABS_ properties set earlier in the rule to
  // the device.
  rule += ", RUN{builtin}+=\"keyboard\"\n";
  return rule;
}

}  // namespace tune
