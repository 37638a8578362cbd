/*
 * Turns the start of a text into a double and doubles into 64-bit whole numbers. NumericValue
 * first marks out the longest leading number by hand, then lets std::from_chars convert just that
 * stretch. Both rounding functions end in Clamp, so their results always fit.
 */
#include "hostdata/numeric_value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace meridane {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::int64_t Clamp(double value) {
  constexpr double kHigh = 9.2233720368547748e18;
  // NaN fails every comparison, so it is caught first; casting it or an out-of-range double to an
  // integer is undefined.
  if (std::isnan(value)) return 0;
  if (value >= kHigh) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kHigh) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // Digits on either side of the point count, so ".5" and "5." pass while "-" or "." alone gives
  // 0.
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent is taken only with a digit in it: "2e3" is 2000, but "2ex" stays 2.
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  std::string_view number = text.substr(start, i - start);
  // from_chars accepts a leading minus but not a plus.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    return number.front() == '-' ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
  }
  return result.ec == std::errc() ? value : 0.0;
}

std::int64_t RoundHalfEven(double value) {
  if (!std::isfinite(value)) return Clamp(value);
  return Clamp(std::nearbyint(value));  // the default rounding mode is to nearest, ties to even
}

std::int64_t RoundDown(double value) {
  // floor goes towards minus infinity, so -2.5 gives -3 where a plain cast would give -2.
  return Clamp(std::floor(value));
}

}  // namespace meridane
