// A recording played into real kernel devices (uinput), so games and every
// other program see the recorded controllers.
#pragma once

#include <csignal>
#include <vector>

#include "platform/recording/recording.h"

namespace record {

using replay::TRecording;
using replay::TReplayOptions;

// Creates a device per recording, says its node on standard output, plays
// the events at their recorded times (all recordings on one clock) until
// the end or until `stop` is set, and removes the devices. The exit status:
// 0 done, 1 when the devices cannot be made (saying why).
int PlayIntoUinput(const std::vector<TRecording>& recordings, const TReplayOptions& options,
                   const volatile std::sig_atomic_t& stop);

}  // namespace record
