// A recorded input device: its description (name, ids, properties, the
// codes of each event type, every absolute axis's values) and its events
// with their times, as the evemu format and libinput's record format carry
// them. Files come from strangers: the readers check every line, bound what
// they keep, and say what they refused or skipped, with the line.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dinput/axis_tune.h"

struct libevdev;

namespace replay {

struct TDescription {
  std::string Name;  // printable: control bytes were replaced
  std::uint16_t Bus = 0, Vendor = 0, Product = 0, Version = 0;
  std::bitset<INPUT_PROP_CNT> Props;
  std::bitset<EV_CNT> Types;
  std::bitset<KEY_CNT> Keys;
  std::bitset<ABS_CNT> Abs;
  std::bitset<REL_CNT> Rel;
  std::bitset<MSC_CNT> Msc;
  std::bitset<FF_CNT> Ff;
  std::map<unsigned, dinput::TAxisValues> AbsValues;
  bool Has(unsigned type, unsigned code) const;
};

struct TEvent {
  std::int64_t TimeUs = 0;  // from the recording's start
  std::uint16_t Type = 0, Code = 0;
  std::int32_t Value = 0;
};

struct TRecording {
  TDescription Device;
  std::vector<TEvent> Events;
};

// What a reader says of a file: the recordings in it, or why not
// ("line 12: ..."), and what it skipped.
struct TReadResult {
  std::vector<TRecording> Recordings;
  std::string Error;                  // "" when read
  std::vector<std::string> Skipped;   // "line 40: event type 0x1f unknown, skipped"
};

// Bounds on what a file may make the program keep.
inline constexpr std::size_t kMaxFileBytes = 512u << 20;
inline constexpr std::size_t kMaxEvents = 32u << 20;
inline constexpr std::size_t kMaxLine = 4096;

// The evemu format, 1.0 to 1.3 (evemu-describe and evemu-record).
TReadResult ReadEvemu(std::string_view text);
// libinput record's YAML, version 1: one recording per device.
TReadResult ReadLibinputRecord(std::string_view text);
// Either, told apart by the first line; a file read whole, bounded.
TReadResult ReadRecordingFile(const std::string& path);

// Writing evemu 1.3 as evemu-record does: the description, then a line per
// event ("E: 0.000001 0003 0000 0512\t# EV_ABS / ABS_X 512").
std::string EvemuDescription(const TDescription& device);
std::string EvemuEvent(const TEvent& event);

// The recorded device as libevdev sees one: its name, ids, properties, keys
// and absolute axes with their values. The caller frees it.
libevdev* NewLibevdev(const TDescription& device);

// Why a recorded device is no game controller (a keyboard, a mouse, a
// tablet: what the controller list would never show), or "" for one.
std::string NotAController(const TDescription& device);

// A device's name from a file: at most 255 bytes, as the kernel keeps one,
// without trailing blanks. Kept as it is otherwise: whatever shows or
// writes it makes it printable (Printable).
std::string NameFromFile(std::string_view name);

}  // namespace replay
