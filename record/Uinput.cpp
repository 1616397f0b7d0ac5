/*
 * Creates a virtual input device for each recording and replays the recordings' events into them.
 * PlayIntoUinput first makes all the devices, without keyboard and mouse codes unless the options
 * keep them, prints their nodes and waits about a second. Then it merges the event streams by
 * time, holding one pending event per stream and sleeping until the earliest is due. The devices
 * stay through all rounds of a loop and are destroyed at the end, or when one of them cannot be
 * created.
 */
#include "record/Uinput.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/text.h"
#include "platform/tick.h"

namespace record {

using replay::NewLibevdev;
using replay::TEvent;
using replay::TEventStream;
using replay::TRecording;

// The gaps between the ranges are what is left out: BTN_LEFT equals BTN_MOUSE, where the first
// range stops, and KEY_A lies below BTN_MISC, while BTN_SOUTH lies in the joystick range.
bool IsControllerKey(unsigned code) {
  return (code >= BTN_MISC && code < BTN_MOUSE) || (code >= BTN_JOYSTICK && code < KEY_OK) ||
         (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT) ||
         (code >= BTN_TRIGGER_HAPPY && code <= KEY_MAX);
}

// Changes dev itself, so it must run before the uinput device is made from it; returns the names
// of the codes removed.
std::vector<std::string> LeaveOutKeyboardAndMouse(libevdev* dev) {
  std::vector<std::string> left;
  for (unsigned code = 0; code <= KEY_MAX; ++code)
    if (!IsControllerKey(code) && libevdev_has_event_code(dev, EV_KEY, code)) {
      libevdev_disable_event_code(dev, EV_KEY, code);
      const char* name = libevdev_event_code_get_name(EV_KEY, code);
      left.push_back(name ? name : "KEY_" + std::to_string(code));
    }
  if (libevdev_has_event_type(dev, EV_REL)) {
    for (unsigned code = 0; code <= REL_MAX; ++code)
      if (libevdev_has_event_code(dev, EV_REL, code)) {
        const char* name = libevdev_event_code_get_name(EV_REL, code);
        left.push_back(name ? name : "REL_" + std::to_string(code));
      }
    // Only after the names are gathered: with the type disabled, libevdev reports none of its
    // codes as present.
    libevdev_disable_event_type(dev, EV_REL);
  }
  return left;
}

int PlayIntoUinput(const std::vector<TRecording>& recordings, const TReplayOptions& options,
                   const volatile std::sig_atomic_t& stop) {
  std::vector<libevdev_uinput*> devices;
  const auto destroy = [&] {
    for (libevdev_uinput* u : devices) libevdev_uinput_destroy(u);
  };
  for (const TRecording& r : recordings) {
    libevdev* dev = NewLibevdev(r.Device);
    if (!options.AnyDevice)
      if (const std::vector<std::string> left = LeaveOutKeyboardAndMouse(dev); !left.empty()) {
        std::string names;
        // Each name brings a space before it; the + 1 below skips the first one.
        for (std::size_t i = 0; i < left.size() && i < 8; ++i) names += " " + left[i];
        std::fprintf(stderr,
                     "Tamric axiscope: \"%s\": its %zu keyboard and mouse codes are left out of "
                     "the device made (%s%s); --any-device keeps them\n",
                     Printable(r.Device.Name).c_str(), left.size(), names.c_str() + 1,
                     left.size() > 8 ? " ..." : "");
      }
    libevdev_uinput* uinput = nullptr;
    const int rc = libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput);
    libevdev_free(dev);
    if (rc < 0) {
      destroy();
      if (rc == -EACCES || rc == -EPERM)
        std::fprintf(stderr,
                     "Tamric axiscope: --uinput needs write access to /dev/uinput (run it as "
                     "root, or give your user that access).\n");
      else
        std::fprintf(stderr, "Tamric axiscope: cannot create a uinput device: %s\n",
                     std::strerror(-rc));
      return 1;
    }
    devices.push_back(uinput);
    const char* node = libevdev_uinput_get_devnode(uinput);
    std::printf("%s: %s\n", node ? node : "(no node yet)", Printable(r.Device.Name).c_str());
  }
  // Into a pipe stdout is buffered: without this a program reading the nodes could get them only
  // after the playback.
  std::fflush(stdout);
  // A moment for udev and other programs to find the new devices.
  for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Every event of every recording in the order of their times: each
  // recording read from the file as it plays, its next event waiting.
  std::vector<std::unique_ptr<TEventStream>> streams;
  // The earliest time over all recordings is their common zero, so the offsets between them are
  // kept.
  std::int64_t first = INT64_MAX;
  for (const TRecording& r : recordings) {
    streams.push_back(std::make_unique<TEventStream>(r));
    if (r.EventCount > 0) first = std::min(first, r.FirstUs);
  }
  std::string error;
  do {
    std::vector<std::optional<TEvent>> next(recordings.size());
    for (std::size_t d = 0; d < recordings.size(); ++d) {
      TEvent e;
      if (!streams[d]->Rewind())
        error = streams[d]->Error();
      else if (streams[d]->Next(e))
        next[d] = e;
    }
    const std::int64_t start = MonotonicUs();
    while (!stop && error.empty()) {
      std::size_t d = recordings.size();
      // The strict < gives equal times to the recording listed first.
      for (std::size_t i = 0; i < next.size(); ++i)
        if (next[i] && (d == recordings.size() || next[i]->TimeUs < next[d]->TimeUs)) d = i;
      if (d == recordings.size()) break;
      const TEvent e = *next[d];
      // With first at 1 µs and Speed 2, an event at 2000001 µs is due 1000000 µs after the start.
      const std::int64_t at = start + static_cast<std::int64_t>((e.TimeUs - first) / options.Speed);
      // Sleeps of at most 50 ms let a stop be seen soon even within a long gap.
      for (std::int64_t now; !stop && (now = MonotonicUs()) < at;)
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::min<std::int64_t>(at - now, 50000)));
      if (stop) break;
      libevdev_uinput_write_event(devices[d], e.Type, e.Code, e.Value);
      TEvent after;
      if (streams[d]->Next(after))
        next[d] = after;
      else {
        next[d].reset();
        // Next is false at the end and on a failure alike; the stream's error tells them apart.
        error = streams[d]->Error();
      }
    }
  } while (options.Loop && !stop && error.empty());
  // The file was checked whole before it played: only a change made to it
  // since stops it early.
  if (!error.empty())
    std::fprintf(stderr, "Tamric axiscope: %s: the playback stops\n", error.c_str());
  // A moment for the readers to take the last report before the devices go.
  for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  destroy();
  return error.empty() ? 0 : 1;
}

}  // namespace record
