// The door's small text conventions, shared by the ordering rules: upper case
// touches only the letters a to z (bytes of the PC character set stay as they
// are), "blanks" are spaces, and a number written for the caller carries the
// leading blank of a non-negative number (" 1", " 12").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace meridane {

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

}  // namespace meridane
