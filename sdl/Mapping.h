// SDL's gamepad mapping: one line that says which of a joystick's controls
// (b0, a2, h0.4) is which control of a standard pad (a, leftx, dpup),
//
//   GUID,name,a:b0,b:b1,...,leftx:a0,lefty:a1,...,platform:Linux,
//
// as SDL_GAMECONTROLLERCONFIG, SDL_GAMECONTROLLERCONFIG_FILE, the
// community's gamecontrollerdb.txt and Steam hold it. A binding's source is
// a button (bN), an axis (aN; +aN or -aN for one half, aN~ inverted) or a
// hat direction (hN.M, M 1 up, 2 right, 4 down, 8 left); an axis target may
// take one half (+leftx, -lefty). Fields besides the bindings: platform,
// crc (the CRC of the joystick's name, kept apart from the GUID so one line
// fits every pad with that VID/PID and version), hint, sdk>=, sdk<=.
// The grammar is SDL's (src/joystick/SDL_gamecontroller.c, 2.26), read
// strictly: a field SDL would skip is refused here with its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdl {

struct TBinding {
  std::string Target;     // "a", "leftx", "dpup" ...
  char TargetHalf = 0;    // '+', '-' or 0: which half of an axis target
  char Kind = 'b';        // 'b' button, 'a' axis, 'h' hat
  int Index = 0;          // bN, aN, hN
  int HatMask = 0;        // hN.M
  char SourceHalf = 0;    // '+', '-' or 0: one half of an axis source
  bool Inverted = false;  // aN~
};

struct TMapping {
  std::string Guid;  // 32 lower-case hex digits
  std::string Name;
  std::vector<TBinding> Bindings;
  std::string Platform;                                    // "Linux", or "" when absent
  std::string Crc;                                         // 4 hex digits, or ""
  std::vector<std::pair<std::string, std::string>> Other;  // hint, sdk>=, sdk<=
};

// The pad's controls SDL knows: the buttons, then the axes.
const std::vector<std::string>& MappingButtons();
const std::vector<std::string>& MappingAxes();
bool IsMappingAxis(const std::string& target);

// Reads one line: "" or why not, naming the field ("field 5, \"lefx:a0\":
// there is no pad control lefx").
std::string ParseMapping(const std::string& line, TMapping& out);
// The line again: GUID, name, the bindings in the order given, then crc,
// the other fields and platform, with SDL's trailing comma.
std::string MappingLine(const TMapping& mapping);
// A binding's source as SDL writes it: "b0", "-a1", "a2~", "h0.4".
std::string SourceText(const TBinding& binding);
// A target as SDL writes it: "a", "+leftx".
std::string TargetText(const TBinding& binding);

// The CRC the GUID carries in bytes 2-3 (little-endian), 0 for none.
std::uint16_t GuidCrc(const std::string& guid);
// The GUID with bytes 2-3 cleared.
std::string GuidWithoutCrc(const std::string& guid);
// The vendor and product a GUID carries, where it carries them (bytes 4-5
// and 8-9, with 6-7 and 10-11 zero).
bool GuidVendorProduct(const std::string& guid, std::uint16_t& vendor, std::uint16_t& product);

// The same pad over its other connection: SDL's GUID carries the bus (USB
// 0x03, Bluetooth 0x05), so a mapping made over one misses the pad over the
// other. The GUID there with its CRC cleared (SDL clears it as it matches)
// and this connection's version kept (a pad's firmware is the same over
// both): SDL tries the lines with the pad's version first and those without
// one only after, so a line without it would lose to SDL's own database's
// line for the pad there. "" for a GUID of another bus. `other` names that
// connection ("Bluetooth", "USB").
std::string OtherConnectionGuid(const std::string& guid, std::string& other);
// The mapping line for the other connection: the same with that GUID;
// "" where there is none.
std::string OtherConnectionLine(const TMapping& mapping, std::string& other);

// A device's name fit for a mapping line and for the shell line it is
// given in: no commas, control characters or what a shell or Steam reads.
std::string SafeMappingName(const std::string& name);

// The bindings as one text, the same for two mappings that bind alike in
// any order: what SameBindings compares.
std::string BindingsKey(const TMapping& m);
// The same controls from the same sources, whatever the GUID, name, crc,
// platform and order.
bool SameBindings(const TMapping& a, const TMapping& b);

// What a mapping that reads may still get wrong, a line each: one raw
// control bound to two controls (a press is both), and a hat value that is
// no single direction (1 up, 2 right, 4 down, 8 left: libSDL2 takes a
// diagonal, which no pad's d-pad sends for one direction).
std::vector<std::string> MappingWarnings(const TMapping& mapping);

// As the community database wants it: the GUID's CRC cleared and kept in
// a crc field, platform:Linux, the bindings in the order of the names.
TMapping DatabaseForm(TMapping mapping);

}  // namespace sdl
