#include "parts/MotionColumns.h"

#include <linux/input.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace parts {

std::string TMotionColumns::Open(dinput::IUnknown* pad) {
  TMotionScale scale;
  dinput::TResult opened;
  std::unique_ptr<dinput::IPartStream> part = OpenMotion(pad, scale, FNow, opened);
  if (!part) return opened.Error == ENOENT ? "no motion sensors" : opened.Reason;
  Watch(std::move(part), scale);
  return "";
}

void TMotionColumns::Watch(std::unique_ptr<dinput::IPartStream> part, const TMotionScale& scale) {
  FPart = std::move(part);
  FScale = scale;
  FSamples.clear();
}

const char* TMotionColumns::Header() {
  return ",accel_x_g,accel_y_g,accel_z_g,gyro_x_dps,gyro_y_dps,gyro_z_dps,motion_time_us";
}

bool TMotionColumns::Drain() {
  if (!FPart) return false;
  input_event events[64];
  for (;;) {
    const int got = FPart->Read(events, 64);
    if (got == 0) return true;
    if (got < 0) {
      FPart.reset();
      FSamples.clear();  // no row takes a report from before the sensors went
      return false;
    }
    for (int k = 0; k < got; ++k) {
      const input_event& ev = events[k];
      if (ev.type == EV_ABS && ev.code <= ABS_Z) FNow.Accel[ev.code - ABS_X] = ev.value;
      if (ev.type == EV_ABS && ev.code >= ABS_RX && ev.code <= ABS_RZ)
        FNow.Gyro[ev.code - ABS_RX] = ev.value;
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
        FNow.KernelUs =
            static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
        FSamples.push_back(FNow);
        // The rows take the reports they show away (Row); what no row asks
        // for is kept for a minute's reports, however far the rows' writer
        // lags behind the sensors' reader.
        while (FSamples.size() > kKeptSamples) FSamples.pop_front();
      }
    }
  }
}

std::string TMotionColumns::Row(std::int64_t timeUs, std::int64_t firstUs) {
  // The newest report stamped no later than the frame, a millisecond's
  // grace for the two nodes' stamps of one report.
  std::size_t at = FSamples.size();
  for (std::size_t i = 0; i < FSamples.size() && FSamples[i].KernelUs <= timeUs + 1000; ++i) at = i;
  if (at == FSamples.size()) return ",,,,,,,";
  // The rows come in time order: the reports before this one are no row's
  // now, and this one stays for the rows until the next.
  FSamples.erase(FSamples.begin(), FSamples.begin() + static_cast<std::ptrdiff_t>(at));
  const TMotionSample* shown = &FSamples.front();
  char text[200];
  const auto g = [&](int i) {
    return FScale.PerG[i] > 0 ? double(shown->Accel[i]) / FScale.PerG[i] : double(shown->Accel[i]);
  };
  const auto d = [&](int i) {
    return FScale.PerDps[i] > 0 ? double(shown->Gyro[i]) / FScale.PerDps[i]
                                : double(shown->Gyro[i]);
  };
  std::snprintf(text, sizeof text, ",%.4f,%.4f,%.4f,%.3f,%.3f,%.3f,%lld", g(0), g(1), g(2), d(0),
                d(1), d(2), static_cast<long long>(shown->KernelUs - firstUs));
  return text;
}

}  // namespace parts
