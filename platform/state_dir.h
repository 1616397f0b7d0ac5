// The folder of what this program keeps (the journals that put back what it
// changed on devices, the devices' defaults, a file it hands the user to
// install), beside the user's other runtime files: only a folder this user
// alone controls (in /tmp another account could have made it first).
#pragma once

#include <string>

// The folder, made if need be (mode 0700); "" where there is no folder this
// user alone controls.
std::string StateDir();
// Where that folder would be, whether or not it may be used.
std::string StateDirCandidate();
