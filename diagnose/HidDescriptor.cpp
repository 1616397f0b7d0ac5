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
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t prefix = data[at];
    if (prefix == 0xFE) {  // a long item: its size in the next byte
      const std::size_t next = at + 3 + (at + 1 < size ? data[at + 1] : 0);
      if (at + 2 >= size || next > size) {
        out.Fault = "a long item cut short at byte " + std::to_string(at);
        return out;
      }
      at = next;
      continue;
    }
    const std::size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + 1 + length > size) {
      out.Fault = "an item cut short at byte " + std::to_string(at);
      return out;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value |= std::uint32_t{data[at + 1 + i]} << (8 * i);
    const int type = (prefix >> 2) & 3, tag = prefix >> 4;
    at += 1 + length;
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
    const std::uint8_t prefix = data[at];
    if (prefix == 0xFE) {  // a long item: its size is in the next byte
      const std::size_t length = at + 1 < size ? data[at + 1] : 0;
      std::snprintf(buf, sizeof(buf), "fe ...  Long Item (%zu bytes)\n", length);
      out += buf;
      at += 3 + length;
      continue;
    }
    const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + 1 + n > size) {
      out += "(the descriptor ends inside an item)\n";
      break;
    }
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < n; ++b)
      value |= static_cast<std::uint32_t>(data[at + 1 + b]) << (8 * b);
    // Logical and physical bounds are signed in their own size.
    std::int64_t sign = value;
    if (n > 0 && n < 4 && (value >> (8 * n - 1)) & 1) sign -= std::int64_t{1} << (8 * n);
    if (n == 4) sign = static_cast<std::int32_t>(value);
    const int type = (prefix >> 2) & 3, tag = prefix >> 4;
    const char* name = type == 0   ? kMain[tag]
                       : type == 1 ? kGlobal[tag]
                       : type == 2 ? kLocal[tag]
                                   : nullptr;
    std::string bytes;
    for (std::size_t b = 0; b <= n; ++b) {
      std::snprintf(buf, sizeof(buf), "%02x ", data[at + b]);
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
    std::snprintf(buf, sizeof(buf), "%-16s%*s%s\n", bytes.c_str(), 2 * depth, "", what.c_str());
    out += buf;
    if (type == 0 && tag == 10) ++depth;
    at += 1 + n;
  }
  return out;
}

}  // namespace diagnose
