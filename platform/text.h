// Text from outside (a device's name, port path or serial, a file name, a
// file's line) made printable, the one way the whole program does it:
// control characters, bidirectional marks and bytes that are no UTF-8 are
// written visibly ("\\x1B", "\\u{200F}", "\\xFF"), and a backslash as "\\\\", so
// nothing a device says can drive a terminal or pass for something else.
#pragma once

#include <string>
#include <string_view>

enum class ECharset {
  Utf8,  // printable characters kept (a terminal, the window)
  Ascii  // everything past ASCII written as \u{...} too (a file of ASCII lines)
};

std::string Printable(std::string_view text, ECharset keep = ECharset::Utf8);
