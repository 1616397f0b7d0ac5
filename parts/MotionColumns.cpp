/*
 * Follows a pad's sensor node and supplies the CSV fields that go with each frame. Open finds the
 * node, reads its scale and present values and passes the descriptor to Watch; Drain then moves
 * waiting events into a short history, which Row searches by time. Row does no reading itself, so
 * Drain has to run first for new reports to show. When the node fails, Drain closes it and empties
 * the history, and rows get blank fields.
 */
#include "parts/MotionColumns.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "parts/PadParts.h"

namespace parts {

TMotionColumns::~TMotionColumns() {
  if (FFd >= 0) close(FFd);
}

// Each failure returns before Watch is reached, so a node already being watched stays as it was.
std::string TMotionColumns::Open(const dinput::TNativeInfo& pad) {
  if (!pad.KernelNode) return "not a kernel device";
  const TSibling* motion = nullptr;
  const TPadParts found = FindPadParts(pad.Node);
  motion = found.Find(ESiblingRole::Motion);
  if (!motion) return "no motion sensors";
  const int fd = open(motion->Node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return motion->Node + ": " + std::strerror(errno);
  int clock = CLOCK_MONOTONIC;  // the frames' clock
  ioctl(fd, EVIOCSCLOCKID, &clock);
  TMotionScale scale;
  // The kernel sends an axis only when its value changes, so the present values are fetched here.
  // Otherwise an axis that holds steady would show 0 until it moved.
  for (unsigned i = 0; i < 3; ++i) {
    input_absinfo a{};
    if (ioctl(fd, EVIOCGABS(ABS_X + i), &a) == 0) {
      scale.PerG[i] = a.resolution;
      FNow.Accel[i] = a.value;
    }
    if (ioctl(fd, EVIOCGABS(ABS_RX + i), &a) == 0) {
      scale.PerDps[i] = a.resolution;
      FNow.Gyro[i] = a.value;
    }
  }
  Watch(fd, scale);
  return "";
}

// Takes over the descriptor, which is closed by the next Watch, a failed read or the destructor.
// Old samples go because Row would convert them by the new scale.
void TMotionColumns::Watch(int fd, const TMotionScale& scale) {
  if (FFd >= 0) close(FFd);
  FFd = fd;
  FScale = scale;
  FSamples.clear();
}

const char* TMotionColumns::Header() {
  return ",accel_x_g,accel_y_g,accel_z_g,gyro_x_dps,gyro_y_dps,gyro_z_dps,motion_time_us";
}

bool TMotionColumns::Drain() {
  if (FFd < 0) return false;
  input_event events[64];
  for (;;) {
    const ssize_t got = read(FFd, events, sizeof events);
    // EAGAIN means the queue is empty. After EINTR the remaining events simply wait for the next
    // call.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (got <= 0) {
      close(FFd);
      FFd = -1;
      FSamples.clear();  // no row takes a report from before the sensors went
      return false;
    }
    for (ssize_t k = 0; k < got / static_cast<ssize_t>(sizeof(input_event)); ++k) {
      const input_event& ev = events[k];
      // ABS_X is 0 and the code is unsigned, so the upper bound alone suffices.
      if (ev.type == EV_ABS && ev.code <= ABS_Z) FNow.Accel[ev.code - ABS_X] = ev.value;
      if (ev.type == EV_ABS && ev.code >= ABS_RX && ev.code <= ABS_RZ)
        FNow.Gyro[ev.code - ABS_RX] = ev.value;
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
        FNow.KernelUs =
            static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
        // FNow is copied and not reset, so axes missing from the next report carry their last
        // value into it.
        FSamples.push_back(FNow);
        // A second of reports is more than any row waits for.
        while (FSamples.size() > 1 &&
               FSamples.back().KernelUs - FSamples.front().KernelUs > 1000000)
          FSamples.pop_front();
      }
    }
  }
}

std::string TMotionColumns::Row(std::int64_t timeUs, std::int64_t firstUs) {
  // The newest report stamped no later than the frame, a millisecond's
  // grace for the two nodes' stamps of one report.
  const TMotionSample* shown = nullptr;
  // The history runs oldest to newest, so the last match is the newest. For a frame at 5000000, a
  // report at 5000800 qualifies and one at 5001200 does not.
  for (const TMotionSample& s : FSamples)
    if (s.KernelUs <= timeUs + 1000) shown = &s;
  // Seven commas make seven empty fields, matching Header, so the row keeps its width.
  if (!shown) return ",,,,,,,";
  char text[200];
  const auto g = [&](int i) {
    return FScale.PerG[i] > 0 ? double(shown->Accel[i]) / FScale.PerG[i] : double(shown->Accel[i]);
  };
  const auto d = [&](int i) {
    return FScale.PerDps[i] > 0 ? double(shown->Gyro[i]) / FScale.PerDps[i]
                                : double(shown->Gyro[i]);
  };
  // The last field is negative when the report was stamped before the rows' origin.
  std::snprintf(text, sizeof text, ",%.4f,%.4f,%.4f,%.3f,%.3f,%.3f,%lld", g(0), g(1), g(2), d(0),
                d(1), d(2), static_cast<long long>(shown->KernelUs - firstUs));
  return text;
}

}  // namespace parts
