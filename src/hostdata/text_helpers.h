// Small text helpers of the start-up and menu code. Only the ASCII letters
// are ever changed in case; the bytes of the PC character set stay as they are.
// Trimming blanks is TrimBlanks of ordering/door_text.h, beneath the door core.
#pragma once

#include <string>
#include <string_view>

namespace meridane {

// Every occurrence in `text` of the first character of `from` becomes the
// first character of `to` (a NUL character when `to` is empty). Nothing
// happens when `from` or `text` is empty. Used to turn the commas of a
// configuration list into blanks.
void ReplaceChar(std::string& text, std::string_view from, std::string_view to);

// Each word begins with an upper-case letter and goes on in lower case. A
// word begins at the start of the text and after every blank and every
// apostrophe (JOHN O'BRIEN becomes John O'Brien, mcdonald becomes Mcdonald).
void ProperCase(std::string& text);

// `text` with a-z turned into A-Z.
std::string ToUpperAscii(std::string_view text);

bool Contains(std::string_view text, std::string_view part);

}  // namespace meridane
