#include "platform/dinput/evdev/fuzz_keeper.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace dinput::evdev {
namespace {

// Beside the user's other runtime files.
std::string FuzzFile(const TNodeInfo& node) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime && *runtime ? std::string(runtime) + "/tamric-axiscope"
                                              : "/tmp/tamric-axiscope-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  // Only a folder this user alone controls (in /tmp another user could have
  // made it first); otherwise nothing is published.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0022) != 0)
    return {};
  return dir + "/" + node.Path.substr(node.Path.rfind('/') + 1) + ".fuzz";
}

void PublishFuzz(const TNodeInfo& node, const std::array<int, ABS_CNT>& fuzz) {
  std::string text = node.Identity + "\n";
  for (unsigned code = 0; code < ABS_CNT; ++code)
    if (fuzz[code]) text += std::to_string(code) + " " + std::to_string(fuzz[code]) + "\n";
  const std::string path = FuzzFile(node), temp = path + ".new";
  if (path.empty()) return;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

void UnpublishFuzz(const TNodeInfo& node) {
  if (const std::string path = FuzzFile(node); !path.empty()) unlink(path.c_str());
}

}  // namespace

void TFuzzKeeper::Zero(int fd, libevdev* dev, const TNodeInfo& node) {
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    FSaved[code] = 0;
    if (!libevdev_has_event_code(dev, EV_ABS, code)) continue;
    input_absinfo abs{};
    if (ioctl(fd, EVIOCGABS(code), &abs) < 0 || abs.fuzz == 0) continue;
    FSaved[code] = abs.fuzz;
    abs.fuzz = 0;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
  PublishFuzz(node, FSaved);
}

void TFuzzKeeper::Restore(int fd, libevdev* dev, const TNodeInfo& node) {
  if (!dev) return;
  UnpublishFuzz(node);
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    if (FSaved[code] == 0) continue;
    input_absinfo abs{};
    if (ioctl(fd, EVIOCGABS(code), &abs) == 0) {
      abs.fuzz = FSaved[code];
      libevdev_kernel_set_abs_info(dev, code, &abs);
    }
    FSaved[code] = 0;
  }
}

std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int fd) {
  std::map<unsigned, int> fuzz;
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) == 0) {
    if (fd >= 0) flock(fd, LOCK_UN);
    return fuzz;  // nobody holds it
  }
  const std::string path = FuzzFile(node);
  if (path.empty()) return fuzz;
  std::ifstream in(path);
  std::string identity;
  if (!std::getline(in, identity) || identity != node.Identity) return fuzz;
  unsigned code;
  int value;
  while (in >> code >> value)
    if (code < ABS_CNT) fuzz[code] = value;
  return fuzz;
}

}  // namespace dinput::evdev
