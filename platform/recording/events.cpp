// A recording's events read from its file as they are needed: the same
// checks on every line as the first read made, so a file changed in place
// since then still plays nothing the format does not allow.
#include "platform/recording/recording.h"

namespace replay {

// Yields a recording's events one at a time, so playback need not hold them all in memory. Next
// pulls a line and hands it to the parser for the recording's format, which fills the event,
// passes the line over, finds the end of the events or fails. Both parsers check times against
// FLastUs, which Next moves on only when it returns an event. Once FEnded is set, by the end or by
// a failure, Next gives nothing more until Rewind succeeds.
unsigned CodeCount(unsigned type) {
  switch (type) {
    case EV_SYN: return SYN_CNT;
    case EV_KEY: return KEY_CNT;
    case EV_REL: return REL_CNT;
    case EV_ABS: return ABS_CNT;
    case EV_MSC: return MSC_CNT;
    case EV_SW: return SW_CNT;
    case EV_LED: return LED_CNT;
    case EV_SND: return SND_CNT;
    case EV_REP: return REP_CNT;
    case EV_FF: return FF_CNT;
    case EV_PWR: return 1;
    case EV_FF_STATUS: return FF_STATUS_MAX + 1;
    // With a count of zero, `code >= CodeCount(type)` holds for every code, so an unlisted type
    // below EV_CNT is skipped too.
    default: return 0;
  }
}
TEventStream::TEventStream(const TRecording& recording, TSkips* skips)
    : FRec(recording),
      FLines(recording.Source, recording.EventsBegin, recording.EventsLine),
      FSkips(skips) {}

bool TEventStream::Rewind() {
  FLines.Seek(FRec.EventsBegin, FRec.EventsLine);
  FError.clear();
  // The lowest value lets the first event carry whatever time it has.
  FLastUs = INT64_MIN;
  FOtherEvent = false;
  FEnded = false;
  // FEnded goes back to true here, so a caller that ignores the result still gets no events from
  // Next.
  if (!FRec.Source->Unchanged()) {
    FEnded = true;
    FError = "the file has changed since it was read";
    return false;
  }
  return true;
}

bool TEventStream::Fail(const std::string& what) {
  FError = "line " + std::to_string(FLines.Number()) + ": " + what;
  FEnded = true;
  return false;
}

bool TEventStream::Next(TEvent& event) {
  // Loops because comments, blank lines and skipped events return true with `got` still false.
  while (!FEnded) {
    std::string_view line;
    const TLineReader::EResult read = FLines.Next(line);
    if (read == TLineReader::EResult::TooLong)
      return Fail("longer than " + std::to_string(kMaxLine) + " bytes");
    if (read == TLineReader::EResult::End) {
      FEnded = true;
      // The two endings differ: here the position is past the last line, while a line that ends a
      // libinput event list is itself the position, so reading from there meets it again.
      FEndOffset = FLines.NextOffset();
      FEndLine = FLines.Number() + 1;
      return false;
    }
    bool got = false, ended = false;
    const bool ok = FRec.Format == EFormat::Evemu ? EvemuLine(line, event, got)
                                                  : LibinputLine(line, event, got, ended);
    if (!ok) return false;
    if (ended) {
      FEnded = true;
      FEndOffset = FLines.LineOffset();
      FEndLine = FLines.Number();
      return false;
    }
    if (got) {
      FLastUs = event.TimeUs;
      return true;
    }
  }
  return false;
}

// "E: 12.000345 0003 0001 -512", after the description. What follows a
// '#' is a comment (evemu-record describes each event there).
bool TEventStream::EvemuLine(std::string_view line, TEvent& event, bool& got) {
  if (line.empty() || line.front() == '#') return true;
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
    line = line.substr(0, hash);
  if (line.size() < 2 || line[1] != ':')
    return Fail("neither a comment nor a line of the form \"X: ...\"");
  if (line[0] != 'E') return Fail("a description line after the events");
  const auto w = Words(line.substr(2));
  if (w.size() != 4) return Fail("\"E:\" needs a time, a type, a code and a value");
  // The fraction must have six digits because it is read as a whole number: "12.000345" gives 12
  // and 345, so 12000345 us, but "12.5" would give 5 us instead of half a second.
  const std::size_t dot = w[0].find('.');
  long long sec = 0, usec = 0;
  if (dot == std::string_view::npos || !Number(w[0].substr(0, dot), sec) ||
      !Number(w[0].substr(dot + 1), usec) || sec < 0 || sec > 1000000000LL || usec < 0 ||
      usec > 999999 || w[0].size() - dot - 1 != 6)
    return Fail("a time that is not seconds.microseconds");
  unsigned type = 0, code = 0;
  std::int32_t value = 0;
  if (!Number(w[1], type, 16) || !Number(w[2], code, 16))
    return Fail("an event whose type and code are not hexadecimal numbers");
  if (!Number(w[3], value)) return Fail("an event value that is no 32-bit number");
  const std::int64_t time = sec * 1000000 + usec;
  if (time < FLastUs)
    return Fail("the time goes back (" + std::string(w[0]) + " after " + std::to_string(FLastUs) +
                " us)");
  // The order matters: the device is asked only about a type and code already in range. EV_SYN
  // needs no entry in the device's description.
  if (type >= EV_CNT || code >= CodeCount(type) ||
      (type != EV_SYN && !FRec.Device.Has(type, code))) {
    if (FSkips) FSkips->Add(FLines.Number(), "an event of a code the device does not have");
    return true;
  }
  event = {time, static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(code), value};
  got = true;
  return true;
}

// Under a device's "events:": "- evdev:" and its "- [sec, usec, type, code,
// value]" lines; libinput's own events passed over. A top-level line or
// the next device ends them.
bool TEventStream::LibinputLine(std::string_view raw, TEvent& event, bool& got, bool& ended) {
  const std::string_view line = Trim(Uncommented(raw));
  if (line.empty()) return true;
  // Looks at `raw`, since trimming removed the indentation that tells a nested line from a
  // top-level one. It can't be empty here, as `line` isn't.
  if ((raw.front() != ' ' && raw.front() != '-') ||
      (raw.front() == '-' && line.rfind("- node:", 0) == 0)) {
    ended = true;
    return true;
  }
  if (line == "- evdev:") {
    FOtherEvent = false;
    return true;
  }
  if (line.rfind("- ", 0) == 0 && line.size() > 2 && line[2] != '[') {
    FOtherEvent = true;  // a libinput event: passed over
    return true;
  }
  // While FOtherEvent is set, even a bracketed list is passed over, until the next "- evdev:"
  // clears it.
  if (FOtherEvent || line.rfind("- [", 0) != 0) return true;
  std::vector<long long> n;
  if (!List(line.substr(2), n, 5) || n.size() != 5)
    return Fail("an event that is not [sec, usec, type, code, value]");
  if (n[0] < 0 || n[0] > 1000000000LL || n[1] < 0 || n[1] > 999999)
    return Fail("an event time out of range");
  // Checked while still 64 bits wide, as the cast below would silently change a larger number.
  if (n[4] < INT32_MIN || n[4] > INT32_MAX) return Fail("an event value that is no 32-bit number");
  const std::int64_t time = n[0] * 1000000 + n[1];
  if (time < FLastUs) return Fail("the time goes back");
  // Negative numbers are ruled out before the casts to unsigned, which would turn them into huge
  // ones.
  if (n[2] < 0 || n[2] >= EV_CNT || n[3] < 0 || n[3] >= CodeCount(static_cast<unsigned>(n[2])) ||
      (n[2] != EV_SYN &&
       !FRec.Device.Has(static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3])))) {
    if (FSkips) FSkips->Add(FLines.Number(), "an event of a code the device does not have");
    return true;
  }
  event = {time, static_cast<std::uint16_t>(n[2]), static_cast<std::uint16_t>(n[3]),
           static_cast<std::int32_t>(n[4])};
  got = true;
  return true;
}

std::vector<TEvent> AllEvents(const TRecording& recording) {
  std::vector<TEvent> events;
  TEventStream stream(recording);
  // A bad line stops this loop just as the end does, so the result then holds the events before
  // it.
  for (TEvent e; stream.Next(e);) events.push_back(e);
  return events;
}

}  // namespace replay
