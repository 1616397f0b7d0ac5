/*
 * Turns evdev events from a pad's touchpad and motion sensors into state that can be asked for at
 * any time. ReadTouchNow seeds the touch state from the kernel, after which Apply follows the
 * changes. Motion values gather event by event, and the end of a report advances the yaw; the
 * scale has to be set for results in g and degrees a second.
 */
#include "parts/LiveParts.h"

#include <algorithm>
#include <cmath>

namespace parts {

void TTouchState::Apply(const input_event& ev) {
  if (ev.type == EV_KEY && ev.code == BTN_LEFT) FClicked = ev.value != 0;
  if (ev.type != EV_ABS) return;
  if (ev.code == ABS_MT_SLOT) {
    FSlot = ev.value >= 0 && ev.value < kSlots ? ev.value : -1;  // a slot past ours is not drawn
    return;
  }
  // A contact event carries no slot number and belongs to the slot selected last. After a slot out
  // of range, contact events are dropped until a valid one is selected.
  if (FSlot < 0) return;
  TContact& c = FContacts[static_cast<std::size_t>(FSlot)];
  c.Slot = FSlot;
  if (ev.code == ABS_MT_TRACKING_ID) c.Id = ev.value;
  if (ev.code == ABS_MT_POSITION_X) c.X = ev.value;
  if (ev.code == ABS_MT_POSITION_Y) c.Y = ev.value;
}

// Leaves the selected slot alone, so events that follow still go where they did before.
void TTouchState::SetSlot(int slot, int id, int x, int y) {
  if (slot < 0 || slot >= kSlots) return;
  FContacts[static_cast<std::size_t>(slot)] = {slot, id, x, y};
}

std::vector<TTouchState::TContact> TTouchState::Contacts() const {
  std::vector<TContact> down;
  for (const TContact& c : FContacts)
    if (c.Id >= 0) down.push_back(c);
  return down;
}

bool ReadTouchNow(dinput::IPartStream& part, TTouchState& state, TTouchArea& area) {
  input_absinfo x{}, y{}, slot{};
  if (!part.Axis(ABS_MT_POSITION_X, x) || !part.Axis(ABS_MT_POSITION_Y, y) ||
      !part.Axis(ABS_MT_SLOT, slot))
    return false;
  // Set before the slots are read, so area may be filled even when the result is false; state is
  // untouched in that case.
  area = {x.maximum, y.maximum, x.resolution, y.resolution};
  std::int32_t ids[TTouchState::kSlots], xs[TTouchState::kSlots], ys[TTouchState::kSlots];
  if (!part.SlotValues(ABS_MT_TRACKING_ID, ids, TTouchState::kSlots) ||
      !part.SlotValues(ABS_MT_POSITION_X, xs, TTouchState::kSlots) ||
      !part.SlotValues(ABS_MT_POSITION_Y, ys, TTouchState::kSlots))
    return false;
  // The highest slot is inclusive: a maximum of 1 means slots 0 and 1, and 15 is cut to the ten
  // held here.
  for (int s = 0; s < std::min(TTouchState::kSlots, slot.maximum + 1); ++s)
    state.SetSlot(s, ids[s], xs[s], ys[s]);
  // The kernel sends ABS_MT_SLOT only when it changes, so without this the next events could land
  // in the wrong slot.
  input_event current{};
  current.type = EV_ABS;
  current.code = ABS_MT_SLOT;
  current.value = slot.value;
  state.Apply(current);
  state.SetClicked(part.KeyDown(BTN_LEFT));
  return true;
}

void TMotionState::SetScale(const std::array<std::int32_t, 3>& perG,
                            const std::array<std::int32_t, 3>& perDps) {
  FPerG = perG;
  FPerDps = perDps;
}

void TMotionState::SetValue(unsigned code, std::int32_t value) {
  // Codes 0 to 2 are acceleration and 3 to 5 the gyro, so ABS_RY (4) goes to FGyro[1]. Other codes
  // are ignored.
  if (code <= ABS_Z) FAccel[code - ABS_X] = value;
  if (code >= ABS_RX && code <= ABS_RZ) FGyro[code - ABS_RX] = value;
}

bool TMotionState::Apply(const input_event& ev) {
  if (ev.type == EV_ABS) SetValue(ev.code, ev.value);
  if (ev.type == EV_MSC && ev.code == MSC_TIMESTAMP) FStamp = static_cast<std::uint32_t>(ev.value);
  if (ev.type != EV_SYN || ev.code != SYN_REPORT) return false;
  const std::int64_t kernelUs =
      static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
  // The rate holds from the last report to this one: by the sensor's clock
  // where it stamps its reports, else by the kernel's.
  double dt = 0;
  // Unsigned subtraction survives the wrap: from 4294967000 to 704 is 1000 us.
  if (FStamp && FLastStamp)
    dt = static_cast<std::uint32_t>(*FStamp - *FLastStamp) / 1e6;
  else if (FLastKernelUs)
    dt = (kernelUs - FLastKernelUs) / 1e6;
  // The first report has no step, and steps backwards or of a second or more are left out. At 90
  // degrees a second, 4000 us adds 0.36 degrees.
  if (dt > 0 && dt < 1) FYaw += Gyro()[1] * dt;
  FLastStamp = FStamp;
  // A stamp counts for one report only. If one is missing, this step and the next use the kernel's
  // clock.
  FStamp.reset();
  FLastKernelUs = kernelUs;
  return true;
}

std::array<double, 3> TMotionState::Accel() const {
  std::array<double, 3> g{};
  for (int i = 0; i < 3; ++i)
    g[i] = FPerG[i] > 0 ? double(FAccel[i]) / FPerG[i] : double(FAccel[i]);
  return g;
}

std::array<double, 3> TMotionState::Gyro() const {
  std::array<double, 3> r{};
  for (int i = 0; i < 3; ++i)
    r[i] = FPerDps[i] > 0 ? double(FGyro[i]) / FPerDps[i] : double(FGyro[i]);
  return r;
}

// Lying flat a pad feels gravity along Y (hid-playstation's and
// hid-nintendo's axes): pitch tips Z into it, roll tips X.
double TMotionState::Pitch() const {
  const auto a = Accel();
  // hypot is never negative, so pitch stays within -90 to 90; equal Y and Z with no X gives 45.
  return std::atan2(a[2], std::hypot(a[0], a[1])) * 180 / M_PI;
}

double TMotionState::Roll() const {
  const auto a = Accel();
  return std::atan2(a[0], a[1]) * 180 / M_PI;
}

}  // namespace parts
