// Where a pad's mapping can come from, besides what libSDL2 has built in:
// SDL_GAMECONTROLLERCONFIG (mappings, a line each), the file
// SDL_GAMECONTROLLERCONFIG_FILE names, a gamecontrollerdb file the user
// names, and Steam's stored mappings (its config.vdf's SDL_GamepadBind).
// SDL loads its own first, then the file, then the variable: a later one
// for the same GUID replaces an earlier one. Every file is a stranger's:
// read with a size limit, a line that does not parse is set aside with its
// reason, never guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdl/Mapping.h"

namespace sdl {

struct TMappingSource {
  std::string Name;  // "SDL_GAMECONTROLLERCONFIG", "SDL_GAMECONTROLLERCONFIG_FILE (/path)" ...
  std::vector<TMapping> Mappings;
  std::vector<std::string> SetAside;  // "line 12: why"
  std::string Unreadable;             // why the file could not be read, or ""
};

// Mappings a line each; blank lines and # comments skipped. Lines for
// another platform are skipped too.
void ReadMappingText(const std::string& text, TMappingSource& into);
// A regular file of at most 16 MiB; false (and Unreadable) otherwise.
bool ReadMappingFile(const std::string& path, TMappingSource& into);
// The SDL_GamepadBind value of a Steam config.vdf, its escapes undone.
std::string SteamGamepadBind(const std::string& vdf);
// Steam's config.vdf under a home folder (native, ~/.steam, Flatpak), or "".
std::string SteamConfigPath(const std::string& home);

// The sources as this environment gives them: SDL's two variables, the
// file the user names (may be ""), Steam's under `home` (may be "").
std::vector<TMappingSource> GatherSources(const std::string& named, const std::string& home);

// A mapping found for a GUID, and how SDL would match it.
struct TFoundMapping {
  std::string Source;
  TMapping Mapping;
  std::string How;  // "the same GUID", "the GUID without its CRC (crc:1234)", ...
};
std::vector<TFoundMapping> MappingsFor(const std::string& guid,
                                       const std::vector<TMappingSource>& sources);
// What may go wrong between them: two that differ for one GUID, a GUID
// with and without its CRC, other mappings for the same VID/PID.
std::vector<std::string> MappingConflicts(const std::string& guid,
                                          const std::vector<TFoundMapping>& found,
                                          const std::vector<TMappingSource>& sources);

}  // namespace sdl
