// The door's small text conventions: upper case touches only the letters a
// to z (the bytes of the PC character set stay as they are), "blanks" are
// spaces, and a number written for the caller carries the leading blank of a
// non-negative number (" 1", " 12").
#pragma once

#include <cstdint>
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

// `text` with a-z turned into A-Z; every other byte unchanged.
std::string UpperCase(std::string_view text);

// `text` without its leading and trailing spaces.
std::string_view TrimBlanks(std::string_view text);

// A typed answer as the door takes it: upper-cased, blanks at both ends removed.
std::string CleanAnswer(std::string_view typed);

// The characters of `text` that occur in `allowed`, in order.
std::string KeepChars(std::string_view text, std::string_view allowed);

// `number` in decimal, with one leading blank when it is not negative
// (" 7", "-7").
std::string WithLeadingBlank(std::int64_t number);

// `value` limited to the signed 32-bit range, for cents and days.
std::int32_t ClampToInt32(std::int64_t value);

bool Contains(std::string_view text, std::string_view part);

}  // namespace meridane
