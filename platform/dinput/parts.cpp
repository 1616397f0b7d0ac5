/*
 * Checks a light's requested values against its own limits, and reads whole input events from a
 * descriptor the stream closes when destroyed.
 */
#include "platform/dinput/parts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dinput/result.h"

namespace dinput {

std::string LightValueRefused(const TLight& light, int brightness,
                              const std::vector<int>& intensities) {
  const std::string& name = light.Name;
  if (brightness < 0 || brightness > light.MaxBrightness)
    return name + "'s brightness is a number from 0 to " + std::to_string(light.MaxBrightness);
  // A light without colours refuses even one intensity, since 1 differs from 0; an empty list
  // passes.
  if (!intensities.empty() && intensities.size() != light.Colours.size())
    return name + " takes " + std::to_string(light.Colours.size()) + " intensities" +
           (light.Colours.empty() ? " (it has one colour)" : "");
  for (int v : intensities)
    if (v < 0 || v > light.MaxBrightness)
      return name + "'s intensities are numbers from 0 to " + std::to_string(light.MaxBrightness);
  return "";
}

TFdPartStream::~TFdPartStream() {
  if (FFd >= 0) close(FFd);
}

int TFdPartStream::Read(input_event* events, int max) {
  if (FFd < 0) return -ENODEV;
  for (;;) {
    const ssize_t got = read(FFd, events, sizeof(input_event) * static_cast<std::size_t>(max));
    // read counts bytes, callers count events: with 24-byte events, 48 bytes give 2.
    if (got > 0) return static_cast<int>(got / static_cast<ssize_t>(sizeof(input_event)));
    if (got < 0 && errno == EINTR) continue;
    // Nothing waits: this needs a non-blocking descriptor, as a blocking one would sleep in read
    // instead.
    if (got < 0 && errno == EAGAIN) return 0;
    // Unplugged (ENODEV), or the writer went away (end of file): nothing
    // more comes.
    return got < 0 ? -errno : -ENODEV;
  }
}

// Takes a positive errno, so a negative result from Read must be negated first.
TResult SystemRefused(int error) { return {error, std::strerror(error)}; }

}  // namespace dinput
