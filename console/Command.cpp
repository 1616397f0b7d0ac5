/*
 * Turns the words after an option into a request, builds usage text, and defines the modifiers
 * several commands share. The readers walk argv through At; a refusal leaves its text in Error and
 * comes back as false. Modifier values stay as text in the request's map until a command asks for
 * them.
 */
#include "console/Command.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace console {

double TRequest::Number(std::string_view option, double otherwise) const {
  const auto it = Modifiers.find(option);
  // Nothing is checked here: strtod gives 0 for text that starts with no number and ignores what
  // trails one.
  return it == Modifiers.end() ? otherwise : std::strtod(it->second.c_str(), nullptr);
}

std::string TRequest::Text(std::string_view option) const {
  const auto it = Modifiers.find(option);
  return it == Modifiers.end() ? std::string() : it->second;
}

bool TArgs::Usage(const std::string& text) {
  Error = text;
  return false;
}

bool TArgs::Index(TRequest& out, const std::string& usage) {
  const char* next = Next();
  if (!next) return Usage(usage);
  char* end = nullptr;
  const long n = std::strtol(next, &end, 10);
  // strtol must use up the whole word: "3" gives Device 3, while "3x" stops at the x and fails.
  // The upper bound keeps the cast to int in range.
  if (*next != '\0' && *end == '\0' && n >= 0 && n <= 0x7FFFFFFF) {
    out.Device = static_cast<int>(n);
  } else if (next[0] != '\0' && std::strncmp(next, "--", 2) != 0 &&
             !std::isdigit(static_cast<unsigned char>(next[0]))) {
    // A word starting with a digit never gets here, so "3x" ends in the usage and is not looked up
    // as a name.
    out.DeviceName = next;
    out.Device = kNamedDevice;
  } else {
    return Usage(usage);
  }
  // Reached only when a word was taken; a refusal leaves At where it was.
  ++At;
  return true;
}

void TArgs::Words(std::vector<std::string>& out, std::size_t most) {
  // A word starting with "--" stays for the next reader. The limit is on the size of out, so words
  // already in it count too.
  for (; Next() && out.size() < most && std::strncmp(Next(), "--", 2) != 0; ++At)
    out.push_back(Next());
}

std::string IndexUsage(const char* option) {
  return std::string("usage: Tamric_Axiscope ") + option + " <device index>\n";
}

std::string UsageOf(const TCommand& command) {
  std::string text;
  const std::string_view synopsis = command.Synopsis;
  // With <= an empty synopsis still gives one usage line. For "--a\n--b" (size 7) the passes start
  // at 0 and 4, then at becomes 8 and the loop ends.
  for (std::size_t at = 0; at <= synopsis.size();) {
    std::size_t end = synopsis.find('\n', at);
    if (end == std::string_view::npos) end = synopsis.size();
    // Only the first line finds text empty; later ones get seven spaces, the width of "usage: ",
    // so the program names line up.
    text += text.empty() ? "usage: Tamric_Axiscope " : "       Tamric_Axiscope ";
    text.append(synopsis.substr(at, end - at)).push_back('\n');
    at = end + 1;
  }
  text += command.Help;
  for (const TModifier* m : command.Modifiers) text += m->Help;
  return text;
}

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets other files link to these.
const TModifier kKeep{"--keep",
                      TModifier::EValue::Flag,
                      0,
                      0,
                      "",
                      "",
                      nullptr,
                      "  --keep      with --wheel, --lights, --gain or --autocenter: the changes "
                      "stay\n"};

const TModifier kCsv{
    "--csv",
    TModifier::EValue::Flag,
    0,
    0,
    "",
    "",
    "usage: Tamric_Axiscope --watch <device index>|all --csv (or --ff N EFFECT ... --csv)\n",
    "  --csv       with --watch: one CSV row per frame the controller reports, with\n"
    "              the kernel's time stamp, the eight values, the hat, the buttons\n"
    "              and the native value of every absolute axis; a pad with motion\n"
    "              sensors adds its acceleration (g) and rotation (deg/s); with\n"
    "              --ff N EFFECT: N's rows while the effect plays\n"};

const TModifier kSeconds{
    "--seconds",
    TModifier::EValue::Number,
    0,
    1e7,
    "of seconds above 0",
    "usage: Tamric_Axiscope --seconds <number>\n",
    "Tamric axiscope: --seconds S goes with --record N FILE; the other commands run until "
    "interrupted (Ctrl+C), --check-mapping LINE, --motion N, --stick N --step, --trigger N "
    "and --rate N take it too\n",
    "  --seconds S   with --record: stop after S seconds; with --check-mapping:\n"
    "              watch for S seconds; with --motion: read for S seconds; with\n"
    "              --stick N --step, --trigger and --rate: measure for S seconds,\n"
    "              then print the figures once\n"};

const TModifier kJson{
    "--json",
    TModifier::EValue::Text,
    0,
    0,
    "",
    "usage: Tamric_Axiscope --stick N|--trigger N AXIS|--rate N ... --json FILE\n",
    "usage: Tamric_Axiscope --stick N|--trigger N AXIS|--rate N ... --json FILE\n",
    "  --json FILE   with --stick, --trigger and --rate: write the figures to FILE\n"
    "              as JSON (the layout docs/figures-json.md describes)\n"};

const TModifier kCompare{
    "--compare",
    TModifier::EValue::Text,
    0,
    0,
    "",
    "usage: Tamric_Axiscope --stick N|--trigger N AXIS|--rate N ... --compare FILE\n",
    "usage: Tamric_Axiscope --stick N|--trigger N AXIS|--rate N ... --compare FILE\n",
    "  --compare FILE  with --stick, --trigger and --rate: each figure beside the\n"
    "              one an earlier run saved with --json, its change marked better\n"
    "              or worse\n"};

// --trigger is not named here because it takes its AXIS as a word of its own.
const TModifier kAxes{
    "--axes",
    TModifier::EValue::Text,
    0,
    0,
    "",
    "usage: Tamric_Axiscope --stick N|--rate N --axes X,Y\n",
    "usage: Tamric_Axiscope --stick N|--rate N --axes X,Y\n",
    "  --axes X,Y  with --stick and --rate: the stick's two axes, as --info names\n"
    "              them (ABS_RX,ABS_RY or rx,ry); ABS_X and ABS_Y where not given\n"};

}  // namespace console
