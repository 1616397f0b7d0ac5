/*
 * Gathers controller mapping lines from the environment, a file the user names and Steam's config,
 * then picks those that fit a GUID and words their conflicts. GatherSources builds the list, and
 * its file and text readers end in ReadMappingText, which parses line by line. MappingsFor
 * searches that list, and MappingConflicts needs both its result and the same list. Nothing is
 * kept between calls. A source that can't be read stays in the list with its reason, so a caller
 * can tell it from one that is absent.
 */
#include "sdl/MappingSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace sdl {

namespace {

constexpr off_t kMaxFile = 16 << 20;  // the community database is under 1 MiB

// A regular file, read whole; "" and false with `why` otherwise. Opened
// without blocking, so a FIFO put in its place cannot hold the program.
bool ReadRegular(const std::string& path, std::string& text, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // fstat looks at the descriptor already open, not at the path again, so the file checked is the
  // file read even if the name is pointed elsewhere meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  if (st.st_size > kMaxFile) {
    close(fd);
    why = "larger than 16 MiB";
    return false;
  }
  text.clear();
  char buf[65536];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof(buf));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    // The size is tested again while reading because a file may grow after fstat. Exactly 16 MiB
    // passes both tests.
    if (text.size() > static_cast<std::size_t>(kMaxFile)) {
      close(fd);
      why = "larger than 16 MiB";
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

void ReadMappingText(const std::string& text, TMappingSource& into) {
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without a newline, end is text.size(), so start goes one past it and the
    // loop stops.
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the number in a reason is the line's
    // place in the whole text.
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line.erase(0, first);
    TMapping m;
    if (const std::string why = ParseMapping(line, m); !why.empty()) {
      // Only the first 100 reasons are kept, which limits what a file full of junk can add; later
      // bad lines are still skipped, but not listed.
      if (into.SetAside.size() < 100)
        into.SetAside.push_back("line " + std::to_string(number) + ": " + why);
      continue;
    }
    if (!m.Platform.empty() && m.Platform != "Linux") continue;  // SDL skips it here too
    into.Mappings.push_back(std::move(m));
  }
}

bool ReadMappingFile(const std::string& path, TMappingSource& into) {
  std::string text, why;
  if (!ReadRegular(path, text, why)) {
    into.Unreadable = why;
    return false;
  }
  ReadMappingText(text, into);
  return true;
}

std::string SteamGamepadBind(const std::string& vdf) {
  static const std::string key = "\"SDL_GamepadBind\"";
  const std::size_t at = vdf.find(key);
  if (at == std::string::npos) return "";
  std::size_t open = vdf.find('"', at + key.size());
  if (open == std::string::npos) return "";
  std::string value;
  for (std::size_t i = open + 1; i < vdf.size(); ++i) {
    const char c = vdf[i];
    if (c == '"') return value;
    if (c == '\\' && i + 1 < vdf.size()) {
      const char e = vdf[++i];
      // An escaped n becomes a real newline, which ReadMappingText needs to split the value into
      // mappings. An escaped quote is added as a plain quote and so does not end the value.
      value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      continue;
    }
    value += c;
  }
  return "";  // no closing quote: nothing taken from a torn file
}

std::string SteamConfigPath(const std::string& home) {
  if (home.empty()) return "";
  for (const char* place :
       {"/.steam/steam/config/config.vdf", "/.local/share/Steam/config/config.vdf",
        "/.var/app/com.valvesoftware.Steam/.local/share/Steam/config/config.vdf"}) {
    struct stat st {};
    // stat follows symbolic links, so a linked config counts. The first place that has a regular
    // file wins and the later ones are not looked at.
    if (stat((home + place).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return home + place;
  }
  return "";
}

std::vector<TMappingSource> GatherSources(const std::string& named, const std::string& home) {
  std::vector<TMappingSource> sources;
  // An unset or empty variable gives no source at all, while one naming a file that can't be read
  // gives a source with no mappings and Unreadable set.
  if (const char* file = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE"); file && *file) {
    TMappingSource s;
    s.Name = std::string("SDL_GAMECONTROLLERCONFIG_FILE (") + file + ")";
    ReadMappingFile(file, s);
    sources.push_back(std::move(s));
  }
  if (const char* text = std::getenv("SDL_GAMECONTROLLERCONFIG"); text && *text) {
    TMappingSource s;
    s.Name = "SDL_GAMECONTROLLERCONFIG";
    ReadMappingText(text, s);
    sources.push_back(std::move(s));
  }
  if (!named.empty()) {
    TMappingSource s;
    s.Name = named;
    ReadMappingFile(named, s);
    sources.push_back(std::move(s));
  }
  if (const std::string steam = SteamConfigPath(home); !steam.empty()) {
    TMappingSource s;
    s.Name = "Steam (" + steam + ")";
    std::string text, why;
    if (ReadRegular(steam, text, why))
      ReadMappingText(SteamGamepadBind(text), s);
    else
      s.Unreadable = why;
    sources.push_back(std::move(s));
  }
  return sources;
}

std::vector<TFoundMapping> MappingsFor(const std::string& guid,
                                       const std::vector<TMappingSource>& sources) {
  std::vector<TFoundMapping> found;
  const std::string bare = GuidWithoutCrc(guid);
  const std::uint16_t crc = GuidCrc(guid);
  char crcText[8];
  // The CRC is compared as text, so it is written as four hex digits with leading zeros: 0x1a
  // becomes "001a".
  std::snprintf(crcText, sizeof(crcText), "%04x", crc);
  for (const TMappingSource& s : sources)
    for (const TMapping& m : s.Mappings) {
      // The exact GUID is tried first, so one line is never found twice. A CRC of 0 rules out the
      // second way, leaving the exact GUID as the only match.
      if (m.Guid == guid) {
        found.push_back({s.Name, m, "the same GUID"});
      } else if (crc != 0 && m.Guid == bare && (m.Crc.empty() || m.Crc == crcText)) {
        // SDL matches a line without the CRC when its crc field, if any, agrees.
        found.push_back({s.Name, m,
                         m.Crc.empty() ? "the GUID without its CRC (no crc field)"
                                       : "the GUID without its CRC (crc:" + m.Crc + ")"});
      }
    }
  return found;
}

std::vector<std::string> MappingConflicts(const std::string& guid,
                                          const std::vector<TFoundMapping>& found,
                                          const std::vector<TMappingSource>& sources) {
  std::vector<std::string> out;
  // The lines grouped by what they bind, once each (a stranger's file may
  // hold a GUID thousands of times): the first line of each group beside
  // the first line of the first, a few of them, and how many in all.
  constexpr std::size_t kSaid = 3;
  std::map<std::string, std::size_t> groupOf;
  std::vector<std::size_t> firsts;
  // emplace succeeds only for a key not seen yet, so firsts gets the index where each group
  // begins. Lines with keys A, A, B, C give 0, 2, 3.
  for (std::size_t i = 0; i < found.size(); ++i)
    if (groupOf.emplace(BindingsKey(found[i].Mapping), firsts.size()).second) firsts.push_back(i);
  for (std::size_t g = 1; g < firsts.size() && g <= kSaid; ++g) {
    const TFoundMapping &a = found[firsts[0]], &b = found[firsts[g]];
    out.push_back("two mappings differ: " + a.Source + " (\"" + a.Mapping.Name + "\") and " +
                  b.Source + " (\"" + b.Mapping.Name + "\")");
  }
  // Three pairs already cover four groups, so this is said from five groups on.
  if (firsts.size() > kSaid + 1)
    out.push_back(std::to_string(found.size()) + " mappings of this GUID bind it " +
                  std::to_string(firsts.size()) + " different ways: the first " +
                  std::to_string(kSaid + 1) + " are said");
  const bool exact = std::any_of(found.begin(), found.end(),
                                 [&](const auto& f) { return f.Mapping.Guid == guid; });
  // A found mapping with another GUID came through the match without the CRC in MappingsFor.
  const bool bare = std::any_of(found.begin(), found.end(),
                                [&](const auto& f) { return f.Mapping.Guid != guid; });
  if (exact && bare)
    out.push_back(
        "the GUID is mapped both with its CRC and without it: the one with it wins in SDL");
  std::uint16_t vendor = 0, product = 0;
  if (GuidVendorProduct(guid, vendor, product)) {
    // A set of GUIDs, so one that stands in several sources counts once.
    std::set<std::string> others;
    std::uint16_t v = 0, p = 0;
    for (const TMappingSource& s : sources)
      for (const TMapping& m : s.Mappings)
        if (GuidVendorProduct(m.Guid, v, p) && v == vendor && p == product && m.Guid != guid &&
            m.Guid != GuidWithoutCrc(guid))
          others.insert(m.Guid);
    if (!others.empty()) {
      char text[160];
      std::snprintf(text, sizeof(text),
                    "%zu other mapping(s) for %04x:%04x, pads of another version or name: a pad "
                    "that shares its "
                    "VID/PID with them may get theirs",
                    others.size(), vendor, product);
      out.push_back(text);
    }
  }
  return out;
}

}  // namespace sdl
