// The PC character set (code page 437) as Unicode, for showing the door's
// bytes on a Linux terminal: every byte is a glyph, the control characters
// 1-31 and 127 included (byte 205 is U+2550, the double horizontal line;
// byte 0 shows as a blank).
#pragma once

#include <string>
#include <string_view>

namespace meridane {

char32_t Cp437ToUnicode(unsigned char byte);

// The byte whose glyph is `code`, or -1 when the PC set has none. ASCII
// letters, digits and punctuation map to themselves.
int UnicodeToCp437(char32_t code);

// Appends the UTF-8 form of `code`.
void AppendUtf8(std::string& out, char32_t code);

// Every byte of `bytes` as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace meridane
