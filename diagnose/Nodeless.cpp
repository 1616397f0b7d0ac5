/*
 * Walks the HID devices in sysfs and explains why a game pad among them has no event node, or only
 * the one hid-generic gave it. For each device FindNodelessPads gathers the descriptor, the bound
 * driver, the ids and whether a node exists, drops what is neither a declared controller nor a
 * possible failed probe, and only then searches the module aliases. The mix of node, holder and
 * matching module picks the Why and Try texts, which NodelessLine joins into one line. Folders and
 * links that cannot be read count as empty and raise no error.
 */
#include "diagnose/Nodeless.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "measure/Format.h"
#include "platform/safe_file.h"
#include "platform/text.h"
#include "platform/udev_db.h"

namespace diagnose {

namespace {

// A folder that is missing or cannot be opened gives an empty list, so HasEventNode can call this
// on plain files and on devices without an input folder. The order is readdir's, not sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.emplace_back(e->d_name);
    closedir(d);
  }
  return out;
}

std::string LinkName(const std::string& path) {
  char buf[512];
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  const std::string target = buf;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole target is the name.
  return target.substr(target.rfind('/') + 1);
}

// An event node anywhere below the device: input/inputN/eventM.
bool HasEventNode(const std::string& device) {
  for (const std::string& input : Entries(device + "/input"))
    for (const std::string& e : Entries(device + "/input/" + input))
      if (e.rfind("event", 0) == 0) return true;
  return false;
}

// The module whose alias matches the device's modalias, other than
// hid-generic's catch-all.
std::string MatchingModule(const std::string& modalias, const std::string& aliases) {
  std::ifstream in(aliases);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("alias hid:", 0) != 0) continue;
    std::istringstream words(line);
    std::string word, pattern, module;
    words >> word >> pattern >> module;
    // modules.alias writes the module with an underscore, while the driver link in sysfs says
    // hid-generic, so each comparison needs its own spelling.
    if (module == "hid_generic" || module.empty()) continue;
    // The alias is the glob and the modalias the text; the first match in file order wins.
    if (fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0) return module;
  }
  return "";
}

}  // namespace

std::vector<TNodelessPad> FindNodelessPads(const std::string& sys, const std::string& aliases) {
  std::string aliasFile = aliases;
  if (aliasFile.empty()) {
    utsname u{};
    if (uname(&u) == 0) aliasFile = std::string("/lib/modules/") + u.release + "/modules.alias";
  }
  std::vector<TNodelessPad> pads;
  const std::string root = sys + "/bus/hid/devices";
  for (const std::string& entry : Entries(root)) {
    const std::string device = root + "/" + entry;
    // After a driver's probe failed the kernel has let go of the parsed
    // descriptor (sysfs reads it empty): a device no driver holds that a
    // driver of its own matches is told then by its ids alone.
    std::string descriptor;
    ReadFileBounded(device + "/report_descriptor", 16384, descriptor);
    TNodelessPad pad;
    pad.Device = device;
    pad.HasNode = HasEventNode(device);
    pad.Holder = LinkName(device + "/driver");
    std::string modalias;
    std::ifstream uevent(device + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
      if (line.rfind("HID_NAME=", 0) == 0) pad.Name = line.substr(9);
      if (line.rfind("MODALIAS=", 0) == 0) modalias = line.substr(9);
      if (line.rfind("HID_ID=", 0) == 0) {
        unsigned bus = 0, vendor = 0, product = 0;
        // HID_ID=0005:0000057E:00002009 gives bus 0x0005, vendor 0x057e and product 0x2009. Unless
        // all three parse, the ids stay 0.
        if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
          pad.Bus = static_cast<std::uint16_t>(bus);
          pad.Vendor = static_cast<std::uint16_t>(vendor);
          pad.Product = static_cast<std::uint16_t>(product);
        }
      }
    }
    const bool controller = DeclaresGameController(
        reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size());
    const bool probeFailed = descriptor.empty() && pad.Holder.empty();
    // Only a candidate reads the module aliases: the other HID devices
    // (keyboards, mice) are most.
    if (!controller && !probeFailed) continue;
    if (pad.HasNode && pad.Holder != "hid-generic") continue;
    pad.Matches = MatchingModule(modalias, aliasFile);
    const std::string own = pad.Matches;
    // Without a descriptor that declares a controller, a matching module is the only evidence
    // left, so both missing drops the device.
    if (!controller && own.empty()) continue;
    if (pad.HasNode) {
      // A node, but from the catch-all in place of its own driver.
      if (own.empty()) continue;
      pad.Why = "hid-generic holds it, though " + own +
                " matches its ids: games get its raw HID layout, not the driver's pad";
      pad.Try = "load " + own + " (modprobe " + own + "), then unplug the pad and plug it in again";
    } else if (!pad.Holder.empty()) {
      pad.Why = pad.Holder +
                " holds it and has made no event node (yet: it may still be setting "
                "the pad up)";
      pad.Try =
          "wait a moment; if it stays so, the kernel's log (dmesg) says why; unplug the pad "
          "and plug it in again";
    } else if (!own.empty()) {
      pad.Why = own + " matches its ids but did not take it: the driver failed to set it up";
      pad.Try =
          "the kernel's log (dmesg) says why; a pad with a mode switch (Switch, "
          "XInput, DirectInput) may take another mode, or a cable in place of Bluetooth";
    } else {
      // Only a declared controller gets here: a failed probe with no matching module was dropped
      // above.
      pad.Why = "no driver took it";
      pad.Try = "load hid-generic (modprobe hid-generic), then unplug the pad and plug it in again";
    }
    pads.push_back(std::move(pad));
  }
  return pads;
}

std::string NodelessLine(const TNodelessPad& pad) {
  char ids[16];
  std::snprintf(ids, sizeof(ids), "%04x:%04x", pad.Vendor, pad.Product);
  return "no controller: \"" + Printable(pad.Name) + "\" " + ids + " over " + BusName(pad.Bus) +
         ": " + pad.Why + " (try: " + pad.Try + ")";
}

}  // namespace diagnose
