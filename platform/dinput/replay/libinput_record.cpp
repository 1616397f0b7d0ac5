// libinput record's YAML (version 1), read line by line: only what a
// recording of evdev devices needs (each device's name, ids, codes, axes,
// properties and evdev events), every other section passed over.
#include <charconv>

#include "platform/dinput/replay/recording.h"

namespace replay {
namespace {

// Each "- node:" line makes a TRecording, whose bitsets take room even when nothing follows, so
// their number is bounded.
constexpr std::size_t kMaxDevices = 64;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The line without its comment ('#' outside double quotes).
std::string_view Uncommented(std::string_view s) {
  // Each double quote flips this, so a '#' inside a quoted name such as "Pad #2" stays part of the
  // value.
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == '#' && !quoted) return s.substr(0, i);
  }
  return s;
}

// "[1, -2, 3]" -> numbers; false for anything else.
bool List(std::string_view s, std::vector<long long>& out) {
  s = Trim(s);
  // The size test comes first because front() and back() need a character and size() - 2 below
  // needs two.
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  out.clear();
  // "[]" succeeds with out empty, and blanks after the last comma end the loop; an empty word
  // between two commas fails in from_chars.
  while (!Trim(s).empty()) {
    const std::size_t comma = s.find(',');
    const std::string_view word = Trim(s.substr(0, comma));
    long long v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // The whole word has to be used up, so "0x10" and "5a" are refused, as is a number too large
    // for long long. The length is held to KEY_CNT numbers.
    if (ec != std::errc() || end != word.data() + word.size() || out.size() >= KEY_CNT) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

// One pass over the lines, with state telling which section the current line belongs to and rec
// pointing at the device being filled. A device's codes have to come before its events, because
// each event is checked against them. The first malformed line ends the reading through fail.
TReadResult ReadLibinputRecord(std::string_view text) {
  TReadResult out;
  // Codes and Absinfo take numeric keys, Other passes over a section until the next known key, and
  // OtherEvent passes over lines inside the event list until the next "- evdev:".
  enum class EState { Top, Device, Evdev, Codes, Absinfo, Other, Events, OtherEvent };
  EState state = EState::Top;
  TRecording* rec = nullptr;
  std::size_t number = 0, skips = 0, events = 0;
  bool versioned = false;
  // Drops the devices read so far, so a result with an Error holds no half-read recording; the
  // notes of skipped lines stay.
  const auto fail = [&](const std::string& what) {
    out.Error = "line " + std::to_string(number) + ": " + what;
    out.Recordings.clear();
    return out;
  };
  if (text.size() > kMaxFileBytes)
    return fail("the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (raw.size() > kMaxLine) return fail("longer than " + std::to_string(kMaxLine) + " bytes");
    const std::string_view line = Trim(Uncommented(raw));
    if (line.empty()) continue;
    // A line with content has a first character in raw, so front() is valid here. Indented lines
    // and list items do not count as top level.
    const bool top = raw.front() != ' ' && raw.front() != '-';
    if (line.rfind("version:", 0) == 0 && top) {
      if (Trim(line.substr(8)) != "1") return fail("libinput record version " + std::string(Trim(line.substr(8))) + ", not 1");
      versioned = true;
      continue;
    }
    if (line.rfind("- node:", 0) == 0 && raw.front() == '-') {
      if (out.Recordings.size() >= kMaxDevices) return fail("more than 64 devices");
      out.Recordings.emplace_back();
      // emplace_back may move the earlier recordings, so rec is taken anew after each one.
      rec = &out.Recordings.back();
      state = EState::Device;
      continue;
    }
    if (top) {  // ndevices, libinput, system, devices: nothing to keep
      state = EState::Top;
      continue;
    }
    if (!rec) continue;
    TDescription& d = rec->Device;
    const std::size_t colon = line.find(':');
    const std::string_view key = colon == std::string_view::npos ? line : line.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? "" : Trim(line.substr(colon + 1));
    std::vector<long long> n;
    // Once the events begin, only a top-level line or a "- node:" at the very start of a line can
    // leave this branch, so a key inside an event is not taken for a section.
    if (state == EState::Events || state == EState::OtherEvent) {
      if (line == "- evdev:") {
        state = EState::Events;
        continue;
      }
      if (line.rfind("- ", 0) == 0 && line.size() > 2 && line[2] != '[') {
        state = EState::OtherEvent;  // a libinput event: passed over
        continue;
      }
      if (state == EState::OtherEvent || line.rfind("- [", 0) != 0) continue;
      if (!List(line.substr(2), n) || n.size() != 5)
        return fail("an event that is not [sec, usec, type, code, value]");
      // With seconds held to 1000000000 the sum in microseconds stays near 10^15, far inside 64
      // bits: [2, 500000, ...] gives 2500000.
      if (n[0] < 0 || n[0] > 1000000000LL || n[1] < 0 || n[1] > 999999)
        return fail("an event time out of range");
      if (n[4] < INT32_MIN || n[4] > INT32_MAX) return fail("an event value that is no 32-bit number");
      const std::int64_t time = n[0] * 1000000 + n[1];
      // Equal times pass, since several events may belong to one moment.
      if (!rec->Events.empty() && time < rec->Events.back().TimeUs) return fail("the time goes back");
      // The ranges are tested on the signed numbers before the casts, so a negative code cannot
      // wrap into a valid one.
      if (n[2] < 0 || n[2] >= EV_CNT || n[3] < 0 || n[3] >= KEY_CNT ||
          (n[2] != EV_SYN && !d.Has(static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3])))) {
        if (++skips <= 10)
          out.Skipped.push_back("line " + std::to_string(number) +
                                ": an event of a code the device does not have, skipped");
        continue;
      }
      // Counted over all devices of the file together, not per device.
      if (++events > kMaxEvents) return fail("more than " + std::to_string(kMaxEvents) + " events");
      rec->Events.push_back({time, static_cast<std::uint16_t>(n[2]), static_cast<std::uint16_t>(n[3]),
                             static_cast<std::int32_t>(n[4])});
      continue;
    }
    if (key == "events") {
      state = EState::Events;
      continue;
    }
    if (key == "evdev") {
      state = EState::Evdev;
      continue;
    }
    // Passed over as a whole, so a key called "name" inside one of these cannot overwrite the
    // device's own.
    if (key == "hid" || key == "udev" || key == "quirks") {
      state = EState::Other;
      continue;
    }
    if (state == EState::Other || state == EState::Device || state == EState::Top) continue;
    if ((state == EState::Codes || state == EState::Absinfo) && !key.empty() &&
        key.find_first_not_of("0123456789") == std::string_view::npos) {
      long long code = 0;
      std::from_chars(key.data(), key.data() + key.size(), code);
      if (!List(value, n)) return fail("a list that is not [numbers]");
      if (state == EState::Codes) {
        if (code < 0 || code >= EV_CNT) return fail("event type " + std::string(key) + " does not exist");
        // Set even when the list is empty. "3: [0, 1]" is EV_ABS, so Types gets bit 3 and Abs gets
        // bits 0 and 1; for a type without a branch below only the type itself is kept.
        d.Types.set(static_cast<std::size_t>(code));
        for (long long c : n) {
          if (c < 0 || c >= KEY_CNT) return fail("a code out of range");
          if (code == EV_KEY) d.Keys.set(static_cast<std::size_t>(c));
          if (code == EV_ABS && c < ABS_CNT) d.Abs.set(static_cast<std::size_t>(c));
          if (code == EV_REL && c < REL_CNT) d.Rel.set(static_cast<std::size_t>(c));
          if (code == EV_MSC && c < MSC_CNT) d.Msc.set(static_cast<std::size_t>(c));
          if (code == EV_FF && c < FF_CNT) d.Ff.set(static_cast<std::size_t>(c));
        }
      } else {
        if (code < 0 || code >= ABS_CNT || n.size() != 5) return fail("absinfo needs [min, max, fuzz, flat, resolution]");
        for (long long v : n)
          if (v < INT32_MIN || v > INT32_MAX) return fail("an axis value that is no 32-bit number");
        if (n[0] > n[1]) return fail("an axis whose minimum is above its maximum");
        // libinput writes [min, max, fuzz, flat, resolution].
        d.AbsValues[static_cast<unsigned>(code)] = {
            .Min = static_cast<int>(n[0]), .Max = static_cast<int>(n[1]),
            .Resolution = static_cast<int>(n[4]), .Fuzz = static_cast<int>(n[2]),
            .Flat = static_cast<int>(n[3])};
      }
      continue;
    }
    // A key that is no number ends a codes or absinfo list; the branches below set those states
    // again when one starts.
    state = EState::Evdev;
    if (key == "name") {
      // Quotes go only as a pair; the size test keeps a lone quote from counting as both.
      std::string_view name = value;
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      d.Name = NameFromFile(name);
    } else if (key == "id") {
      // Decimal here, where evemu's "I:" line is hexadecimal. The range is checked before the
      // numbers are cut to 16 bits.
      if (!List(value, n) || n.size() != 4) return fail("id needs [bus, vendor, product, version]");
      for (long long v : n)
        if (v < 0 || v > 0xFFFF) return fail("an id out of range");
      d.Bus = static_cast<std::uint16_t>(n[0]);
      d.Vendor = static_cast<std::uint16_t>(n[1]);
      d.Product = static_cast<std::uint16_t>(n[2]);
      d.Version = static_cast<std::uint16_t>(n[3]);
    } else if (key == "codes") {
      state = EState::Codes;
    } else if (key == "absinfo") {
      state = EState::Absinfo;
    } else if (key == "properties") {
      if (!List(value, n)) return fail("properties needs [numbers]");
      // A property number outside the known range is left out and does not fail the file.
      for (long long p : n)
        if (p >= 0 && p < INPUT_PROP_CNT) d.Props.set(static_cast<std::size_t>(p));
    }
  }
  // A wrong version fails at its own line; this catches a file that names none.
  if (!versioned) return fail("no \"version: 1\": this is no libinput recording");
  if (out.Recordings.empty()) return fail("no devices");
  for (const auto& r : out.Recordings)
    if (r.Device.Name.empty()) return fail("a device without a name");
  // With 13 skipped events, ten are named one by one and this adds "3 more lines skipped".
  if (skips > 10) out.Skipped.push_back(std::to_string(skips - 10) + " more lines skipped");
  return out;
}

}  // namespace replay
