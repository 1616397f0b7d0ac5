#include "platform/text.h"

#include <cstdint>
#include <cstdio>

std::string Printable(std::string_view text, ECharset keep) {
  std::string out;
  char buf[16];
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The length of a well-formed UTF-8 sequence starting here, and its code point.
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (byte < 0x80) {
      length = 1;
      cp = byte;
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      cp = byte & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        if ((next & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        cp = (cp << 6) | (next & 0x3F);
      }
      // Overlong forms, surrogates and what lies past Unicode are no UTF-8.
      if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) length = 0;
      if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) length = 0;
    }
    if (length == 0) {
      std::snprintf(buf, sizeof(buf), "\\x%02X", byte);
      out += buf;
      ++i;
      continue;
    }
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F ||
                      (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    // A line or paragraph separator starts a line of its own in a label or
    // a browser; a zero-width or other format character hides between
    // letters: neither can fake another line or another name.
    const bool format = cp == 0x2028 || cp == 0x2029 || cp == 0x00AD || cp == 0x180E ||
                        (cp >= 0x200B && cp <= 0x200D) || (cp >= 0x2060 && cp <= 0x2064) ||
                        cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
    if (cp < 0x80 && control) {
      std::snprintf(buf, sizeof(buf), "\\x%02X", static_cast<unsigned>(cp));
      out += buf;
    } else if (control || bidi || format || (keep == ECharset::Ascii && cp >= 0x80)) {
      std::snprintf(buf, sizeof(buf), "\\u{%04X}", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}
