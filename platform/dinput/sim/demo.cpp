#include <chrono>
#include <cmath>

#include "platform/dinput/axis_scale.h"
#include "platform/dinput/sim/sim_backend.h"

namespace dinput {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A sensor of the given resolution (bits) following a sine of the given
// period, reported through the same scaling a real device goes through.
std::int32_t Sensor(double seconds, double period, double phase, int bits, double depth = 0.9) {
  const std::int32_t top = (1 << bits) - 1;
  const double unit = 0.5 + 0.5 * depth * std::sin(2 * kPi * (seconds / period + phase));
  const auto raw = static_cast<std::int32_t>(std::lround(unit * top));
  return ScaleAxis(raw, 0, top);
}

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

std::shared_ptr<TSimController> AddDemoController(TSimBackend& backend) {
  auto c = backend.Add("Tamric Demo Stick", 0x1209, 0x7A5C);
  // What its node would say: native ranges of the sensors' resolutions, the
  // kernel's usual fuzz and flat for a HID stick, reports every millisecond.
  c->NativeAxes = {
      {0x00, "ABS_X", 0, 0, 65535, 255, 4095, 0}, {0x01, "ABS_Y", 1, 0, 1023, 3, 63, 0},
      {0x02, "ABS_Z", 2, 0, 255, 0, 15, 0},       {0x03, "ABS_RX", 3, 0, 4095, 15, 255, 0},
      {0x04, "ABS_RY", 4, 0, 4095, 15, 255, 0},   {0x06, "ABS_THROTTLE", 6, 0, 255, 0, 15, 0},
  };
  c->ReportHz = 1000;
  c->Buttons = 12;
  c->ForceFeedback = true;  // a simulated motor
  const auto start = std::chrono::steady_clock::now();
  c->Generator = [start](DIJOYSTATE2& s) {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A round stick circling its gate every 4 s, the circle widening and
    // narrowing over 20 s: X 16-bit (steps of 1), Y 10-bit (steps of about 64).
    const double reach = 0.55 + 0.4 * std::fabs(std::sin(kPi * t / 20.0));
    const double turn = 2 * kPi * t / 4.0;
    s.lX = ScaleAxis(
        static_cast<std::int32_t>(std::lround((0.5 + 0.5 * reach * std::cos(turn)) * 65535)), 0,
        65535);
    s.lY = ScaleAxis(
        static_cast<std::int32_t>(std::lround((0.5 + 0.5 * reach * std::sin(turn)) * 1023)), 0,
        1023);
    s.lZ = Sensor(t, 5.0, 0.10, 8, 0.6);  // an 8-bit twist: steps of 257
    // rX rests at the centre of a 12-bit sensor, wandering by a count or two.
    const auto slot = static_cast<std::uint32_t>(t * 50);
    const int noise = static_cast<int>(Hash(slot) % 5) - 2;
    s.lRx = ScaleAxis(2047 + noise, 0, 4095);
    s.lRy = Sensor(t, 6.0, 0.60, 12, 0.8);  // 12 bits: steps of 16
    s.lRz = 0;                              // not present
    // A throttle: an 8-bit triangle wave over 7 s.
    const double tri = std::fabs(std::fmod(t / 7.0, 1.0) * 2.0 - 1.0);
    s.rglSlider[0] = ScaleAxis(static_cast<std::int32_t>(std::lround(tri * 255)), 0, 255);
    s.rglSlider[1] = 0;  // not present

    // Every 1.5 s one of twelve buttons goes down for 0.4 s.
    const auto beat = static_cast<std::uint32_t>(t / 1.5);
    const double inBeat = t - beat * 1.5;
    for (int b = 0; b < 12; ++b) s.rgbButtons[b] = 0;
    if (inBeat < 0.4) s.rgbButtons[beat % 12] = 0x80;
    // The hat turns a notch every 2.5 s, resting centred every other notch.
    const auto notch = static_cast<std::uint32_t>(t / 2.5);
    s.rgdwPOV[0] = (notch % 2) ? 0xFFFFFFFFu : (notch / 2 % 8) * 4500u;
  };
  return c;
}

}  // namespace dinput
