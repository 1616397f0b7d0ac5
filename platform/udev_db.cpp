/*
 * Looks up what the system records about a device by reading small text files and folders;
 * whatever cannot be opened gives an empty result.
 */
#include "platform/udev_db.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

std::map<std::string, std::string> UdevProperties(const std::string& node) {
  std::map<std::string, std::string> properties;
  struct stat st {};
  // stat follows links, so a symbolic link to a device node works too. Other file types stop here
  // because the "c" in the path below stands for character devices.
  if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return properties;
  std::ifstream in("/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" +
                   std::to_string(minor(st.st_rdev)));
  std::string line;
  // A few hundred lines at most in any real entry; never more than that.
  for (int n = 0; n < 4096 && std::getline(in, line); ++n) {
    const std::size_t eq = line.find('=');
    // In "E:ID_INPUT=1" the first '=' is at 10, so the key is the 8 characters from 2; any later
    // '=' stays in the value.
    if (line.rfind("E:", 0) == 0 && eq != std::string::npos && line.size() < 4096)
      properties[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return properties;
}

std::string SysfsLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line.size() > 4096 ? line.substr(0, 4096) : line;
}

std::string SysfsEntry(const std::string& dir, const std::string& prefix) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() && name.size() < 32) {
        found = name;
        // readdir promises no sorted order, so with several matches it is not fixed which one is
        // returned.
        break;
      }
    }
    closedir(d);
  }
  return found;
}
