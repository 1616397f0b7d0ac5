// The touchpad's contacts and the motion sensors' attitude as events come
// in, kept apart from the widgets that draw them (and from the reading).
#pragma once

#include <linux/input.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dinput/parts.h"

namespace parts {

// A touchpad's contacts by multitouch slot (type B), and its click.
class TTouchState {
 public:
  struct TContact {
    int Slot = 0, Id = -1, X = 0, Y = 0;
  };
  static constexpr int kSlots = 10;
  void Apply(const input_event& ev);
  // A slot as the kernel holds it now (on opening the node, or after it
  // dropped events): its tracking id (-1: lifted) and position.
  void SetSlot(int slot, int id, int x, int y);
  void SetClicked(bool clicked) { FClicked = clicked; }
  // The contacts down now, by slot.
  std::vector<TContact> Contacts() const;
  bool Clicked() const { return FClicked; }

 private:
  int FSlot = 0;
  std::array<TContact, kSlots> FContacts{};
  bool FClicked = false;
};

// A touchpad node's area and what it holds now (fingers already down: the
// kernel sends a slot's id only when it changes): read when the node is
// opened, or after the kernel dropped events. False where it is no
// multitouch node.
struct TTouchArea {
  int MaxX = 0, MaxY = 0, ResX = 0, ResY = 0;  // units, and units per millimetre (0: unknown)
};
bool ReadTouchNow(dinput::IPartStream& part, TTouchState& state, TTouchArea& area);

// The motion sensors' newest values and an attitude: pitch and roll from
// the acceleration (the pad's tilt against gravity), yaw the gyro's turn
// about Y (ABS_RY) integrated by the sensor's clock.
class TMotionState {
 public:
  // Units per g and per degree a second (ABS_X..Z, ABS_RX..RZ); 0: unknown.
  void SetScale(const std::array<std::int32_t, 3>& perG, const std::array<std::int32_t, 3>& perDps);
  void SetValue(unsigned code, std::int32_t value);
  // True at the end of a report (SYN_REPORT): the values are one sample.
  bool Apply(const input_event& ev);
  std::array<double, 3> Accel() const;  // g
  std::array<double, 3> Gyro() const;   // degrees a second
  double Pitch() const;                 // degrees, from the acceleration
  double Roll() const;
  double Yaw() const { return FYaw; }  // degrees, integrated
  void ResetYaw() { FYaw = 0; }

 private:
  std::array<std::int32_t, 3> FPerG{}, FPerDps{}, FAccel{}, FGyro{};
  std::optional<std::uint32_t> FStamp, FLastStamp;
  std::int64_t FLastKernelUs = 0;
  double FYaw = 0;
};

}  // namespace parts
