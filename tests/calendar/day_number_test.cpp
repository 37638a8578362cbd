/*
 * Pins down the arithmetic that turns calendar dates into day numbers counted from 01/01/1900 and
 * back into text with two-digit years. Today is handed to the calls as a fixed LocalDateTime, so
 * the results don't depend on the machine's clock. Expected values come from literals and from two
 * independent counts: CountedDays, which walks the years itself, and the C library's gmtime_r. The
 * later tests cover extending an expiry, telling whether a date has passed, and the plain date and
 * time texts.
 */
#include "calendar/day_number.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "calendar/date_text.h"

namespace meridane {
namespace {

// The time is fixed at noon, so tests that use this helper differ in the date alone.
LocalDateTime Day(int year, int month, int day) {
  return {year, month, day, 12, 0, 0, 0};
}

const LocalDateTime kToday = Day(2026, 12, 22);

// Days from 01/01/1900 counted year by year with the Gregorian leap rule,
// without the standard library's calendar.
long CountedDays(int year, int month, int day) {
  // 1900 divides by 100 but not by 400 and has 365 days, while 2000 has 366. Counting 1900 as a
  // leap year would shift the later years by one day.
  const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long days = 0;
  for (int y = 1900; y < year; ++y) days += leap(y) ? 366 : 365;
  // Adds the whole months before the given one, with the leap day once February is behind. For
  // 02/29/2000 the years give 36524, January 31 and the day itself 28: 36583, as in the table of
  // stored words below.
  for (int m = 1; m < month; ++m) days += kMonthDays[m - 1] + (m == 2 && leap(year) ? 1 : 0);
  return days + day - 1;
}

TEST(DayNumberTest, TodayIsTheRealFourDigitDate) {
  EXPECT_EQ(TodayDayNumber(kToday), 46376);
  EXPECT_EQ(CountedDays(2026, 12, 22), 46376);
  for (const LocalDateTime& d :
       {Day(1900, 1, 1), Day(1994, 1, 1), Day(2000, 2, 29), Day(2026, 3, 1), Day(2079, 6, 5)}) {
    EXPECT_EQ(TodayDayNumber(d), CountedDays(d.year, d.month, d.day)) << d.year;
  }
}

// Values outside 0 to 65535 read as their low 16 bits: -1 is 65535, the word without a date, and
// 65536 is day 0 again. The text drops the century, so 0 and 36524 both show 01/01/00.
TEST(DayNumberTest, StoredWordsShowTheirDates) {
  const struct {
    int raw;
    const char* text;
  } cases[] = {
      {0, "01/01/00"},     {59, "03/01/00"},    {34333, "01/01/94"}, {34431, "04/09/94"},
      {36523, "12/31/99"}, {36524, "01/01/00"}, {36583, "02/29/00"}, {46376, "12/22/26"},
      {65534, "06/05/79"}, {65535, "00/00/00"}, {-1, "00/00/00"},    {-2, "06/05/79"},
      {65536, "01/01/00"},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumberToText(c.raw), c.text) << c.raw;
}

// Every word the record can hold shows the date the C library gives for it,
// and reads back to itself when today lies in its century's window.
TEST(DayNumberTest, EveryStoredWordIsExactBothWays) {
  const std::time_t dayZero = -2208988800;  // 01/01/1900 00:00 UTC
  for (int word = 0; word <= kLastDayNumber; ++word) {
    const std::time_t moment = dayZero + static_cast<std::time_t>(word) * 86400;
    std::tm date{};
    // UTC has no daylight saving shifts, so steps of 86400 seconds land on midnight of each
    // following day.
    gmtime_r(&moment, &date);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d/%02d/%02d", date.tm_mon + 1, date.tm_mday,
                  date.tm_year % 100);
    const std::string text = DayNumberToText(word);
    ASSERT_EQ(text, expected) << word;
    // The text alone is ambiguous: 06/05/79 fits both 1979 and 2079. Taking 1 January of the
    // date's own year as today settles the century.
    ASSERT_EQ(TextToDayNumber(text, Day(1900 + date.tm_year, 1, 1)), word) << text;
  }
}

TEST(DayNumberTest, TwoDigitYearsAreReadInTheWindowAroundToday) {
  const struct {
    const char* text;
    LocalDateTime today;
    std::optional<DayNumber> day;
  } cases[] = {
      {"01/01/94", Day(1994, 6, 15), 34333},
      {"01-01-94", Day(1994, 6, 15), 34333},
      {"12/22/26", kToday, 46376},
      {"12-22-2026", kToday, 46376},
      {"01/01/76", kToday, CountedDays(1976, 1, 1)},    // 50 years back
      {"12/31/75", kToday, CountedDays(2075, 12, 31)},  // 49 years on
      {"12/31/99", kToday, 36523},
      {"01/01/00", kToday, 36524},
      {"01/01/50", Day(2000, 1, 1), CountedDays(1950, 1, 1)},
      {"12/31/49", Day(2000, 1, 1), CountedDays(2049, 12, 31)},
      {" 5/ 7/94", kToday, CountedDays(1994, 5, 7)},
      {"02/29/28", kToday, CountedDays(2028, 2, 29)},
      {"00/00/00", kToday, std::nullopt},
      {"02/29/27", kToday, std::nullopt},
      {"13/01/26", kToday, std::nullopt},
      {"12/32/26", kToday, std::nullopt},
      {"ab/cd/ef", kToday, std::nullopt},
      {"1/1/94", kToday, std::nullopt},
      {"", kToday, std::nullopt},
      {"01/01/80", Day(2080, 1, 1), std::nullopt},  // 2080: beyond the last day
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToDayNumber(c.text, c.today), c.day) << c.text << " in " << c.today.year;
  }
}

// The stored expiry counts only when it is later than today. Past the last day the result is held
// there: 65500 + 365 is 65865, which in 16 bits would wrap to 329, a date in 1900.
TEST(DayNumberTest, ExtendExpiryCountsFromTheLaterDayAndNeverWraps) {
  const DayNumber today = 46376;
  EXPECT_EQ(ExtendExpiry(today, 30, kToday), today + 30);       // today is the expiry
  EXPECT_EQ(ExtendExpiry(today - 1, 30, kToday), today + 30);   // expired yesterday
  EXPECT_EQ(ExtendExpiry(today + 10, 30, kToday), today + 40);  // still running
  EXPECT_EQ(ExtendExpiry(0, 365, kToday), today + 365);         // no date
  EXPECT_EQ(ExtendExpiry(65500, 365, kToday), kLastDayNumber);
  EXPECT_EQ(ExtendExpiry(0, 30, Day(2085, 1, 1)), kLastDayNumber);
  EXPECT_EQ(DayNumberToText(ExtendExpiry(65000, 1000, kToday)), "06/05/79");
}

// A date is still good on its own day. The century window matters here too: 12/31/99 is past in
// 2026 but lies ahead in 1994. Text that gives no date counts as passed.
TEST(DayNumberTest, ADatePassesTheDayAfterIt) {
  EXPECT_FALSE(HasDatePassed("12/22/26", kToday));
  EXPECT_TRUE(HasDatePassed("12/21/26", kToday));
  EXPECT_FALSE(HasDatePassed("01/15/27", kToday));
  EXPECT_TRUE(HasDatePassed("12/31/99", kToday));
  EXPECT_FALSE(HasDatePassed("12/31/99", Day(1994, 6, 15)));
  EXPECT_TRUE(HasDatePassed("01/15/94", Day(1994, 6, 15)));
  EXPECT_TRUE(HasDatePassed("", kToday));
  EXPECT_TRUE(HasDatePassed("00/00/00", kToday));
}

TEST(DateTextTest, WritesZeroFilledDateAndTime) {
  const LocalDateTime now{2026, 3, 4, 9, 5, 7, 0};
  EXPECT_EQ(DateMMDDYYYY(now), "03-04-2026");
  EXPECT_EQ(TimeHHMMSS(now), "09:05:07");
  EXPECT_EQ(DateMMDDYYYY(kToday), "12-22-2026");
  EXPECT_EQ(TimeHHMMSS({2026, 12, 22, 23, 59, 58, 0}), "23:59:58");
}

}  // namespace
}  // namespace meridane
