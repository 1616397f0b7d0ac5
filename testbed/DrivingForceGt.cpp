#include "testbed/DrivingForceGt.h"

#include <chrono>

namespace {

// The wheel's report descriptor in its native mode (see SOURCES.md): a
// 4-bit hat with a null state, 21 buttons, 7 vendor bits, the wheel (X,
// 14 bits), 2 vendor bits, the pedals (Y and Z, 8 bits each); a 7-byte
// output report (lg4ff's commands) and a vendor feature report.
const std::vector<unsigned char> kDescriptor = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x15, 0x00, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3B, 0x01,
    0x65, 0x14, 0x09, 0x39, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42, 0x65, 0x00, 0x25, 0x01, 0x45,
    0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x15, 0x75, 0x01, 0x95, 0x15, 0x81, 0x02, 0x06, 0x00,
    0xFF, 0x09, 0x01, 0x95, 0x07, 0x81, 0x02, 0x26, 0xFF, 0x3F, 0x46, 0xFF, 0x3F, 0x75, 0x0E,
    0x95, 0x01, 0x05, 0x01, 0x09, 0x30, 0x81, 0x02, 0x25, 0x01, 0x45, 0x01, 0x06, 0x00, 0xFF,
    0x09, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x26, 0xFF, 0x00, 0x46, 0xFF, 0x00, 0x05,
    0x01, 0x09, 0x31, 0x09, 0x32, 0x75, 0x08, 0x81, 0x02, 0x95, 0x07, 0x06, 0x00, 0xFF, 0x09,
    0x02, 0x91, 0x02, 0x95, 0x83, 0x09, 0x03, 0xB1, 0x02, 0xC0};

}  // namespace

TDrivingForceGt::TDrivingForceGt() {
  TUsbHidDevice::TPlan plan;
  plan.Tag = "dfgt";
  plan.Ids.Vendor = 0x046d;
  plan.Ids.Product = 0xc29a;
  plan.Ids.Device = 0x1322;
  plan.Ids.Manufacturer = "Logitech";
  plan.Ids.ProductName = "Driving Force GT";
  plan.Descriptor = kDescriptor;
  plan.InSize = 16;
  plan.OutSize = 16;
  plan.Interval = 2;
  FDevice = std::make_unique<TUsbHidDevice>(plan, TUsbHidDevice::TAnswer{},
                                            [this](const TUsbHidDevice::TReport& r) { Hear(r); });
}

TDrivingForceGt::~TDrivingForceGt() { Unplug(); }

void TDrivingForceGt::Unplug() {
  FStopModel = true;
  if (FModel.joinable()) FModel.join();
  FDevice->Unplug();
}

void TDrivingForceGt::Hear(const TUsbHidDevice::TReport& r) {
  if (r.Type != TUsbHidDevice::kOutput || r.Bytes.size() < 3) return;
  std::lock_guard lock(FMutex);
  // Slot 1's constant force: 0x80 none, above it towards the left (the
  // kernel's 90 degrees), below towards the right; 0x13 takes the slot's
  // force away.
  if (r.Bytes[0] == 0x11 && r.Bytes[1] == 0x08) FForce = -(r.Bytes[2] - 0x80) / 127.0;
  if (r.Bytes[0] == 0x13) FForce = 0;
}

void TDrivingForceGt::FollowForces() {
  if (!FModel.joinable()) FModel = std::thread([this] { Model(); });
}

double TDrivingForceGt::Position() {
  std::lock_guard lock(FMutex);
  return FWheel.Position();
}

void TDrivingForceGt::Model() {
  while (!FStopModel) {
    TControls c;
    {
      std::lock_guard lock(FMutex);
      TWheelModel::TForces forces;
      forces.Constant = FForce;
      FWheel.StepToNow(forces);
      c = FLast;
      c.Wheel = static_cast<int>((FWheel.Position() + 1) / 2 * 16383 + 0.5);
    }
    FDevice->SendLatest(Report(c));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TDrivingForceGt::Send(const TControls& c) {
  {
    std::lock_guard lock(FMutex);
    FLast = c;
  }
  // While the rim follows the forces, the model sends every report.
  if (!FModel.joinable()) FDevice->Send(Report(c));
}

std::vector<unsigned char> TDrivingForceGt::Report(const TControls& c) {
  std::vector<unsigned char> r(8, 0);
  // Bits 0-3 the hat, 4-24 the buttons, 25-31 vendor; 32-45 the wheel,
  // 46-47 vendor; then gas and brake.
  const unsigned long long bits = static_cast<unsigned long long>(c.Hat & 0x0f) |
                                  static_cast<unsigned long long>(c.Buttons & 0x1fffff) << 4 |
                                  static_cast<unsigned long long>(c.Wheel & 0x3fff) << 32 |
                                  static_cast<unsigned long long>(c.Gas & 0xff) << 48 |
                                  static_cast<unsigned long long>(c.Brake & 0xff) << 56;
  for (int i = 0; i < 8; ++i) r[i] = static_cast<unsigned char>(bits >> (8 * i));
  return r;
}

std::vector<std::vector<unsigned char>> TDrivingForceGt::Commands() {
  std::vector<std::vector<unsigned char>> commands;
  for (const auto& r : FDevice->Received())
    if (r.Type == TUsbHidDevice::kOutput) commands.push_back(r.Bytes);
  return commands;
}
