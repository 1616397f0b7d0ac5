/*
 * Reads a mapping line into a TMapping, writes it back, and derives other forms of it: the
 * database form, the line for the other connection, the warnings. ParseMapping splits the line at
 * commas, checks each field and hands what follows a binding's colon to Source; SourceText and
 * TargetText go the other way, and MappingLine, MappingWarnings and BindingsKey are built on them.
 * ParseMapping and Source return the reason for a refusal as text, "" for success. The GUID
 * helpers work on the hex text, where byte i is the digits 2i and 2i+1. Nothing is kept between
 * calls but the two name tables.
 */
#include "sdl/Mapping.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace sdl {

namespace {

constexpr std::size_t kMaxLine = 8192;  // a database line is a few hundred bytes
constexpr int kMaxIndex = 1023;

// Either case passes, so callers that store or compare the text put it through Lower.
bool Hex(const std::string& text, std::size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return std::isxdigit(c) != 0;
         });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole number 0..kMaxIndex from text[at..], advancing at.
bool Number(const std::string& text, std::size_t& at, int& out) {
  // Five digits at most are taken, so `out` cannot overflow before it is held against kMaxIndex:
  // "1024" is read whole and refused. A sixth digit stays unread at `at`.
  const std::size_t start = at;
  out = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 5)
    out = out * 10 + (text[at++] - '0');
  return at > start && out <= kMaxIndex;
}

// Reads from left to right, each part advancing `at`: "-a1~" gives SourceHalf '-', Kind 'a', Index
// 1, Inverted. `b` is filled on the way, so after a refusal it holds the parts read so far.
std::string Source(const std::string& value, TBinding& b) {
  std::size_t at = 0;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) b.SourceHalf = value[at++];
  if (at >= value.size()) return "no source";
  b.Kind = value[at++];
  if (b.Kind != 'a' && b.Kind != 'b' && b.Kind != 'h') return "a source is bN, aN or hN.M";
  if (b.SourceHalf && b.Kind != 'a') return "only an axis source has a half";
  if (!Number(value, at, b.Index)) return "no number (0 to 1023) after " + std::string(1, b.Kind);
  if (b.Kind == 'h') {
    // The length is tested before the dot is read, as "h0" ends there. The mask is four direction
    // bits, hence 1 to 15: h0.3, up and right together, is accepted here and left to
    // MappingWarnings.
    if (at >= value.size() || value[at++] != '.' || !Number(value, at, b.HatMask) ||
        b.HatMask < 1 || b.HatMask > 15)
      return "a hat's direction is hN.M, M 1 up, 2 right, 4 down, 8 left";
  }
  // Taken for an axis only, so the '~' of "b0~" is left over and refused by the check below.
  if (b.Kind == 'a' && at < value.size() && value[at] == '~') {
    b.Inverted = true;
    ++at;
  }
  if (at != value.size()) return "what is " + value.substr(at) + " after the source?";
  return "";
}

}  // namespace

const std::vector<std::string>& MappingButtons() {
  static const std::vector<std::string> names = {
      "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
      "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2",
      "paddle3", "paddle4", "touchpad",
      // Newer SDL's (2.30) further buttons; an older one passes over them.
      "misc2", "misc3", "misc4", "misc5", "misc6"};
  return names;
}

const std::vector<std::string>& MappingAxes() {
  static const std::vector<std::string> names = {"leftx",  "lefty",       "rightx",
                                                 "righty", "lefttrigger", "righttrigger"};
  return names;
}

bool IsMappingAxis(const std::string& target) {
  const auto& axes = MappingAxes();
  return std::find(axes.begin(), axes.end(), target) != axes.end();
}

// `out` is emptied first and filled field by field, so it is whole only when "" comes back. The
// bindings keep the order of the line.
std::string ParseMapping(const std::string& line, TMapping& out) {
  out = TMapping{};
  if (line.size() > kMaxLine)
    return "the line is longer than " + std::to_string(kMaxLine) + " bytes";
  // A line ending is a control character too: a caller that reads lines from a file has to strip
  // "\r" and "\n" first.
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "the line holds a control character";
  std::vector<std::string> fields;
  // Empty fields are kept: "g,n,,a:b0" gives four, and the loop over the bindings refuses the
  // third by its number.
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(
        line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();  // SDL's trailing comma
  const auto field = [&](std::size_t i) {
    return "field " + std::to_string(i + 1) + ", \"" + fields[i] + "\": ";
  };
  if (fields.size() < 2) return "a mapping is GUID,name,bindings...";
  // "xinput" is SDL's name for the mapping of every XInput pad.
  if (!Hex(fields[0], 32) && fields[0] != "xinput") return field(0) + "a GUID is 32 hex digits";
  // Lower case, so that GUIDs can be compared as plain text.
  out.Guid = Lower(fields[0]);
  if (fields[1].empty()) return field(1) + "the name is empty";
  out.Name = fields[1];
  std::vector<std::string> seen;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    const std::size_t colon = f.find(':');
    if (f.empty()) return "field " + std::to_string(i + 1) + " is empty";
    if (colon == std::string::npos || colon == 0) return field(i) + "a field is name:value";
    const std::string key = f.substr(0, colon), value = f.substr(colon + 1);
    if (value.empty()) return field(i) + "no value";
    if (key == "platform") {
      out.Platform = value;
      continue;
    }
    if (key == "crc") {
      if (!Hex(value, 4)) return field(i) + "a crc is 4 hex digits";
      out.Crc = Lower(value);
      continue;
    }
    // Kept as text and in order, without a look at the value, for MappingLine to write back.
    if (key == "hint" || key == "sdk>=" || key == "sdk<=") {
      out.Other.emplace_back(key, value);
      continue;
    }
    TBinding b;
    std::string target = key;
    // The key has at least one character here, since a colon at 0 was refused above. A bare "+"
    // leaves an empty target, which is no pad control and is refused below.
    if (target[0] == '+' || target[0] == '-') {
      b.TargetHalf = target[0];
      target.erase(0, 1);
    }
    const auto& buttons = MappingButtons();
    const bool axis = IsMappingAxis(target);
    if (!axis && std::find(buttons.begin(), buttons.end(), target) == buttons.end())
      return field(i) + "there is no pad control " + target;
    if (b.TargetHalf && !axis) return field(i) + "only an axis (leftx ...) has a half";
    b.Target = target;
    if (const std::string why = Source(value, b); !why.empty()) return field(i) + why;
    // The half is part of what must be unique: +leftx and -leftx may both be bound, leftx twice
    // may not.
    const std::string whole = TargetText(b);
    if (std::find(seen.begin(), seen.end(), whole) != seen.end())
      return field(i) + whole + " is bound twice";
    seen.push_back(whole);
    out.Bindings.push_back(b);
  }
  return "";
}

std::string SourceText(const TBinding& b) {
  std::string text;
  if (b.SourceHalf) text += b.SourceHalf;
  text += b.Kind;
  text += std::to_string(b.Index);
  if (b.Kind == 'h') text += "." + std::to_string(b.HatMask);
  if (b.Inverted) text += '~';
  return text;
}

std::vector<std::string> MappingWarnings(const TMapping& m) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < m.Bindings.size(); ++i) {
    const TBinding& b = m.Bindings[i];
    if (b.Kind == 'h' && b.HatMask != 1 && b.HatMask != 2 && b.HatMask != 4 && b.HatMask != 8)
      out.push_back(TargetText(b) + ":" + SourceText(b) +
                    ": a hat value that is no single direction (1 up, 2 right, 4 down, 8 "
                    "left); no pad's d-pad sends it for one");
    // The same raw control (an axis's inversion aside) bound before.
    for (std::size_t j = 0; j < i; ++j) {
      const TBinding& a = m.Bindings[j];
      // Halves and hat masks must be equal to count as the same control: -a2 and +a2 are two
      // controls, and so are h0.1 and h0.2.
      if (a.Kind == b.Kind && a.Index == b.Index && a.SourceHalf == b.SourceHalf &&
          (b.Kind != 'h' || a.HatMask == b.HatMask)) {
        // A copy without the inversion, so a2 and a2~ are both reported under the one name a2.
        TBinding raw = b;
        raw.Inverted = false;
        out.push_back(SourceText(raw) + " is bound to both " + TargetText(a) + " and " +
                      TargetText(b) + ": a game sees both when it is pressed");
        // One report for each later binding, against the first that shares its control: three
        // bindings of b0 give two warnings, both naming the first.
        break;
      }
    }
  }
  return out;
}

std::string TargetText(const TBinding& b) {
  return (b.TargetHalf ? std::string(1, b.TargetHalf) : "") + b.Target;
}

// The crc goes ahead of the bindings and platform comes last; either is left out when empty.
// RunCheckMapping compares two of these lines as text, so the order of the fields matters there.
std::string MappingLine(const TMapping& m) {
  std::string line = m.Guid + "," + m.Name + ",";
  if (!m.Crc.empty()) line += "crc:" + m.Crc + ",";
  for (const TBinding& b : m.Bindings) line += TargetText(b) + ":" + SourceText(b) + ",";
  for (const auto& [key, value] : m.Other) line += key + ":" + value + ",";
  if (!m.Platform.empty()) line += "platform:" + m.Platform + ",";
  return line;
}

namespace {
// A GUID that is not 32 hex digits, such as "xinput", reads as zero bytes; the test also keeps
// std::stoi from throwing. `i` is 0 to 15.
int Byte(const std::string& guid, int i) {
  return Hex(guid, 32) ? std::stoi(guid.substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16)
                       : 0;
}
}  // namespace

// The low byte comes first: a GUID starting 03003412 has the CRC 0x1234.
std::uint16_t GuidCrc(const std::string& guid) {
  return static_cast<std::uint16_t>(Byte(guid, 2) | Byte(guid, 3) << 8);
}

std::string GuidWithoutCrc(const std::string& guid) {
  if (!Hex(guid, 32)) return guid;
  return Lower(guid.substr(0, 4)) + "0000" + Lower(guid.substr(8));
}

// `other` is set only when a GUID is returned. 03003412 and its rest become 05000000 and the same
// rest.
std::string OtherConnectionGuid(const std::string& guid, std::string& other) {
  if (!Hex(guid, 32)) return "";
  const int bus = Byte(guid, 0) | Byte(guid, 1) << 8;
  if (bus != 0x03 && bus != 0x05) return "";
  other = bus == 0x03 ? "Bluetooth" : "USB";
  // The other bus, no CRC, the vendor, product, version and the driver's
  // bytes as they are.
  return std::string(bus == 0x03 ? "0500" : "0300") + "0000" + Lower(guid.substr(8));
}

std::string OtherConnectionLine(const TMapping& mapping, std::string& other) {
  const std::string guid = OtherConnectionGuid(mapping.Guid, other);
  if (guid.empty()) return "";
  TMapping there = mapping;
  there.Guid = guid;
  return MappingLine(there);
}

bool GuidVendorProduct(const std::string& guid, std::uint16_t& vendor, std::uint16_t& product) {
  if (!Hex(guid, 32)) return false;
  // Bytes that are not zero here mean that the GUID is not laid out as vendor and product, so
  // nothing is read out of it.
  for (int zero : {6, 7, 10, 11})
    if (Byte(guid, zero) != 0) return false;
  vendor = static_cast<std::uint16_t>(Byte(guid, 4) | Byte(guid, 5) << 8);
  product = static_cast<std::uint16_t>(Byte(guid, 8) | Byte(guid, 9) << 8);
  return vendor != 0;
}

// Each character taken out becomes one space, so "Pad,Pro" is "Pad Pro". Bytes from 0x80 up pass,
// which keeps UTF-8 names whole. Without the single quote gone, the quoted launch option RunMap
// prints would end inside the name.
std::string SafeMappingName(const std::string& name) {
  std::string out;
  for (const char c : name)
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
            std::string_view(",'\"\\$`%").find(c) != std::string_view::npos)
               ? ' '
               : c;
  return out.empty() ? "Gamepad" : out;
}

// Sorting makes the order of the line irrelevant: a:b0,b:b1 and b:b1,a:b0 both give "a:b0,b:b1,".
std::string BindingsKey(const TMapping& m) {
  std::vector<std::string> bound;
  for (const TBinding& binding : m.Bindings)
    bound.push_back(TargetText(binding) + ":" + SourceText(binding));
  std::sort(bound.begin(), bound.end());
  std::string key;
  for (const std::string& b : bound) key += b + ",";
  return key;
}

bool SameBindings(const TMapping& a, const TMapping& b) { return BindingsKey(a) == BindingsKey(b); }

TMapping DatabaseForm(TMapping m) {
  // A GUID without a CRC leaves m.Crc as it came, so a crc field already in the line survives and
  // applying this twice changes nothing more. The CRC is read before the GUID is cleared.
  if (const std::uint16_t crc = GuidCrc(m.Guid)) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04x", crc);
    m.Crc = text;
    m.Guid = GuidWithoutCrc(m.Guid);
  }
  m.Platform = "Linux";
  // Target has no half in it, so -leftx and +leftx compare equal; the stable sort keeps them in
  // the order given, and the same mapping gives the same line each time.
  std::stable_sort(m.Bindings.begin(), m.Bindings.end(),
                   [](const TBinding& a, const TBinding& b) { return a.Target < b.Target; });
  return m;
}

}  // namespace sdl
