// A recorded input device: its description (name, ids, properties, the
// codes of each event type, every absolute axis's values) and its events
// with their times, as the evemu format and libinput's record format carry
// them. Files come from strangers: the readers check every line, bound what
// they keep, and say what they refused or skipped, with the line.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dinput/axis_tune.h"
#include "platform/recording/lines.h"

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

// How many codes an event type has (its _CNT); 0 for a type that does not
// exist.
unsigned CodeCount(unsigned type);

struct TEvent {
  std::int64_t TimeUs = 0;  // from the recording's start
  std::uint16_t Type = 0, Code = 0;
  std::int32_t Value = 0;
};

enum class EFormat { Evemu, Libinput };

// A recorded device and where its events are in the file: they are read as
// they are played, never kept, so a long recording takes no more memory
// than a short one.
struct TRecording {
  TDescription Device;
  EFormat Format = EFormat::Evemu;
  std::shared_ptr<const TSource> Source;
  std::uint64_t EventsBegin = 0;  // the offset of the events' first line
  std::size_t EventsLine = 0;     // its number
  std::uint64_t EventCount = 0;   // those played (not those skipped)
  std::int64_t FirstUs = 0, LastUs = 0;
};

// A recording's events, one at a time, from its file.
class TEventStream {
 public:
  // `skips` hears of the lines passed over (only the reader's first read
  // says them).
  explicit TEventStream(const TRecording& recording, TSkips* skips = nullptr);
  // The next event; false at the end of the recording's events, or on a
  // line that is wrong (Error says which).
  bool Next(TEvent& event);
  // From the first event again; false, with the reason, where the file has
  // changed since it was read.
  bool Rewind();
  const std::string& Error() const { return FError; }
  // Where the events ended: the line after the last (a libinput file's next
  // device, or its next top-level section), to read on from.
  std::uint64_t EndOffset() const { return FEndOffset; }
  std::size_t EndLine() const { return FEndLine; }

 private:
  bool Fail(const std::string& what);
  bool EvemuLine(std::string_view line, TEvent& event, bool& got);
  bool LibinputLine(std::string_view raw, TEvent& event, bool& got, bool& ended);

  const TRecording& FRec;
  TLineReader FLines;
  TSkips* FSkips;
  std::string FError;
  std::int64_t FLastUs = INT64_MIN;
  bool FOtherEvent = false;  // inside a libinput event that is no evdev one
  bool FEnded = false;
  std::uint64_t FEndOffset = 0;
  std::size_t FEndLine = 0;
};

// A recording's events read once through the checks a play makes: a wrong
// line refuses the file before anything plays ("line N: ..." in `error`),
// and the count and the first and last times are known. Where they ended,
// to read on from.
bool CheckEvents(TRecording& recording, TSkips& skips, std::string& error, std::uint64_t& endOffset,
                 std::size_t& endLine);

// What a reader says of a file: the recordings in it, or why not
// ("line 12: ..."), and what it skipped.
struct TReadResult {
  std::vector<TRecording> Recordings;
  std::string Error;                 // "" when read
  std::vector<std::string> Skipped;  // "line 40: event type 0x1f unknown, skipped"
};

// Bounds on what a file may make the program read: its size (a check of
// every line before anything plays takes time in proportion).
inline constexpr std::uint64_t kMaxFileBytes = 4ull << 30;

// The evemu format, 1.0 to 1.3 (evemu-describe and evemu-record).
TReadResult ReadEvemu(std::shared_ptr<const TSource> source);
// libinput record's YAML, version 1: one recording per device.
TReadResult ReadLibinputRecord(std::shared_ptr<const TSource> source);
// The same from text in memory.
TReadResult ReadEvemu(std::string_view text);
TReadResult ReadLibinputRecord(std::string_view text);
// Either, told apart by the first line. Every line is checked before it
// returns; the file stays open for the events to be read as they play.
TReadResult ReadRecordingFile(const std::string& path);

// Every event of a recording, in memory: for short ones.
std::vector<TEvent> AllEvents(const TRecording& recording);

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

// How recordings are played, as controllers or into kernel devices.
struct TReplayOptions {
  bool Loop = false;   // start again at the end
  double Speed = 1.0;  // 2: twice as fast
  // --any-device: a device made from a recording keeps its keyboard and
  // mouse codes too.
  bool AnyDevice = false;
};

}  // namespace replay
