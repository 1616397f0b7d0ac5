// What SDL (and through it Steam, Proton and most games) calls a controller:
// its joystick GUID, the key of every SDL_GAMECONTROLLERCONFIG line. On
// Linux SDL builds it from the evdev identity and the device's name:
//
//   bytes 0-1   bus, little-endian
//   bytes 2-3   CRC-16 of the name (the ARC variant: reflected polynomial
//               0xA001, initial value 0), little-endian
//   with a vendor:
//   bytes 4-5   vendor, 6-7 zero, 8-9 product, 10-11 zero, 12-13 version
//   bytes 14-15 the driver's signature and data: 0 for evdev
//   without one:
//   bytes 4-15  the name's first 11 bytes, then a zero
//
// (SDL's src/joystick/SDL_joystick.c, SDL_CreateJoystickGUID; the CRC in
// src/stdlib/SDL_crc16.c; the evdev driver passes the name as the product
// name with no vendor name, in src/joystick/linux/SDL_sysjoystick.c.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdl {

std::uint16_t Crc16Arc(std::string_view bytes);

std::array<std::uint8_t, 16> SdlGuid(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                                     std::uint16_t version, std::string_view name);

// As SDL prints it: 32 lower-case hex digits, byte by byte.
std::string SdlGuidText(const std::array<std::uint8_t, 16>& guid);

}  // namespace sdl
