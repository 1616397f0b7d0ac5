// libinput record's YAML (version 1), read line by line: only what a
// recording of evdev devices needs (each device's name, ids, codes, axes,
// properties and evdev events), every other section passed over.
#include <charconv>

#include "platform/recording/recording.h"

namespace replay {
namespace {

constexpr std::size_t kMaxDevices = 64;

}  // namespace

TReadResult ReadLibinputRecord(std::shared_ptr<const TSource> source) {
  TReadResult out;
  enum class EState { Top, Device, Evdev, Codes, Absinfo, Other };
  EState state = EState::Top;
  TRecording* rec = nullptr;
  TSkips skips(&out.Skipped);
  TLineReader lines(source, 0, 1);
  bool versioned = false;
  const auto fail = [&](const std::string& what) {
    out.Error = "line " + std::to_string(lines.Number()) + ": " + what;
    out.Recordings.clear();
    out.Skipped.clear();
    return out;
  };
  if (source->Size() > kMaxFileBytes)
    return fail("the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  for (std::string_view raw;;) {
    const TLineReader::EResult read = lines.Next(raw);
    if (read == TLineReader::EResult::End) break;
    if (read == TLineReader::EResult::TooLong)
      return fail("longer than " + std::to_string(kMaxLine) + " bytes");
    const std::string_view line = Trim(Uncommented(raw));
    if (line.empty()) continue;
    const bool top = raw.front() != ' ' && raw.front() != '-';
    if (line.rfind("version:", 0) == 0 && top) {
      if (Trim(line.substr(8)) != "1")
        return fail("libinput record version " + std::string(Trim(line.substr(8))) + ", not 1");
      versioned = true;
      continue;
    }
    if (line.rfind("- node:", 0) == 0 && raw.front() == '-') {
      if (out.Recordings.size() >= kMaxDevices) return fail("more than 64 devices");
      out.Recordings.emplace_back();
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
    const std::string_view value =
        colon == std::string_view::npos ? "" : Trim(line.substr(colon + 1));
    std::vector<long long> n;
    if (key == "events") {
      // The device's events, checked now and read again as they play; the
      // line that ends them is read on from.
      rec->Format = EFormat::Libinput;
      rec->Source = source;
      rec->EventsBegin = lines.NextOffset();
      rec->EventsLine = lines.Number() + 1;
      std::string error;
      std::uint64_t end = 0;
      std::size_t endLine = 0;
      if (!CheckEvents(*rec, skips, error, end, endLine)) {
        out.Error = error;
        out.Recordings.clear();
        out.Skipped.clear();
        return out;
      }
      lines.Seek(end, endLine);
      state = EState::Top;
      // The events close the device: its description as they were checked
      // against is the one they play with.
      rec = nullptr;
      continue;
    }
    if (key == "evdev") {
      state = EState::Evdev;
      continue;
    }
    if (key == "hid" || key == "udev" || key == "quirks") {
      state = EState::Other;
      continue;
    }
    if (state == EState::Other || state == EState::Device || state == EState::Top) continue;
    if ((state == EState::Codes || state == EState::Absinfo) && !key.empty() &&
        key.find_first_not_of("0123456789") == std::string_view::npos) {
      long long code = 0;
      std::from_chars(key.data(), key.data() + key.size(), code);
      if (!List(value, n, KEY_CNT)) return fail("a list that is not [numbers]");
      if (state == EState::Codes) {
        if (code < 0 || code >= EV_CNT)
          return fail("event type " + std::string(key) + " does not exist");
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
        if (code < 0 || code >= ABS_CNT || n.size() != 5)
          return fail("absinfo needs [min, max, fuzz, flat, resolution]");
        for (long long v : n)
          if (v < INT32_MIN || v > INT32_MAX) return fail("an axis value that is no 32-bit number");
        if (n[0] > n[1]) return fail("an axis whose minimum is above its maximum");
        // libinput writes [min, max, fuzz, flat, resolution].
        d.AbsValues[static_cast<unsigned>(code)] = {.Min = static_cast<int>(n[0]),
                                                    .Max = static_cast<int>(n[1]),
                                                    .Resolution = static_cast<int>(n[4]),
                                                    .Fuzz = static_cast<int>(n[2]),
                                                    .Flat = static_cast<int>(n[3])};
      }
      continue;
    }
    state = EState::Evdev;
    if (key == "name") {
      std::string_view name = value;
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      d.Name = NameFromFile(name);
    } else if (key == "id") {
      if (!List(value, n, KEY_CNT) || n.size() != 4)
        return fail("id needs [bus, vendor, product, version]");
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
      if (!List(value, n, KEY_CNT)) return fail("properties needs [numbers]");
      for (long long p : n)
        if (p >= 0 && p < INPUT_PROP_CNT) d.Props.set(static_cast<std::size_t>(p));
    }
  }
  if (!versioned) return fail("no \"version: 1\": this is no libinput recording");
  if (out.Recordings.empty()) return fail("no devices");
  for (auto& r : out.Recordings) {
    if (r.Device.Name.empty()) return fail("a device without a name");
    // A device without events plays none.
    if (!r.Source) {
      r.Format = EFormat::Libinput;
      r.Source = source;
      r.EventsBegin = source->Size();
      r.EventsLine = lines.Number() + 1;
    }
  }
  skips.Finish();
  return out;
}

}  // namespace replay
