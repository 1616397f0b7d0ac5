/*
 * Computes the 16-byte joystick GUID from a device's identity, with a checksum of its name inside,
 * and writes it out as text.
 */
#include "sdl/SdlGuid.h"

#include <algorithm>

namespace sdl {

std::uint16_t Crc16Arc(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

std::array<std::uint8_t, 16> SdlGuid(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                                     std::uint16_t version, std::string_view name) {
  std::array<std::uint8_t, 16> guid{};
  // Stored low byte first by shifting, so the host's own byte order does not matter: 0x045e
  // becomes 5e 04.
  const auto put = [&](std::size_t at, std::uint16_t v) {
    guid[at] = static_cast<std::uint8_t>(v & 0xFF);
    guid[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put(0, bus);
  put(2, Crc16Arc(name));
  if (vendor) {
    put(4, vendor);
    put(8, product);
    put(12, version);
  } else {
    // At most 11 bytes from offset 4 end at offset 14, so byte 15 keeps its zero; a shorter name
    // leaves more zeros behind it.
    const std::size_t n = std::min<std::size_t>(name.size(), 11);
    std::copy_n(name.begin(), n, guid.begin() + 4);
  }
  return guid;
}

std::string SdlGuidText(const std::array<std::uint8_t, 16>& guid) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : guid) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace sdl
