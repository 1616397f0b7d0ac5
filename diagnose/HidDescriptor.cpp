#include "diagnose/HidDescriptor.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace diagnose {
namespace {

constexpr std::uint32_t kButtonPage = 0x09;
constexpr std::uint32_t kHatSwitch = 0x00010039;  // Generic Desktop, Hat switch
constexpr std::size_t kMaxGlobalStack = 16;       // Push/Pop depth
// The kernel's own bound on the usages of one field (HID_MAX_USAGES in
// include/linux/hid.h): what it would not map is not counted, and a hostile
// descriptor of many fields with huge ranges costs no more than that.
constexpr std::uint32_t kMaxUsages = 12288;

struct TGlobals {
  std::uint32_t UsagePage = 0;
  std::uint32_t ReportCount = 0;
};

// One item of a descriptor as its prefix byte tells it.
struct THidItem {
  bool Long = false;        // a long item (0xFE): Length is its data's size
  bool Cut = false;         // the descriptor ends inside it
  std::size_t Length = 0;   // its data's bytes
  int Type = 0, Tag = 0;    // main 0, global 1, local 2
  std::uint32_t Value = 0;  // a short item's data, little-endian
};

// The item at `at` (before the end); `at` moves past it.
THidItem ReadHidItem(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  THidItem item;
  const std::uint8_t prefix = data[at];
  if (prefix == 0xFE) {  // a long item: its size in the next byte
    item.Long = true;
    item.Length = at + 1 < size ? data[at + 1] : 0;
    item.Cut = at + 2 >= size || at + 3 + item.Length > size;
    at += 3 + item.Length;
    return item;
  }
  item.Length = (prefix & 3) == 3 ? 4 : (prefix & 3);
  item.Type = (prefix >> 2) & 3;
  item.Tag = prefix >> 4;
  if (at + 1 + item.Length > size) {
    item.Cut = true;
    return item;
  }
  for (std::size_t i = 0; i < item.Length; ++i)
    item.Value |= std::uint32_t{data[at + 1 + i]} << (8 * i);
  at += 1 + item.Length;
  return item;
}

}  // namespace

THidButtons CountHidButtons(const std::uint8_t* data, std::size_t size) {
  THidButtons out;
  std::bitset<0x10000> buttons;  // usage IDs are 16 bits
  TGlobals globals;
  std::vector<TGlobals> stack;
  // Local items, cleared after each main item, each usage with its page in
  // the high 16 bits (a usage of 4 bytes carries its own).
  std::vector<std::uint32_t> usages;
  std::uint32_t usageMin = 0, usageMax = 0;
  bool hasMin = false, hasMax = false;
  int hats = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t start = at;
    const THidItem item = ReadHidItem(data, size, at);
    if (item.Cut) {
      out.Fault = std::string(item.Long ? "a long item" : "an item") + " cut short at byte " +
                  std::to_string(start);
      return out;
    }
    if (item.Long) continue;
    const std::size_t length = item.Length;
    const std::uint32_t value = item.Value;
    const int type = item.Type, tag = item.Tag;
    const auto full = [&](std::uint32_t usage) {
      return length == 4 ? usage : (globals.UsagePage & 0xFFFF) << 16 | (usage & 0xFFFF);
    };
    if (type == 1) {  // global
      if (tag == 0x0) globals.UsagePage = value;
      if (tag == 0x9) globals.ReportCount = value;
      if (tag == 0xA) {
        if (stack.size() >= kMaxGlobalStack) {
          out.Fault = "pushes nested too deep";
          return out;
        }
        stack.push_back(globals);
      }
      if (tag == 0xB) {
        if (stack.empty()) {
          out.Fault = "a pop without a push";
          return out;
        }
        globals = stack.back();
        stack.pop_back();
      }
    } else if (type == 2) {  // local
      if (tag == 0x0 && usages.size() < kMaxUsages) usages.push_back(full(value));
      if (tag == 0x1) {
        usageMin = value & 0xFFFF;
        hasMin = full(value) >> 16 == kButtonPage;
      }
      if (tag == 0x2) {
        usageMax = value & 0xFFFF;
        hasMax = full(value) >> 16 == kButtonPage;
      }
    } else if (type == 0) {              // main
      if (tag == 0x8 && !(value & 1)) {  // Input, not constant
        const bool variable = value & 2;
        std::vector<std::uint32_t> fields = usages;
        if (hasMin && hasMax && usageMax >= usageMin) {
          const std::uint32_t room = kMaxUsages > fields.size()
                                         ? kMaxUsages - static_cast<std::uint32_t>(fields.size())
                                         : 0;
          const std::uint32_t last = room ? std::min(usageMax, usageMin + room - 1) : 0;
          for (std::uint32_t u = usageMin; room && u <= last; ++u)
            fields.push_back(kButtonPage << 16 | u);
        }
        // A variable field has one usage per report; an array field may
        // report any usage of its range.
        if (variable && fields.size() > globals.ReportCount) fields.resize(globals.ReportCount);
        for (std::uint32_t u : fields) {
          if (u >> 16 == kButtonPage && (u & 0xFFFF)) buttons.set(u & 0xFFFF);
          if (u == kHatSwitch) ++hats;
        }
      }
      usages.clear();
      hasMin = hasMax = false;
      usageMin = usageMax = 0;
    }
  }
  out.Count = static_cast<int>(buttons.count());
  for (std::size_t b = buttons.size(); b-- > 1 && out.Highest == 0;)
    if (buttons.test(b)) out.Highest = static_cast<int>(b);
  out.Hats = hats;
  out.Valid = true;
  return out;
}

std::string DecodeHidItems(const std::uint8_t* data, std::size_t size) {
  static const char* const kMain[16] = {nullptr,      nullptr,   nullptr,         nullptr, nullptr,
                                        nullptr,      nullptr,   nullptr,         "Input", "Output",
                                        "Collection", "Feature", "End Collection"};
  static const char* const kGlobal[16] = {"Usage Page",
                                          "Logical Minimum",
                                          "Logical Maximum",
                                          "Physical Minimum",
                                          "Physical Maximum",
                                          "Unit Exponent",
                                          "Unit",
                                          "Report Size",
                                          "Report ID",
                                          "Report Count",
                                          "Push",
                                          "Pop"};
  static const char* const kLocal[16] = {"Usage",
                                         "Usage Minimum",
                                         "Usage Maximum",
                                         "Designator Index",
                                         "Designator Minimum",
                                         "Designator Maximum",
                                         nullptr,
                                         "String Index",
                                         "String Minimum",
                                         "String Maximum",
                                         "Delimiter"};
  std::string out;
  int depth = 0;
  char buf[160];
  for (std::size_t at = 0; at < size;) {
    const std::size_t start = at;
    const THidItem item = ReadHidItem(data, size, at);
    if (item.Long) {
      std::snprintf(buf, sizeof(buf), "fe ...  Long Item (%zu bytes)\n", item.Length);
      out += buf;
      continue;
    }
    if (item.Cut) {
      out += "(the descriptor ends inside an item)\n";
      break;
    }
    const std::size_t n = item.Length;
    const std::uint32_t value = item.Value;
    // Logical and physical bounds are signed in their own size.
    std::int64_t sign = value;
    if (n > 0 && n < 4 && (value >> (8 * n - 1)) & 1) sign -= std::int64_t{1} << (8 * n);
    if (n == 4) sign = static_cast<std::int32_t>(value);
    const int type = item.Type, tag = item.Tag;
    const char* name = type == 0   ? kMain[tag]
                       : type == 1 ? kGlobal[tag]
                       : type == 2 ? kLocal[tag]
                                   : nullptr;
    std::string bytes;
    for (std::size_t b = 0; b <= n; ++b) {
      std::snprintf(buf, sizeof(buf), "%02x ", data[start + b]);
      bytes += buf;
    }
    if (type == 0 && tag == 12) depth = depth > 0 ? depth - 1 : 0;
    std::string what = name ? name : "Reserved";
    if (type == 0 && (tag == 8 || tag == 9 || tag == 11)) {
      what += std::string(" (") + (value & 1 ? "Const" : "Data") + "," +
              (value & 2 ? "Var" : "Arr") + "," + (value & 4 ? "Rel" : "Abs") + ")";
    } else if (type == 0 && tag == 10) {
      static const char* const kKinds[] = {"Physical", "Application", "Logical", "Report"};
      what += std::string(" (") + (value < 4 ? kKinds[value] : "Vendor") + ")";
    } else if (type == 1 && tag >= 1 && tag <= 4) {
      what += " (" + std::to_string(sign) + ")";
    } else if (n > 0) {
      std::snprintf(buf, sizeof(buf), " (0x%0*x)", static_cast<int>(2 * n), value);
      what += buf;
    }
    // The indent stops at a depth no real device nests to; past it, the
    // depth is said in the line, and nothing of the line is cut.
    constexpr int kMostIndent = 16;
    std::string line = bytes;
    if (line.size() < 16) line.resize(16, ' ');
    line.append(static_cast<std::size_t>(2 * std::min(depth, kMostIndent)), ' ');
    if (depth > kMostIndent) line += "[depth " + std::to_string(depth) + "] ";
    out += line + what + "\n";
    if (type == 0 && tag == 10) ++depth;
  }
  return out;
}

bool DeclaresGameController(const std::uint8_t* data, std::size_t size) {
  std::uint32_t page = 0, usage = 0;  // the usage with its page in the high 16 bits
  for (std::size_t at = 0; at < size;) {
    const THidItem item = ReadHidItem(data, size, at);
    if (item.Cut) break;
    if (item.Long) continue;
    if (item.Type == 1 && item.Tag == 0) page = item.Value;  // Usage Page
    if (item.Type == 2 && item.Tag == 0)                     // Usage (4 bytes carry their page)
      usage = item.Length == 4 ? item.Value : (page & 0xFFFF) << 16 | (item.Value & 0xFFFF);
    // An application collection of the generic desktop's joystick, game
    // pad or multi-axis controller.
    if (item.Type == 0 && item.Tag == 10 && item.Value == 1 &&
        (usage == 0x00010004 || usage == 0x00010005 || usage == 0x00010008))
      return true;
  }
  return false;
}

}  // namespace diagnose
