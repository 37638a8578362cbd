// The card data of one order as the caller gives it, and the rules that clean
// each typed answer, so that the dialogue asking for them stays thin. Every
// answer is taken upper-cased with blanks at both ends removed, then reduced
// to the characters of its field: a stray character is dropped, never a reason
// to refuse.
#pragma once

#include <string>
#include <string_view>

#include "order_rules/card_checks.h"
#include "order_rules/order_item.h"

namespace meridane {

struct CardDetails {
  std::string choiceLine;     // "Choice # 2: One year subscription"
  std::string amountLine;     // "Amount charged: $30.00"
  std::string cardNumber;     // 12 to 19 digits
  std::string expiryAsTyped;  // "12/25", "1-25"
  int expiryMonth = 0;        // 1-12
  int expiryYear = 0;         // 0-99
  std::string cardholderName;
  // The address outlives a card: another card in the same call keeps it.
  std::string address1;
  std::string address2;
  std::string cityStateZip;
  std::string phone;
  // Filled from CheckCard.
  std::string expiryText;
  int checkDigit = 0;
  CardType cardType = CardType::None;
  std::string cardTypeName;
};

inline constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ./()-";
inline constexpr std::string_view kPhoneChars = "0123456789 ()-";
inline constexpr std::string_view kDigitChars = "0123456789";

// "Choice # 2: One year subscription" and "Amount charged: $30.00".
std::string ChoiceLine(const OrderChoice& choice);
std::string AmountLine(const OrderChoice& choice);

enum class AnswerStatus { Quit, WrongFormat, Ok };

// A card number has from 12 to 19 digits, the lengths cards are issued in.
inline constexpr std::size_t kMinimumCardDigits = 12;
inline constexpr std::size_t kMaximumCardDigits = 19;

// The card number answer: a line whose number is 0 (empty, not beginning with
// a number, zeros only) quits; otherwise its digits, which must be 12 to 19.
struct CardNumberAnswer {
  AnswerStatus status = AnswerStatus::Quit;
  std::string cardNumber;
};
CardNumberAnswer ReadCardNumber(std::string_view typed);

// The expiry answer: a line whose number is 0 quits; otherwise it must be
// M/YY or MM/YY ("/" or "-" between), 4 or 5 characters of digits and that one
// separator, with a month of 1-12 and a year of 0-99 ("1/025" is January 25).
struct ExpiryAnswer {
  AnswerStatus status = AnswerStatus::Quit;
  std::string asTyped;  // the cleaned answer, for the report
  int month = 0;
  int year = 0;
};
ExpiryAnswer ReadExpiry(std::string_view typed);

// A name or address answer reduced to kNameChars ("O'Brien, Apt #4" is
// "OBRIEN APT 4") after its accented letters are made plain ("José" is
// "JOSE"), and a telephone answer reduced to kPhoneChars.
std::string ReadNameAnswer(std::string_view typed);
std::string ReadPhoneAnswer(std::string_view typed);

// A cardholder name needs this many kept characters.
inline constexpr std::size_t kMinimumNameLength = 5;

// "Sorry, John, we do not accept Discover Card."
std::string NotAcceptedLine(std::string_view firstName, std::string_view cardTypeName);

}  // namespace meridane
