#include <linux/input.h>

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

namespace dinput {

std::shared_ptr<TSimController> AddDemoPad(TSimBackend& backend) {
  auto c = backend.Add("Tamric Demo Pad", 0x1209, 0x7A5D);
  // Two sticks of 16 bits centred on 0, two 8-bit triggers, as a pad's
  // driver reports them, every 4 ms.
  c->NativeAxes = {
      {0x00, "ABS_X", 0, -32768, 32767, 16, 128, 0},
      {0x01, "ABS_Y", 1, -32768, 32767, 16, 128, 0},
      {0x02, "ABS_Z", 2, 0, 255, 0, 0, 0},
      {0x03, "ABS_RX", 3, -32768, 32767, 16, 128, 0},
      {0x04, "ABS_RY", 4, -32768, 32767, 16, 128, 0},
      {0x05, "ABS_RZ", 5, 0, 255, 0, 0, 0},
  };
  c->ReportHz = 250;
  c->Buttons = 12;
  c->ForceFeedback = true;
  // Laid out as an Xbox pad's driver lays out its controls, and mapped so.
  c->SdlMapping =
      "Tamric Demo Pad,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,"
      "guide:b8,leftstick:b9,rightstick:b10,misc1:b11,dpup:h0.1,dpright:h0.2,dpdown:h0.4,"
      "dpleft:h0.8,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
      "platform:Linux,";
  const auto start = std::chrono::steady_clock::now();
  c->Generator = [start](DIJOYSTATE2& s) {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto stick = [](double v) {
      return ScaleAxis(static_cast<std::int32_t>(std::lround(v * 32767)), -32768, 32767);
    };
    // The left stick circles its gate every 5 s, the right one sways.
    s.lX = stick(0.9 * std::cos(2 * kPi * t / 5.0));
    s.lY = stick(0.9 * std::sin(2 * kPi * t / 5.0));
    s.lRx = stick(0.5 * std::sin(2 * kPi * t / 7.0));
    s.lRy = ScaleAxis(0, -32768, 32767);
    s.lZ = Sensor(t, 3.0, 0.0, 8, 1.0);
    s.lRz = Sensor(t, 4.0, 0.5, 8, 1.0);
    s.rglSlider[0] = s.rglSlider[1] = 0;
    const auto beat = static_cast<std::uint32_t>(t / 2.0);
    for (int b = 0; b < 12; ++b) s.rgbButtons[b] = 0;
    if (t - beat * 2.0 < 0.3) s.rgbButtons[beat % 12] = 0x80;
    s.rgdwPOV[0] = 0xFFFFFFFFu;
  };

  const auto abs = [](int min, int max, int resolution, int value = 0) {
    input_absinfo a{};
    a.minimum = min;
    a.maximum = max;
    a.resolution = resolution;
    a.value = value;
    return a;
  };
  // Motion sensors at 250 Hz by their own clock, as a DualSense's driver
  // scales them (8192 a g, 1024 a degree a second): the pad rocks gently
  // about X while lying on its back.
  TSimPart motion;
  motion.Role = EPartRole::Motion;
  motion.Name = "Tamric Demo Pad Motion Sensors";
  for (unsigned code : {ABS_X, ABS_Y, ABS_Z}) motion.Axes[code] = abs(-32768, 32767, 8192);
  for (unsigned code : {ABS_RX, ABS_RY, ABS_RZ})
    motion.Axes[code] = abs(-32768 * 64, 32767 * 64, 1024);
  motion.Axes[ABS_Y].value = 8192;
  motion.Hz = 250;
  motion.Generator = [stamp = std::uint32_t{0}](double t,
                                                std::vector<input_event>& report) mutable {
    const double tilt = 0.3 * std::sin(2 * kPi * t / 4.0);                              // radians
    const double rate = 0.3 * 2 * kPi / 4.0 * std::cos(2 * kPi * t / 4.0) * 180 / kPi;  // deg/s
    const auto ev = [](unsigned type, unsigned code, int value) {
      input_event e{};
      e.type = static_cast<std::uint16_t>(type);
      e.code = static_cast<std::uint16_t>(code);
      e.value = value;
      return e;
    };
    report = {ev(EV_ABS, ABS_X, 0),
              ev(EV_ABS, ABS_Y, static_cast<int>(std::lround(8192 * std::cos(tilt)))),
              ev(EV_ABS, ABS_Z, static_cast<int>(std::lround(8192 * std::sin(tilt)))),
              ev(EV_ABS, ABS_RX, static_cast<int>(std::lround(1024 * rate))),
              ev(EV_ABS, ABS_RY, 0),
              ev(EV_ABS, ABS_RZ, 0),
              ev(EV_MSC, MSC_TIMESTAMP, static_cast<int>(stamp)),
              ev(EV_SYN, SYN_REPORT, 0)};
    stamp += 4000;
  };
  // A touchpad of 1920 by 1080 with two slots: a finger circles it,
  // lifted for a second every five.
  TSimPart touch;
  touch.Role = EPartRole::Touchpad;
  touch.Name = "Tamric Demo Pad Touchpad";
  touch.Axes[ABS_MT_SLOT] = abs(0, 1, 0);
  touch.Axes[ABS_MT_TRACKING_ID] = abs(0, 65535, 0);
  touch.Axes[ABS_MT_POSITION_X] = abs(0, 1919, 0);
  touch.Axes[ABS_MT_POSITION_Y] = abs(0, 1079, 0);
  touch.Slots = 2;
  touch.Hz = 125;
  touch.Generator = [](double t, std::vector<input_event>& report) {
    const auto ev = [](unsigned type, unsigned code, int value) {
      input_event e{};
      e.type = static_cast<std::uint16_t>(type);
      e.code = static_cast<std::uint16_t>(code);
      e.value = value;
      return e;
    };
    const bool down = std::fmod(t, 5.0) < 4.0;
    const int id = static_cast<int>(t / 5.0);
    report = {ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, down ? id : -1)};
    if (down) {
      report.push_back(
          ev(EV_ABS, ABS_MT_POSITION_X, static_cast<int>(960 + 600 * std::cos(2 * kPi * t / 3.0))));
      report.push_back(
          ev(EV_ABS, ABS_MT_POSITION_Y, static_cast<int>(540 + 350 * std::sin(2 * kPi * t / 3.0))));
    }
    report.push_back(ev(EV_SYN, SYN_REPORT, 0));
  };
  c->Parts = {motion, touch};
  TBattery battery;
  battery.Name = "tamric-demo-pad-battery";
  battery.Capacity = 80;
  battery.Status = "Discharging";
  c->Batteries = {battery};
  TLight bar;
  bar.Name = "demo:rgb:indicator";
  bar.MaxBrightness = bar.Brightness = 255;
  bar.Colours = {"red", "green", "blue"};
  bar.Intensities = {0, 0, 128};
  bar.Writable = true;
  TLight lamp;
  lamp.Name = "demo:white:player-1";
  lamp.MaxBrightness = 1;
  lamp.Writable = true;
  c->Lights = {bar, lamp};
  return c;
}

}  // namespace dinput
