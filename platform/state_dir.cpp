/*
 * Derives a per-user path from the environment or the uid, then creates and vets the folder there.
 */
#include "platform/state_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string StateDirCandidate() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime ? std::string(runtime) + "/tamric-axiscope"
                             : "/tmp/tamric-axiscope-" + std::to_string(getuid());
}

std::string StateDir() {
  const std::string dir = StateDirCandidate();
  // Fails harmlessly when the folder exists: the lstat below decides either way, refusing a
  // symbolic link or mode 0755 (0755 & 0077 = 0055).
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0077) != 0)
    return {};
  return dir;
}
