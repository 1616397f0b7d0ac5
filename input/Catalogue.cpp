#include "input/Catalogue.h"

#include <cstring>

#include "input/DxInputManager.h"
#include "platform/dinput/native.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// The product name up to its first zero byte, at most the field's 260.
QString ProductName(const DIDEVICEINSTANCEA& info) {
  const auto length =
      static_cast<qsizetype>(strnlen(info.tszProductName, sizeof(info.tszProductName)));
  return QString::fromLocal8Bit(info.tszProductName, length);
}

}  // namespace

QString JoyListLine(std::int32_t index, const DIDEVICEINSTANCEA& info) {
  const std::uint32_t data1 = info.guidProduct.Data1;
  return QString::number(index) + QLatin1Char(' ') + ProductName(info) + QStringLiteral(" VID=") +
         QStringLiteral("%1").arg(data1 & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper() +
         QStringLiteral(" PID=") +
         QStringLiteral("%1").arg(data1 >> 16, 4, 16, QLatin1Char('0')).toUpper();
}

void TCatalogue::Clear() {
  for (auto& j : FJoys) j = JoyRec{};
  FJoysBeyond.clear();
}

JoyRec& TCatalogue::Entry(std::int32_t device) {
  if (device < 8) return FJoys[static_cast<std::size_t>(device)];
  const auto beyond = static_cast<std::size_t>(device - 8);
  if (beyond >= FJoysBeyond.size()) FJoysBeyond.resize(beyond + 1);
  return FJoysBeyond[beyond];
}

std::vector<TCatalogueLine> TCatalogue::Build(TdxInputManager& manager) {
  std::vector<TCatalogueLine> lines;
  // Past the manager's ten slots every device index is an empty slot.
  for (std::int32_t i = 0; i < JoyGuidCount; ++i)
    if (auto line = Describe(manager, i)) lines.push_back(std::move(*line));
  return lines;
}

std::optional<TCatalogueLine> TCatalogue::Describe(TdxInputManager& manager, std::int32_t i) {
  IDirectInputDevice8A* device = manager.Joystick(i);
  if (!device) return std::nullopt;
  Entry(i) = JoyRec{};  // a slot may have held another controller before
  std::optional<TCatalogueLine> line;
  DIDEVICEINSTANCEA info;
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(DIDEVICEINSTANCEA);
  if (device->GetDeviceInfo(&info) == DI_OK) {
    line = TCatalogueLine{i, JoyListLine(i, info)};
    Entry(i).Name = ProductName(info);
  }
  DIJOYSTATE2 state{};
  if (SUCCEEDED(manager.GetJoyState(i, state)))
    for (int s = 0; s < kAxisSlots; ++s) Entry(i).AxisPresent[s] = SlotValue(state, s) != 0;
  // An axis the controller declares is there, though it rests at 0 (a pedal,
  // a trigger, a throttle at idle); the value tells only where the layer
  // cannot say what the controller has.
  if (INativeSource* source = NativeSourceOf(device))
    for (const TNativeAxis& axis : source->NativeInfo().Axes)
      if (axis.Slot >= 0 && axis.Slot < kAxisSlots) Entry(i).AxisPresent[axis.Slot] = true;
  return line;
}
