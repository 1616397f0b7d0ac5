#include "platform/udev_db.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

std::map<std::string, std::string> UdevProperties(const std::string& node) {
  std::map<std::string, std::string> properties;
  struct stat st {};
  if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return properties;
  std::ifstream in("/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" +
                   std::to_string(minor(st.st_rdev)));
  std::string line;
  // A few hundred lines at most in any real entry; never more than that.
  for (int n = 0; n < 4096 && std::getline(in, line); ++n) {
    const std::size_t eq = line.find('=');
    if (line.rfind("E:", 0) == 0 && eq != std::string::npos && line.size() < 4096)
      properties[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return properties;
}
