#include "record/Recorder.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dinput/kernel_node.h"
#include "platform/recording/recording.h"
#include "platform/signals.h"
#include "platform/tick.h"

namespace record {

using replay::EvemuDescription;
using replay::EvemuEvent;
using replay::NameFromFile;
using replay::TDescription;
namespace {

TDescription Describe(libevdev* dev, int fd, const std::string& node) {
  TDescription d;
  d.Name = NameFromFile(libevdev_get_name(dev) ? libevdev_get_name(dev) : "");
  d.Bus = static_cast<std::uint16_t>(libevdev_get_id_bustype(dev));
  d.Vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(dev));
  d.Product = static_cast<std::uint16_t>(libevdev_get_id_product(dev));
  d.Version = static_cast<std::uint16_t>(libevdev_get_id_version(dev));
  for (unsigned p = 0; p < INPUT_PROP_CNT; ++p)
    if (libevdev_has_property(dev, p)) d.Props.set(p);
  for (unsigned t = 0; t < EV_CNT; ++t)
    if (libevdev_has_event_type(dev, t)) d.Types.set(t);
  for (unsigned c = 0; c < KEY_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_KEY, c)) d.Keys.set(c);
  for (unsigned c = 0; c < REL_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_REL, c)) d.Rel.set(c);
  for (unsigned c = 0; c < MSC_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_MSC, c)) d.Msc.set(c);
  for (unsigned c = 0; c < FF_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_FF, c)) d.Ff.set(c);
  // While a copy of this program holds the device the kernel has fuzz 0;
  // that copy's journal has the device's own.
  const std::map<unsigned, int> own = dinput::HolderFuzzOfNode(node, dev, fd);
  for (unsigned c = 0; c < ABS_CNT; ++c) {
    const input_absinfo* a = libevdev_get_abs_info(dev, c);
    if (!libevdev_has_event_code(dev, EV_ABS, c) || !a) continue;
    d.Abs.set(c);
    const auto o = own.find(c);
    d.AbsValues[c] = dinput::AxisValuesOf(*a);
    if (o != own.end()) d.AbsValues[c].Fuzz = o->second;
  }
  return d;
}

// The device's state when the recording begins: each key held and each
// axis's value, stamped 0.000000 and with no report of their own, so the
// first recorded report completes them. A button held or an axis left
// alone through the whole recording then plays back as it was, not as 0;
// evemu-play and the replay backend both take them as they stand.
std::string StateEvents(libevdev* dev) {
  std::string text;
  for (unsigned c = 0; c < KEY_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_KEY, c) && libevdev_get_event_value(dev, EV_KEY, c))
      text += EvemuEvent({0, EV_KEY, static_cast<std::uint16_t>(c), 1});
  for (unsigned c = 0; c < ABS_CNT; ++c) {
    // Multitouch slots have a state of their own, which a touchpad
    // rebuilds with its first touch.
    if (!libevdev_has_event_code(dev, EV_ABS, c) || (c >= ABS_MT_SLOT && c <= ABS_MT_TOOL_Y))
      continue;
    text += EvemuEvent(
        {0, EV_ABS, static_cast<std::uint16_t>(c), libevdev_get_event_value(dev, EV_ABS, c)});
  }
  return text.empty() ? text : "# the state when the recording began\n" + text;
}

}  // namespace

TRecorder::~TRecorder() { Stop(); }

std::string TRecorder::Start(const std::string& node, const std::string& path) {
  FFd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (FFd < 0) return "cannot open " + node + ": " + std::strerror(errno);
  // Another program's grab: nobody else receives the events.
  if (ioctl(FFd, EVIOCGRAB, 1) < 0) {
    const int error = errno;
    close(FFd);
    FFd = -1;
    return error == EBUSY
               ? node + " is grabbed by another program: nothing else receives its events"
               : "cannot read " + node + ": " + std::strerror(error);
  }
  ioctl(FFd, EVIOCGRAB, 0);
  if (const int rc = libevdev_new_from_fd(FFd, &FDev); rc < 0) {
    close(FFd);
    FFd = -1;
    FDev = nullptr;
    return "cannot read " + node + ": " + std::strerror(-rc);
  }
  // The monotonic clock: the wall clock may be set back during a recording.
  // The kernel marks the switch with a SYN_DROPPED of its own (no report
  // was lost); Pump passes over one that comes before the first event.
  libevdev_set_clock_id(FDev, CLOCK_MONOTONIC);
  FStartUs = MonotonicUs();
  // A new file beside the target (never another's file or link there),
  // named the target once the recording is whole.
  int fd = -1;
  const int opened = FFile.Open(path, fd);
  FOut = opened == 0 ? fdopen(fd, "w") : nullptr;
  if (!FOut) {
    const std::string why = "cannot write " + path + ": " + std::strerror(opened ? opened : errno);
    if (opened == 0) FFile.Abandon();
    libevdev_free(FDev);
    FDev = nullptr;
    close(FFd);
    FFd = -1;
    return why;
  }
  FPath = path;
  if (!Write(EvemuDescription(Describe(FDev, FFd, node)) + StateEvents(FDev))) return FProblem;
  std::fflush(FOut);
  return "";
}

bool TRecorder::Write(const std::string& text) {
  if (FOut && std::fwrite(text.data(), 1, text.size(), FOut) == text.size()) return true;
  FWriteFailed = true;
  if (FProblem.empty()) FProblem = "cannot write " + FPath + ": " + std::strerror(errno);
  return false;
}

bool TRecorder::Pump(int timeoutMs) {
  if (!FDev || !FOut || !FProblem.empty()) return false;
  // The device, and a signal's word (a signal between the caller's look at
  // the stop flag and this wait must not be slept through).
  pollfd p[2] = {{FFd, POLLIN, 0}, {StopPipe(), POLLIN, 0}};
  if (poll(p, StopPipe() >= 0 ? 2 : 1, timeoutMs) < 0 && errno != EINTR) {
    FProblem = std::string("cannot wait for events: ") + std::strerror(errno);
    return false;
  }
  input_event ev{};
  unsigned flag = LIBEVDEV_READ_FLAG_NORMAL;
  for (int n = 0; n < 4096; ++n) {
    const int rc = libevdev_next_event(FDev, flag, &ev);
    if (rc == -EAGAIN) {
      if (flag == LIBEVDEV_READ_FLAG_SYNC) {  // the state caught up
        flag = LIBEVDEV_READ_FLAG_NORMAL;
        continue;
      }
      break;
    }
    if (rc < 0) {
      FProblem = rc == -ENODEV ? "the device is gone (unplugged)"
                               : std::string("cannot read the device: ") + std::strerror(-rc);
      std::fflush(FOut);
      return false;
    }
    const std::int64_t t =
        static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
    if (rc == LIBEVDEV_READ_STATUS_SYNC && FOffsetUs < 0 &&
        (flag == LIBEVDEV_READ_FLAG_SYNC || t <= FStartUs)) {
      // The clock's switch, stamped before the start: no report was lost,
      // and the state libevdev rebuilds is no event of the recording.
      flag = LIBEVDEV_READ_FLAG_SYNC;
      continue;
    }
    if (FOffsetUs < 0) FOffsetUs = t - 1;
    const std::int64_t at = t - FOffsetUs;
    if (rc == LIBEVDEV_READ_STATUS_SYNC && flag == LIBEVDEV_READ_FLAG_NORMAL) {
      // SYN_DROPPED: what follows is the kernel's state now, as libevdev
      // rebuilds it; what happened in between is lost.
      FDropped.fetch_add(1, std::memory_order_relaxed);
      char note[160];
      std::snprintf(
          note, sizeof(note),
          "# SYN_DROPPED at %lld.%06lld: the kernel's buffer overflowed, events were lost "
          "here; the state below is rebuilt\n",
          static_cast<long long>(at / 1000000), static_cast<long long>(at % 1000000));
      std::fprintf(stderr,
                   "Tamric axiscope: the kernel dropped events at %lld.%06lld s of the recording "
                   "(its buffer overflowed).\n",
                   static_cast<long long>(at / 1000000), static_cast<long long>(at % 1000000));
      if (!Write(note)) return false;
      flag = LIBEVDEV_READ_FLAG_SYNC;
      continue;
    }
    if (!Write(EvemuEvent({at, ev.type, ev.code, ev.value}))) return false;
    if (ev.type == EV_SYN && ev.code == SYN_REPORT) FFrames.fetch_add(1, std::memory_order_relaxed);
    FLastUs.store(at, std::memory_order_relaxed);
  }
  if (std::fflush(FOut) != 0) {
    FWriteFailed = true;
    FProblem = "cannot write " + FPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string TRecorder::Stop() {
  std::string problem = FProblem;
  if (FOut) {
    // Whole, synced and closed, and only then under its name; a cut write
    // leaves nothing there.
    if (std::fflush(FOut) != 0 || fsync(fileno(FOut)) != 0) {
      FWriteFailed = true;
      if (problem.empty()) problem = "cannot write " + FPath + ": " + std::strerror(errno);
    }
    if (std::fclose(FOut) != 0 && !FWriteFailed) {
      FWriteFailed = true;
      if (problem.empty()) problem = "cannot write " + FPath + ": " + std::strerror(errno);
    }
    if (FWriteFailed) {
      FFile.Abandon();
    } else if (const int e = FFile.Commit(); e != 0 && problem.empty()) {
      problem = "cannot write " + FPath + ": " + std::strerror(e);
    }
    FOut = nullptr;
  }
  if (FDev) libevdev_free(FDev);
  FDev = nullptr;
  if (FFd >= 0) close(FFd);
  FFd = -1;
  return problem;
}

}  // namespace record
