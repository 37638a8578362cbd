// Card numbers kept out of the files that need not show them whole: the
// log, the report's settled entries, the replies and requests kept aside.
//
// A person or a program may write a number in groups ("4111 1111 1111 1111",
// "4111.1111.1111.1111", "4111 - 1111/1111_1111"), so a number is found
// across short runs of separators: one to kMaxSeparatorRun blanks, tabs or
// punctuation marks between two digits. A line end, a letter, a ":" (a
// clock time's) or a "*" (a digit already masked) ends the run. Masking
// turns every digit but the last four into "*" and leaves every other byte
// where it stood, so the text keeps its length and its layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meridane {

inline constexpr std::size_t kMaxSeparatorRun = 3;
// The fewest digits a card number has.
inline constexpr std::size_t kShortestCardNumber = 12;
inline constexpr std::size_t kLongestCardNumber = 19;

// Whether `c` may stand between the digit groups of one number.
bool IsNumberSeparator(char c);

// Every digit but the last four as "*": "************1111".
std::string MaskedCardNumber(std::string_view cardNumber);

// `text` with every occurrence of `cardNumber`, written whole or in groups,
// masked, also inside a longer run of digits. A `cardNumber` of four digits
// or fewer masks nothing.
std::string MaskCardNumberIn(std::string text, std::string_view cardNumber);

// `text` with every number that may be a card's masked, for a text whose
// card is not known: every run of digit groups (as above) that together
// hold 12 to 19 digits, also where it stands beside other groups (a year
// before it, an expiry and an amount after it), and every single run of 12
// digits or more. Shorter numbers stay: an amount ("30.00"), a date
// ("12/24/2026"), a telephone number, an approval code.
std::string MaskLongDigitRuns(std::string text);

}  // namespace meridane
