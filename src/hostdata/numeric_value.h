// How the door reads every typed or configured number: the number a text
// begins with ("12/25" is 12, "$5" is 0), and the two ways of making it whole.
#pragma once

#include <cstdint>
#include <string_view>

namespace meridane {

// Leading blanks skipped, then an optional sign, digits, an optional point with
// decimals and an optional exponent; reading stops at the first other
// character. A text without a leading number gives 0.
double NumericValue(std::string_view text);

// Nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
// Values beyond the 64-bit range are clamped to it.
std::int64_t RoundHalfEven(double value);

// The whole number at or below `value` ("rounded down").
std::int64_t RoundDown(double value);

// NumericValue(text) rounded half to even.
inline std::int64_t WholeValue(std::string_view text) {
  return RoundHalfEven(NumericValue(text));
}

}  // namespace meridane
