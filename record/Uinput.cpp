#include "record/Uinput.h"

#include "platform/text.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/tick.h"

namespace record {

using replay::TRecording;
using replay::TEvent;
using replay::NewLibevdev;

int PlayIntoUinput(const std::vector<TRecording>& recordings, const TReplayOptions& options,
                   const volatile std::sig_atomic_t& stop) {
  std::vector<libevdev_uinput*> devices;
  const auto destroy = [&] {
    for (libevdev_uinput* u : devices) libevdev_uinput_destroy(u);
  };
  for (const TRecording& r : recordings) {
    libevdev* dev = NewLibevdev(r.Device);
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
        std::fprintf(stderr, "Tamric axiscope: cannot create a uinput device: %s\n", std::strerror(-rc));
      return 1;
    }
    devices.push_back(uinput);
    const char* node = libevdev_uinput_get_devnode(uinput);
    std::printf("%s: %s\n", node ? node : "(no node yet)", Printable(r.Device.Name).c_str());
  }
  std::fflush(stdout);
  // A moment for udev and other programs to find the new devices.
  for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Every event of every recording, in the order of their times.
  struct TNext {
    std::int64_t TimeUs;
    std::size_t Device, Event;
  };
  std::vector<TNext> order;
  std::int64_t first = INT64_MAX;
  for (std::size_t d = 0; d < recordings.size(); ++d)
    for (std::size_t e = 0; e < recordings[d].Events.size(); ++e) {
      order.push_back({recordings[d].Events[e].TimeUs, d, e});
      first = std::min(first, recordings[d].Events[e].TimeUs);
    }
  std::stable_sort(order.begin(), order.end(),
                   [](const TNext& a, const TNext& b) { return a.TimeUs < b.TimeUs; });
  do {
    const std::int64_t start = MonotonicUs();
    for (const TNext& n : order) {
      const std::int64_t at = start + static_cast<std::int64_t>((n.TimeUs - first) / options.Speed);
      for (std::int64_t now; !stop && (now = MonotonicUs()) < at;)
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::int64_t>(at - now, 50000)));
      if (stop) break;
      const TEvent& e = recordings[n.Device].Events[n.Event];
      libevdev_uinput_write_event(devices[n.Device], e.Type, e.Code, e.Value);
    }
  } while (options.Loop && !stop);
  // A moment for the readers to take the last report before the devices go.
  for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  destroy();
  return 0;
}

}  // namespace record
