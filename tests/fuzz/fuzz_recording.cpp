// One reader of recordings fed whatever libFuzzer makes: it must refuse or
// read, never crash, overrun or run away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/recording/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
#ifdef AXISCOPE_FUZZ_LIBINPUT
  const replay::TReadResult r = replay::ReadLibinputRecord(text);
#else
  const replay::TReadResult r = replay::ReadEvemu(text);
#endif
  // What a read file holds stays within the format's bounds.
  for (const auto& rec : r.Recordings) {
    if (rec.Device.Name.size() > 255) __builtin_trap();
    for (const auto& [code, v] : rec.Device.AbsValues)
      if (code >= ABS_CNT || v.Min > v.Max) __builtin_trap();
    // Its events read again as a play reads them: as many as the check
    // counted, in time order.
    const auto events = replay::AllEvents(rec);
    if (events.size() != rec.EventCount) __builtin_trap();
    for (std::size_t i = 1; i < events.size(); ++i)
      if (events[i].TimeUs < events[i - 1].TimeUs) __builtin_trap();
  }
  return 0;
}
