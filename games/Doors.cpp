/*
 * Works out, for each controller and each way a game can look for one, whether the game sees it,
 * sees it twice or misses it, and why. The listing functions judge one controller on its own;
 * BuildDoors runs them for every pair, then joins a virtual pad's result with that of the pad it
 * repeats and gathers advice. SteamVariablesFor estimates the environment a game gets from Steam,
 * which differs from a plain one in what SDL is told to ignore. DoorsText prints the finished
 * table.
 */
#include "games/Doors.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "diagnose/Diagnosis.h"
#include "platform/text.h"

namespace games {
namespace {

// The spelling SDL's ignore lists use, which VidPidListHolds reads back; VidPid's form without 0x
// would not be recognised there.
std::string Hex(std::uint16_t vendor, std::uint16_t product) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%04x/0x%04x", vendor, product);
  return text;
}

std::string Who(const TGameController& c) { return c.Node + " \"" + Printable(c.Name) + "\""; }
// The node a door reads a controller through: joydev's own, or the event node.
std::string WhoThrough(const TGameController& c, EDoor door) {
  return (door == EDoor::Joydev && !c.Js.empty() ? c.Js : c.Node) + " \"" + Printable(c.Name) +
         "\"";
}

// Whether a controller is listed behind one door, and in what words.
struct TListing {
  // One of three outcomes holds: Listed with How, Unknown with Why, or neither flag with Why,
  // meaning not listed.
  bool Listed = false;
  bool Unknown = false;
  std::string How;  // how it is seen, where listed
  std::string Why;  // why not, where not
};

// Looks for the node in the answer SDL gave, and works out a reason only when it is not there. The
// causes are tried in order, from the ignore lists, through permission, to udev's verdict, and the
// first that fits is the one told.
TListing SdlListing(const TGameController& c, const sdl::TSdlView& view,
                    const TEnvironment& variables) {
  TListing l;
  if (view.Version.empty()) {
    l.Unknown = true;
    l.Why = "libSDL2 could not be asked (is libsdl2-2.0-0 installed?)";
    return l;
  }
  if (const sdl::TSdlJoystick* j = view.Find(c.Node)) {
    l.Listed = true;
    l.How = j->Gamepad ? "as a gamepad" + (j->Type.empty() ? std::string() : " (" + j->Type + ")")
                       : "as a joystick only, no gamepad mapping";
    return l;
  }
  std::string why;
  if (view.Unfiltered(c.Node))
    l.Why =
        SdlIgnores(variables, c.Vendor, c.Product, why) ? why : "SDL's ignore lists take it away";
  else if (!c.ReadEvent)
    l.Why = "this user may not read " + c.Node;
  else if (!c.UdevJoystick)
    l.Why = c.UdevReason;
  else
    l.Why = "libSDL2 does not list it";
  return l;
}

TListing EvdevListing(const TGameController& c) {
  TListing l;
  if (!c.ReadEvent)
    l.Why = "this user may not read " + c.Node;
  else if (!c.UdevJoystick)
    l.Why = c.UdevReason + ": games that ask udev for joysticks skip it";
  else
    l.Listed = true, l.How = "through " + c.Node;
  return l;
}

TListing JoydevListing(const TGameController& c) {
  TListing l;
  if (c.Js.empty())
    l.Why = "it has no js node (joydev is not loaded, or does not take it)";
  else if (!c.ReadJs)
    l.Why = "this user may not read " + c.Js;
  else
    l.Listed = true, l.How = "through " + c.Js;
  return l;
}

// Wine's bus: hidraw for the devices it prefers that way, Steam's virtual
// pad through its evdev bus, everything else through SDL; both of the
// latter skip what SDL's ignore lists name.
TListing WineListing(const TGameController& c, const sdl::TSdlView& view,
                     const TEnvironment& variables) {
  TListing l;
  std::string why;
  // Exactly six axes, and at least 10 buttons with a hat or 14 without. A pad with 6 axes, a hat
  // and 11 buttons passes; with no hat the same pad does not.
  const bool xinputBySize = c.Axes == 6 && c.Buttons >= (c.Hats ? 10 : 14);
  if (c.SteamVirtualPad()) {
    l = EvdevListing(c);
    if (l.Listed)
      l.How = "through Wine's evdev bus (" + c.Node + "); xinput: " + (xinputBySize ? "yes" : "no");
    return l;
  }
  // Tested before the hidraw preference, so an ignored device is dropped even where its hidraw
  // node could be opened.
  if (SdlIgnores(variables, c.Vendor, c.Product, why)) {
    l.Why = "Wine's bus drops it: " + why;
    return l;
  }
  // This branch always returns: a device preferred through hidraw is not looked for through SDL
  // when it has no hidraw node or the user may not open it.
  if (WinePrefersHidraw(c.Vendor, c.Product, c.Buttons)) {
    const std::string ids = VidPid(c.Vendor, c.Product);
    if (c.Hidraw.empty())
      l.Why = "Wine's bus reads " + ids + " only through hidraw, and it has no hidraw node";
    else if (!c.OpenHidraw)
      l.Why = "Wine's bus reads " + ids + " only through hidraw, and this user may not open " +
              c.Hidraw;
    else
      l.Listed = true,
      l.How = "through " + c.Hidraw + " (Wine's bus reads " + ids +
              " through hidraw); xinput: " + (IsXboxPad(c.Vendor, c.Product) ? "yes" : "no");
    return l;
  }
  if (view.Version.empty()) {
    l.Unknown = true;
    l.Why = "libSDL2 could not be asked: Wine's bus reads what SDL lists";
    return l;
  }
  l = SdlListing(c, view, variables);
  if (l.Listed) {
    // Not null here: SdlListing sets Listed only after the same Find on the same view has
    // succeeded.
    const sdl::TSdlJoystick* j = view.Find(c.Node);
    // One of three is enough: a known id, a gamepad mapping that is not for a wheel or flight
    // stick, or the size. A mapped wheel can still pass by its axes and buttons.
    const bool xinput = IsXboxPad(c.Vendor, c.Product) ||
                        (j->Gamepad && j->Kind != "wheel" && j->Kind != "flight stick") ||
                        xinputBySize;
    l.How = "through Wine's SDL bus, " + l.How + "; xinput: " + (xinput ? "yes" : "no");
  }
  return l;
}

// Gives the advice for one node the user may not open. Where NoSeatAccessRule returns a reason,
// that text is the advice and no rule is offered.
std::string UaccessRule(const TGameController& c, bool hidraw) {
  if (const std::string why = diagnose::NoSeatAccessRule(c.Bus, c.Vendor, c.Product, c.Node);
      !why.empty())
    return why;
  return "a udev rule that gives the user at the seat " + (hidraw ? c.Hidraw : c.Node) +
         " (never the input group, which reads every keyboard), then udevadm control --reload and "
         "a replug:\n    " +
         diagnose::kSeatAccessRulesFile + "\n    " +
         diagnose::SeatAccessRule(hidraw ? diagnose::ESeatNode::Hidraw : diagnose::ESeatNode::Event,
                                  c.Bus, c.Vendor, c.Product);
}

}  // namespace

// There is no default case, so a compiler can warn when a door is added without a name. DoorsText
// pads the names to 22 characters, and the longest here has 21.
const char* DoorName(EDoor door) {
  switch (door) {
    case EDoor::SdlPlain: return "SDL, a plain game";
    case EDoor::SdlSteam: return "SDL, started by Steam";
    case EDoor::Evdev: return "evdev";
    case EDoor::Joydev: return "joydev";
    case EDoor::Wine: return "Wine";
    case EDoor::Proton: return "Proton";
  }
  return "";
}

const char* SeenWord(ESeen seen) {
  switch (seen) {
    case ESeen::Seen: return "seen";
    case ESeen::NotSeen: return "not seen";
    case ESeen::Twice: return "seen twice";
    case ESeen::Unknown: return "not known";
  }
  return "";
}

// Splits the list at the commas and compares numbers, not text, so the case of the digits does not
// matter. In "0x28de/0x11ff,0x054c/0x0ce6" the first entry ends at 13 and the search goes on at
// 14; an entry that does not parse is passed over.
bool VidPidListHolds(const std::string& list, std::uint16_t vendor, std::uint16_t product) {
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    // "0xVVVV/0xPPPP", as SDL reads them; anything else names no device.
    const std::string entry = list.substr(at, end - at);
    const auto number = [](const char* text, const char*& after, unsigned long& out) {
      while (*text == ' ') ++text;
      // strtoul alone would also take a sign or digits without 0x. The tests run left to right and
      // stop at the first that fails, so nothing beyond the string's terminator is read.
      if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
          !std::isxdigit(static_cast<unsigned char>(text[2])))
        return false;
      char* stop = nullptr;
      out = std::strtoul(text + 2, &stop, 16);
      after = stop;
      // A larger value is turned down; cut to 16 bits, 0x1054c would pass for 0x054c.
      return out <= 0xFFFF;
    };
    const char* after = nullptr;
    unsigned long v = 0, p = 0;
    // The slash has to follow the first number directly, and after is read only once number has
    // succeeded and set it.
    if (number(entry.c_str(), after, v) && *after == '/' && number(after + 1, after, p) &&
        v == vendor && p == product)
      return true;
    at = end + 1;
  }
  return false;
}

// The exception list, when set and not empty, decides alone: a device it holds is kept even if the
// other list names it, and one it does not hold is ignored. With only 0x28de/0x11ff in it,
// 054c:0ce6 is ignored. The reason is written only when the answer is true.
bool SdlIgnores(const TEnvironment& variables, std::uint16_t vendor, std::uint16_t product,
                std::string& why) {
  const auto except = variables.find("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT");
  if (except != variables.end() && !except->second.empty()) {
    if (VidPidListHolds(except->second, vendor, product)) return false;
    why = "SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT does not hold " + Hex(vendor, product);
    return true;
  }
  const auto ignore = variables.find("SDL_GAMECONTROLLER_IGNORE_DEVICES");
  if (ignore != variables.end() && VidPidListHolds(ignore->second, vendor, product)) {
    why = "SDL_GAMECONTROLLER_IGNORE_DEVICES holds " + Hex(vendor, product);
    return true;
  }
  return false;
}

bool IsXboxPad(std::uint16_t vendor, std::uint16_t product) {
  static const std::uint16_t kPads[] = {0x0202, 0x0285, 0x0289, 0x028e, 0x028f, 0x02d1,
                                        0x02dd, 0x02e0, 0x02e3, 0x02e6, 0x02ea, 0x02fd,
                                        0x0b00, 0x0b05, 0x0b12, 0x0b13, 0x0719};
  if (vendor != 0x045e) return false;
  for (std::uint16_t p : kPads)
    if (p == product) return true;
  return false;
}

// The exact ids hold whatever the button count; after them come the rule for a whole vendor and
// those that go by buttons. A product of 231d outside the table is preferred with 128 buttons and
// not with 127.
bool WinePrefersHidraw(std::uint16_t vendor, std::uint16_t product, int buttons) {
  struct TIds {
    std::uint16_t Vendor, Product;
  };
  static const TIds kIds[] = {
      {0x054c, 0x05c4},
      {0x054c, 0x09cc},
      {0x054c, 0x0ba0},  // DualShock 4 and its adaptor
      {0x054c, 0x0ce6},
      {0x054c, 0x0df2},  // DualSense, DualSense Edge
      {0x044f, 0xb679},
      {0x044f, 0xb687},
      {0x044f, 0xb10a},  // Thrustmaster T-Rudder, TWCS,
                         // T.16000M
      {0x16d0, 0x0d61},
      {0x16d0, 0x0d60},
      {0x16d0, 0x0d5f},
      {0x16d0, 0x0d5a},  // Simucube
      {0x0eb7, 0x183b},
      {0x0eb7, 0x1839},  // Fanatec ClubSport pedals
      {0x231d, 0x0200},
      {0x231d, 0x0201},
      {0x231d, 0x0126},
      {0x231d, 0x0127},  // VKB by product
      {0x03eb, 0x2055},  // Virpil's MT-50 throttle
  };
  for (const TIds& i : kIds)
    if (i.Vendor == vendor && i.Product == product) return true;
  if (vendor == 0x3344) return true;                    // every Virpil device
  if (vendor == 0x231d && buttons == 128) return true;  // VKB in its default configuration
  if (vendor == 0x03eb && (buttons == 32 || buttons == 50 || buttons == 64)) return true;
  return false;
}

// Starts from the plain environment and adds to its ignore list the pads that Steam's virtual pads
// stand for. The mirrors lead from a virtual node to the physical one it repeats. Where Steam pads
// exist but none has a match, the physical pads SDL took for gamepads are assumed to be the ones
// replaced.
TEnvironment SteamVariablesFor(const std::vector<TGameController>& controllers,
                               const std::map<std::string, std::string>& mirrors,
                               const TEnvironment& plain, const sdl::TSdlView& plainSeen) {
  TEnvironment out = plain;
  out["SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"] = "1";
  std::set<std::string> stoodFor;
  bool steamPad = false;
  for (const TGameController& c : controllers) {
    if (!c.SteamVirtualPad()) continue;
    steamPad = true;
    if (const auto it = mirrors.find(c.Node); it != mirrors.end()) stoodFor.insert(it->second);
  }
  std::string list;
  const auto add = [&](const TGameController& c) {
    // Two pads of one model need one entry. The list names ids, not nodes, so it hides both even
    // if only one of them has a virtual pad.
    if (VidPidListHolds(list, c.Vendor, c.Product)) return;
    list += (list.empty() ? "" : ",") + Hex(c.Vendor, c.Product);
  };
  for (const TGameController& c : controllers) {
    // Virtual pads are kept off the list, or the pad meant to replace the physical one could be
    // hidden with it.
    if (c.Virtual) continue;
    const sdl::TSdlJoystick* j = plainSeen.Find(c.Node);
    // The assumption applies only while stoodFor is empty: a single match turns it off for all the
    // other pads.
    if (stoodFor.count(c.Node) || (steamPad && stoodFor.empty() && j && j->Gamepad)) add(c);
  }
  if (!list.empty()) {
    // Entries from the plain environment stay in front; if the variable was absent, the [] creates
    // it empty and it then holds the new list alone.
    std::string& ignore = out["SDL_GAMECONTROLLER_IGNORE_DEVICES"];
    ignore = ignore.empty() ? list : ignore + "," + list;
  }
  return out;
}

TDoorsTable BuildDoors(const TDoorsInput& in) {
  TDoorsTable t;
  t.SdlVersion = in.Plain.Version;
  t.PlainFrom = in.PlainFrom;
  t.SteamFrom = in.SteamFrom;
  std::set<std::string> fixes;
  // Two like pads can lead to the same advice; the set lets each text in once, while t.Fixes keeps
  // the order in which they came.
  const auto fix = [&](const std::string& text) {
    if (fixes.insert(text).second) t.Fixes.push_back(text);
  };
  // Each controller behind each door, once: a pad and the virtual pad
  // that repeats it are both looked at for either's row.
  const auto listingOf = [&](EDoor door, const TGameController& c) {
    // Wine shares the plain game's view and variables, and Proton those of a game Steam starts;
    // the rules for the two are the same.
    switch (door) {
      case EDoor::SdlPlain: return SdlListing(c, in.Plain, in.PlainVariables);
      case EDoor::SdlSteam: return SdlListing(c, in.Steam, in.SteamVariables);
      case EDoor::Evdev: return EvdevListing(c);
      case EDoor::Joydev: return JoydevListing(c);
      case EDoor::Wine: return WineListing(c, in.Plain, in.PlainVariables);
      case EDoor::Proton: return WineListing(c, in.Steam, in.SteamVariables);
    }
    return TListing{};
  };
  // Filled completely before the first row is built, because a row also reads the listings of its
  // counterparts, which may come later in the list.
  std::map<std::string, std::array<TListing, kDoors>> listings;
  for (const TGameController& c : in.Controllers)
    for (std::size_t d = 0; d < kDoors; ++d)
      listings[c.Node][d] = listingOf(static_cast<EDoor>(d), c);
  const auto find = [&](const std::string& node) -> const TGameController* {
    for (const TGameController& c : in.Controllers)
      if (c.Node == node) return &c;
    return nullptr;
  };
  // Steam's virtual pads no echo has matched to a pad yet.
  std::string unmatched;
  for (const TGameController& c : in.Controllers)
    if (c.SteamVirtualPad() && !in.Mirrors.count(c.Node))
      unmatched += (unmatched.empty() ? "" : ", ") + c.Node;
  for (const TGameController& c : in.Controllers) {
    TDoorRow row;
    row.Controller = c;
    const auto source = in.Mirrors.find(c.Node);
    // Null too when the mirror names a node that is not among the controllers; the virtual pad is
    // then judged on its own.
    const TGameController* repeats = source != in.Mirrors.end() ? find(source->second) : nullptr;
    if (repeats) row.Repeats = repeats->Node;
    std::vector<const TGameController*> echoes;
    for (const auto& [virtualNode, physical] : in.Mirrors)
      if (physical == c.Node)
        if (const TGameController* v = find(virtualNode)) echoes.push_back(v);
    std::string ignoredBySteam;
    const bool steamIgnores =
        !c.Virtual && SdlIgnores(in.SteamVariables, c.Vendor, c.Product, ignoredBySteam);
    for (std::size_t d = 0; d < kDoors; ++d) {
      const EDoor door = static_cast<EDoor>(d);
      const TListing& l = listings[c.Node][d];
      TCell& cell = row.Cells[d];
      cell.Listed = l.Listed;
      // Counts devices, not pads: a pad and its listed double add 2 here, and each of their rows
      // says seen twice.
      if (l.Listed) ++t.Devices[d];
      // Comes before the comparisons, as an unknown listing has Listed false as well and would
      // pass for not seen.
      if (l.Unknown) {
        cell.Seen = ESeen::Unknown;
        cell.Why = l.Why;
        continue;
      }
      // A pad that repeats another is compared with that one alone. The physical pad's own row
      // reaches the same "twice" from the other side, through its echoes.
      if (repeats) {
        const TListing& s = listings[repeats->Node][d];
        if (l.Listed && s.Listed) {
          cell.Seen = ESeen::Twice;
          cell.Why = l.How + ", and so is " + WhoThrough(*repeats, door) +
                     ", which it repeats: that pad comes twice";
        } else if (l.Listed) {
          cell.Seen = ESeen::Seen;
          cell.Why = l.How + ", standing for " + Who(*repeats) + ", which it repeats" +
                     (s.Unknown ? "" : " (itself not: " + s.Why + ")");
        } else {
          cell.Seen = ESeen::NotSeen;
          cell.Why = l.Why;
        }
        continue;
      }
      std::string again;
      for (const TGameController* v : echoes)
        if (listings[v->Node][d].Listed)
          again += (again.empty() ? "" : " and ") + WhoThrough(*v, door);
      if (l.Listed && !again.empty()) {
        cell.Seen = ESeen::Twice;
        cell.Why = l.How + ", and again as " + again + ", which repeats it";
      } else if (l.Listed) {
        cell.Seen = ESeen::Seen;
        cell.Why = l.How;
      } else if (!again.empty()) {
        // Seen although the pad itself is not listed: a game still gets its input through the
        // double, while cell.Listed stays false.
        cell.Seen = ESeen::Seen;
        cell.Why = "through " + again + ", which repeats it (itself not: " + l.Why + ")";
      } else {
        cell.Seen = ESeen::NotSeen;
        cell.Why = l.Why;
        if (!unmatched.empty() && steamIgnores &&
            (door == EDoor::SdlSteam || door == EDoor::Proton))
          cell.Why +=
              "; Steam's virtual pad " + unmatched + " may stand for it: match by echo to tell";
      }
    }
    // What to change, for the physical pad's troubles.
    if (!c.Virtual) {
      const std::string name = "\"" + Printable(c.Name) + "\"";
      const auto seen = [&row](EDoor door) {
        return row.Cells[static_cast<std::size_t>(door)].Seen;
      };
      bool steamPad = false;
      for (const TGameController* v : echoes) steamPad = steamPad || v->SteamVirtualPad();
      if (seen(EDoor::SdlPlain) == ESeen::Twice)
        fix("A game started outside Steam sees " + name +
            " twice while a virtual pad repeats it: start it with the virtual pad ignored,\n"
            "    SDL_GAMECONTROLLER_IGNORE_DEVICES=" +
            (steamPad ? std::string("0x28de/0x11ff") : Hex(c.Vendor, c.Product)) +
            " game\n  (or close what makes the virtual pad: Steam's pads live while a Steam game "
            "with Steam Input runs)");
      if (seen(EDoor::SdlSteam) == ESeen::Twice || seen(EDoor::Proton) == ESeen::Twice)
        fix("A game Steam starts sees " + name +
            " twice, itself and Steam's virtual pad: turn Steam Input off for the game (its "
            "Properties, Controller), or add to its launch options\n"
            "    SDL_GAMECONTROLLER_IGNORE_DEVICES=" +
            Hex(c.Vendor, c.Product) + " %command%");
      // Bound to steamIgnores, so that a pad not seen for lack of permission or of udev's verdict
      // gets only the advice for that, further down.
      if (seen(EDoor::SdlSteam) == ESeen::NotSeen && steamIgnores)
        fix("Steam tells the games it starts to ignore " + name + " (" + ignoredBySteam +
            (unmatched.empty()
                 ? ") and no virtual pad of Steam's stands for it: turn Steam Input on for this "
                   "kind of pad (Steam's Settings, Controller), or take it out of the game's "
                   "ignore list in its launch options"
                 : "), and Steam's virtual pad " + unmatched +
                       " is not matched to a pad yet: match by echo (--games --echo S, or Match "
                       "by echo) to see whether it stands for " +
                       name));
      if (seen(EDoor::Evdev) == ESeen::Twice || seen(EDoor::Joydev) == ESeen::Twice)
        fix("Games that read event or js nodes themselves see " + name +
            " twice while a virtual pad repeats it (SDL's variables do not reach them): turn "
            "Steam Input off for such a game (its Properties, Controller); for joydev alone, a "
            "udev rule can keep the seat from the virtual pad's js node (SDL reads event nodes, "
            "so games through SDL keep it):\n"
            "    # /etc/udev/rules.d/72-tamric-axiscope-virtual-js.rules\n"
            "    SUBSYSTEM==\"input\", KERNEL==\"js*\", ATTRS{id/vendor}==\"28de\", "
            "ATTRS{id/product}==\"11ff\", MODE=\"0600\", TAG-=\"uaccess\"");
      if (!c.ReadEvent) fix(name + ": " + UaccessRule(c, false));
      if (!c.Hidraw.empty() && !c.OpenHidraw && WinePrefersHidraw(c.Vendor, c.Product, c.Buttons))
        fix(name + " under Wine and Proton: " + UaccessRule(c, true));
      if (c.ReadEvent && !c.UdevJoystick)
        fix(name + ": udev does not call it a joystick; --diagnose " + c.Node +
            " gives the hwdb entry that does");
    }
    t.Rows.push_back(std::move(row));
  }
  // A pad with no event node is behind no door at all: said, with what sysfs
  // says of it and what to try; one the catch-all holds gets its fix.
  for (const diagnose::TNodelessPad& pad : in.Nodeless) {
    fix(Printable(pad.Name) + " (" + VidPid(pad.Vendor, pad.Product) + "): " + pad.Why +
        "; try: " + pad.Try);
    // A pad that has a node gets the advice only. The row below is for one FindGameControllers
    // cannot list, as it starts from the event nodes.
    if (pad.HasNode) continue;
    TDoorRow row;
    row.Controller.Name = pad.Name;
    row.Controller.Bus = pad.Bus;
    row.Controller.Vendor = pad.Vendor;
    row.Controller.Product = pad.Product;
    // Text for the report where a path would stand. The listings hold nothing under it, so the
    // cells are filled directly, and t.Devices is not raised.
    row.Controller.Node = "(no event node)";
    for (TCell& cell : row.Cells) {
      cell.Seen = ESeen::NotSeen;
      cell.Why = "it has no event node: " + pad.Why;
    }
    t.Rows.push_back(std::move(row));
  }
  return t;
}

std::string DoorsText(const TDoorsTable& table) {
  std::string out;
  out += "Which door shows each controller to games";
  out += table.SdlVersion.empty()
             ? " (libSDL2 could not be asked: the SDL doors are not known)\n"
             : " (SDL's doors asked of libSDL2 " + table.SdlVersion +
                   " in a child, its HIDAPI drivers off: every pad read through its event node)\n";
  out += "  " + std::string(DoorName(EDoor::SdlPlain)) + ": " + table.PlainFrom + "\n";
  out += "  " + std::string(DoorName(EDoor::SdlSteam)) + ": " + table.SteamFrom + "\n";
  out +=
      "  Wine and Proton: Wine 9's and Proton 9's bus rules, over SDL as each of the two starts\n";
  if (table.Rows.empty()) out += "\nno game controller is plugged in\n";
  int n = 0;
  for (const TDoorRow& row : table.Rows) {
    const TGameController& c = row.Controller;
    out += "\n" + std::to_string(n++) + " " + c.Node + " \"" + Printable(c.Name) + "\" " +
           VidPid(c.Vendor, c.Product) + ", " +
           (c.SteamVirtualPad() ? "Steam's virtual pad"
            : c.Virtual         ? "virtual"
                                : "physical");
    if (!row.Repeats.empty()) out += ", repeats " + row.Repeats;
    out += "\n";
    for (std::size_t d = 0; d < kDoors; ++d) {
      char head[40];
      std::snprintf(head, sizeof(head), "  %-22s ", DoorName(static_cast<EDoor>(d)));
      out += head + std::string(SeenWord(row.Cells[d].Seen)) + ": " + row.Cells[d].Why + "\n";
    }
  }
  out += "\ndevices a game enumerates:";
  // The totals for each door, with a comma before all but the first. One pad with a listed double
  // shows as 2.
  for (std::size_t d = 0; d < kDoors; ++d)
    out += std::string(d ? "," : "") + " " + DoorName(static_cast<EDoor>(d)) + " " +
           std::to_string(table.Devices[d]);
  out += "\n";
  if (!table.Fixes.empty()) {
    out += "\nWhat to change:\n";
    for (const std::string& f : table.Fixes) out += "- " + f + "\n";
  }
  return out;
}

}  // namespace games
