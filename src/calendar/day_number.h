// Dates as the host keeps them: a day count since 01/01/1900 (day 0), stored
// in the user record as an unsigned 16-bit word (days 0 to 65534, that is up
// to 06/05/2079; the word 65535 means no date), and shown as MM/DD/YY text
// ("00/00/00" for no date).
//
// Two-digit years in date texts are read in a window around today's year:
// from 50 years before to 49 years after it (in 2026: 1976 to 2075). Today is
// always the real four-digit date. Day arithmetic is the standard calendar's
// (2000 is a leap year, 1900 is not), so every stored word converts exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/clock.h"

namespace meridane {

// Days since 01/01/1900. Held in 32 bits so that sums never overflow.
using DayNumber = std::int32_t;

// The stored word for "no date", and the last day a word can hold.
inline constexpr DayNumber kNoDateWord = 65535;
inline constexpr DayNumber kLastDayNumber = 65534;

// The date text of a stored 16-bit word. `raw` may be given signed or
// unsigned; it is taken modulo 65536 (so -1 is 65535). The word 65535 gives
// "00/00/00"; every other word gives its exact date as MM/DD/YY, zero-filled.
std::string DayNumberToText(int raw);

// The day of a date text: characters 1-2 are the month, 4-5 the day and the
// last two characters the year, read in the window around `today`'s year
// (the separators are not looked at, so MM/DD/YY and MM-DD-YY both work).
// Nothing for "00/00/00", for a text that is too short or not digits there, for
// a month or day that does not exist (02/30/94), and for a day outside 0 to
// 65534. Callers that store the result write kNoDateWord for nothing.
std::optional<DayNumber> TextToDayNumber(std::string_view text, const LocalDateTime& today);

// The day of a real calendar date (four-digit year); nothing when the date
// does not exist or lies outside days 0 to 65534.
std::optional<DayNumber> DayNumberOfDate(int year, int month, int day);

// Today's day number, from the four-digit date of `today` (12/22/2026 is
// 46376). A date outside the word's range is held at 0 or 65534.
DayNumber TodayDayNumber(const LocalDateTime& today);

// A subscription's new expiration day after `days` are bought: counted from
// today when today is after `expiry`, else from `expiry` (today equal to the
// expiry counts from the expiry). The result never passes 65534: a later day
// is held there instead of wrapping into the 1900s. Never below 0.
DayNumber ExtendExpiry(DayNumber expiry, std::int32_t days, const LocalDateTime& today);

// Whether an MM/DD/YY expiration text (read in the window) lies before today.
// A date equal to today has not passed; an empty or unreadable text, or
// "00/00/00", counts as passed (a subscription without a date has expired).
bool HasDatePassed(std::string_view dateText, const LocalDateTime& today);

}  // namespace meridane
