/*
 * Pads each clock field on its own and joins them with separators, without checking their ranges.
 */
#include "calendar/date_text.h"

namespace meridane {
namespace {

// `value` as at least `width` digits, zero-filled.
std::string ZeroFilled(int value, std::size_t width) {
  // The sign is set aside so zeros land after it: -5 at width 2 gives -05, and longer numbers stay
  // whole.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

std::string DateMMDDYYYY(const LocalDateTime& now) {
  return ZeroFilled(now.month, 2) + "-" + ZeroFilled(now.day, 2) + "-" + ZeroFilled(now.year, 4);
}

std::string TimeHHMMSS(const LocalDateTime& now) {
  return ZeroFilled(now.hour, 2) + ":" + ZeroFilled(now.minute, 2) + ":" +
         ZeroFilled(now.second, 2);
}

}  // namespace meridane
