#include "calendar/day_number.h"

#include <chrono>
#include <cstdio>

namespace meridane {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr sys_days kDayZero = sys_days{std::chrono::year{1900} / 1 / 1};

std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A two-character number field: two digits, or a blank in place of a leading
// zero (" 5"). Nothing for anything else.
std::optional<int> TwoDigitField(std::string_view text, std::size_t at) {
  const char high = text[at];
  const char low = text[at + 1];
  if (!IsDigit(low)) return std::nullopt;
  if (high == ' ') return low - '0';
  if (!IsDigit(high)) return std::nullopt;
  return (high - '0') * 10 + (low - '0');
}

// The four-digit year of a two-digit one, in the window from 50 years before
// to 49 years after `currentYear`.
int WindowedYear(int twoDigits, int currentYear) {
  const int first = currentYear - 50;
  const int offset = ((twoDigits - first) % 100 + 100) % 100;
  return first + offset;
}

}  // namespace

std::string DayNumberToText(int raw) {
  const int word = (raw % 65536 + 65536) % 65536;
  if (word == kNoDateWord) return "00/00/00";
  const year_month_day date{kDayZero + days{word}};
  const int year = static_cast<int>(date.year());
  return TwoDigits(static_cast<unsigned>(date.month())) + "/" +
         TwoDigits(static_cast<unsigned>(date.day())) + "/" +
         TwoDigits(static_cast<unsigned>(year % 100));
}

std::optional<DayNumber> DayNumberOfDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  const auto number = (sys_days{date} - kDayZero).count();
  if (number < 0 || number > kLastDayNumber) return std::nullopt;
  return static_cast<DayNumber>(number);
}

std::optional<DayNumber> TextToDayNumber(std::string_view text, const LocalDateTime& today) {
  if (text.size() < 8) return std::nullopt;
  const auto month = TwoDigitField(text, 0);
  const auto day = TwoDigitField(text, 3);
  const auto year = TwoDigitField(text, text.size() - 2);
  if (!month || !day || !year) return std::nullopt;
  return DayNumberOfDate(WindowedYear(*year, today.year), *month, *day);
}

DayNumber TodayDayNumber(const LocalDateTime& today) {
  if (auto number = DayNumberOfDate(today.year, today.month, today.day)) return *number;
  // Outside the word's range (or a date the clock cannot mean): the nearest
  // end of the range, so that arithmetic on it stays in range.
  return today.year < 1900 ? 0 : kLastDayNumber;
}

DayNumber ExtendExpiry(DayNumber expiry, std::int32_t days, const LocalDateTime& today) {
  const DayNumber now = TodayDayNumber(today);
  const std::int64_t from = now > expiry ? now : expiry;
  const std::int64_t result = from + days;
  if (result > kLastDayNumber) return kLastDayNumber;
  if (result < 0) return 0;
  return static_cast<DayNumber>(result);
}

bool HasDatePassed(std::string_view dateText, const LocalDateTime& today) {
  const auto day = TextToDayNumber(dateText, today);
  return !day || *day < TodayDayNumber(today);
}

}  // namespace meridane
