/*
 * Builds a USB gadget out of configfs directories, mounts its FunctionFS instance and writes the
 * descriptors to ep0, all in the constructor. FGadget and FMount are set only once their directory
 * or mount exists, so Remove takes down just what was made, while FError keeps the reason for a
 * failure. Bind plugs the gadget in by writing a controller's name to its UDC file and Unbind
 * takes it out; Remove unbinds first, then undoes the rest.
 */
#include "testbed/UsbGadget.h"

#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // Flushed here because a value the kernel refuses shows up only when the buffered text is
  // written; a file that did not open gives false too.
  out.flush();
  return static_cast<bool>(out);
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04x", value);
  return text;
}

std::vector<std::string> Udcs() {
  std::vector<std::string> names;
  DIR* d = opendir("/sys/class/udc");
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TFfsGadget::TFfsGadget(const std::string& tag, const TGadgetIds& ids, const void* descriptors,
                       std::size_t size)
    : FTag(tag) {
  mkdir("/sys/kernel/config", 0755);
  mount("none", "/sys/kernel/config", "configfs", 0, nullptr);  // once per boot
  if (Udcs().empty()) {
    FError = "no USB device controller (load dummy_hcd)";
    return;
  }
  const std::string gadget = "/sys/kernel/config/usb_gadget/" + tag;
  if (mkdir(gadget.c_str(), 0755) != 0) {
    FError = gadget + ": " + std::strerror(errno) + " (configfs and libcomposite loaded?)";
    return;
  }
  // Set only after mkdir succeeded: where another gadget already holds the tag, FGadget stays
  // empty and Remove leaves that gadget alone.
  FGadget = gadget;
  const std::string function = "ffs." + tag;
  // The order matters, and the first failure stops the chain: a directory must exist before its
  // files are written, and the function before c.1 links to it.
  const bool made =
      WriteText(FGadget + "/idVendor", Hex(ids.Vendor)) &&
      WriteText(FGadget + "/idProduct", Hex(ids.Product)) &&
      WriteText(FGadget + "/bcdDevice", Hex(ids.Device)) &&
      WriteText(FGadget + "/bcdUSB", Hex(ids.Usb)) &&
      WriteText(FGadget + "/bDeviceClass", std::to_string(ids.Class)) &&
      WriteText(FGadget + "/bDeviceSubClass", std::to_string(ids.SubClass)) &&
      WriteText(FGadget + "/bDeviceProtocol", std::to_string(ids.Protocol)) &&
      mkdir((FGadget + "/strings/0x409").c_str(), 0755) == 0 &&
      (ids.Manufacturer.empty() ||
       WriteText(FGadget + "/strings/0x409/manufacturer", ids.Manufacturer)) &&
      (ids.ProductName.empty() || WriteText(FGadget + "/strings/0x409/product", ids.ProductName)) &&
      (ids.Serial.empty() || WriteText(FGadget + "/strings/0x409/serialnumber", ids.Serial)) &&
      mkdir((FGadget + "/configs/c.1").c_str(), 0755) == 0 &&
      WriteText(FGadget + "/configs/c.1/MaxPower", "500") &&
      mkdir((FGadget + "/functions/" + function).c_str(), 0755) == 0 &&
      symlink((FGadget + "/functions/" + function).c_str(),
              (FGadget + "/configs/c.1/" + function).c_str()) == 0;
  if (!made) {
    FError = "the gadget could not be made in configfs (usb_f_fs loaded?)";
    return;
  }
  const std::string mountPoint = "/dev/ffs-" + tag;
  mkdir(mountPoint.c_str(), 0755);
  // The mount source is the tag, the part of the function's name after "ffs.", by which FunctionFS
  // finds the instance.
  if (mount(tag.c_str(), mountPoint.c_str(), "functionfs", 0, nullptr) != 0) {
    FError = std::string("functionfs: ") + std::strerror(errno);
    return;
  }
  FMount = mountPoint;
  FEp0 = open((FMount + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
  // A header with zero strings and languages; FunctionFS wants this block after the descriptors
  // before it makes the endpoint files.
  usb_functionfs_strings_head strings{};
  strings.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
  strings.length = htole32(sizeof(strings));
  if (FEp0 < 0 || write(FEp0, descriptors, size) != static_cast<ssize_t>(size) ||
      write(FEp0, &strings, sizeof(strings)) != sizeof(strings))
    FError = std::string("functionfs ep0: ") + std::strerror(errno);
}

TFfsGadget::~TFfsGadget() { Remove(); }

std::string TFfsGadget::Endpoint(int n) const { return FMount + "/ep" + std::to_string(n); }

bool TFfsGadget::Bind() {
  // The first controller no other gadget is bound to: one that is taken
  // refuses the write.
  for (const std::string& udc : Udcs())
    if (!FGadget.empty() && WriteText(FGadget + "/UDC", udc)) return true;
  if (FError.empty()) FError = "no free emulated USB controller to plug the gadget into";
  return false;
}

void TFfsGadget::Unbind() {
  // A bare newline reads as an empty controller name, which unbinds; an empty text would write
  // nothing at all.
  if (!FGadget.empty()) WriteText(FGadget + "/UDC", "\n");
}

void TFfsGadget::Remove() {
  Unbind();
  if (FEp0 >= 0) close(FEp0);
  FEp0 = -1;
  if (!FMount.empty()) {
    umount(FMount.c_str());
    rmdir(FMount.c_str());
    FMount.clear();
  }
  if (FGadget.empty()) return;
  const std::string function = "ffs." + FTag;
  // configfs refuses to remove a directory still in use, so the link goes before c.1 and the
  // function, and the gadget's own directory last.
  unlink((FGadget + "/configs/c.1/" + function).c_str());
  rmdir((FGadget + "/configs/c.1/strings/0x409").c_str());
  rmdir((FGadget + "/configs/c.1").c_str());
  rmdir((FGadget + "/functions/" + function).c_str());
  rmdir((FGadget + "/strings/0x409").c_str());
  rmdir(FGadget.c_str());
  FGadget.clear();
}
