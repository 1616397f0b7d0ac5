// What the evdev backend and its devices share: the nodes, and the two
// lookers at the input folder, each with its own change notifications.
#pragma once

#include <string>
#include <vector>

#include "platform/dinput/evdev/folder_watch.h"
#include "platform/dinput/evdev/nodes.h"
#include "platform/dinput/evdev/reader.h"

namespace dinput::evdev {

struct TContext {
  explicit TContext(const std::string& dir) : Nodes(dir), Missing(dir, true), Arrivals(dir, false) {
    for (TFolderWatch* watch : {&Missing, &Arrivals})
      if (Reader.WakeOn(watch->Fd(), watch->Told())) watch->Counted();
  }
  TNodes Nodes;
  std::vector<TNodeInfo> Found;  // what the last enumeration found
  // Devices looking for their own node again, and the look for controllers
  // attached later (which must not take the devices' notifications away).
  TFolderWatch Missing, Arrivals;
  TFolderWatch::TLooker ArrivalsLooker;
  TReader Reader;  // drains every acquired device
};

}  // namespace dinput::evdev
