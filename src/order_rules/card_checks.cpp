/*
 * Decides from the digits, the expiry and the current date whether a card can be taken, without
 * keeping any state. CheckCard drives the rest: IsCardExpired can end the check early, then
 * LuhnCheckDigit and CardTypeOf together settle validity, and IsCardAccepted is consulted only for
 * a valid card. The digit arithmetic subtracts '0' from characters, so callers must strip
 * everything but digits first.
 */
#include "order_rules/card_checks.h"

#include <initializer_list>
#include <utility>

namespace meridane {
namespace {

// The sum of the decimal digits of twice each digit.
constexpr int kDoubledDigit[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

// The number formed by the first `count` digits of `number` (fewer when it is
// shorter).
int Prefix(std::string_view number, std::size_t count) {
  int value = 0;
  // A number shorter than `count` gives a smaller value, not a padded one: "3528" yields 3528 for
  // six digits, which lies outside the six-digit ranges below.
  for (std::size_t i = 0; i < count && i < number.size(); ++i)
    value = value * 10 + (number[i] - '0');
  return value;
}

bool InRanges(int p6, std::initializer_list<std::pair<int, int>> ranges) {
  for (const auto& [low, high] : ranges) {
    // Both bounds belong to the range.
    if (p6 >= low && p6 <= high) return true;
  }
  return false;
}

}  // namespace

std::string_view CardTypeName(CardType type) {
  switch (type) {
    case CardType::None:
      return "";
    case CardType::AmexOptima:
      return "American Express/Optima";
    case CardType::Visa:
      return "Visa Card";
    case CardType::MasterCard:
      return "MasterCard";
    case CardType::Discover:
      return "Discover Card";
    case CardType::CarteBlanche:
      return "Carte Blanche Card";
    case CardType::DinersClub:
      return "Diner's Club Card";
    case CardType::Jcb:
      return "Choice (JCB) Card";
  }
  return "";
}

bool IsCardAccepted(const AcceptedCards& accepted, CardType type) {
  // None is refused before the array is read, so whatever entry 0 holds has no effect.
  return type != CardType::None && accepted[static_cast<std::size_t>(type)];
}

bool IsCardExpired(int month, int year, const LocalDateTime& today) {
  // The two digits are first put in the current century, then moved by 100 years if they fall
  // outside the window. With today in 1996, year 5 becomes 1905, which is below 1946, and so ends
  // as 2005.
  int fullYear = today.year - today.year % 100 + year;
  if (fullYear > today.year + 49) fullYear -= 100;
  if (fullYear < today.year - 50) fullYear += 100;
  return fullYear < today.year || (fullYear == today.year && month < today.month);
}

int LuhnCheckDigit(std::string_view number) {
  // For 4111111111111111 the even positions give 8 for the leading 4 and 2 for each of seven 1s,
  // 22 in all; the odd positions from 3 to 15 add 7. The sum 29 leaves 9, so the check digit is 1,
  // which matches the last digit.
  int sum = 0;
  // Position 1 is the last digit, the one being checked; from position 2 on,
  // even positions count doubled.
  for (std::size_t position = 2; position <= number.size(); ++position) {
    const int digit = number[number.size() - position] - '0';
    if (digit < 0 || digit > 9) continue;  // outside the contract; never index past the table
    sum += position % 2 == 0 ? kDoubledDigit[digit] : digit;
  }
  const int rest = sum % 10;
  // A sum that is already a multiple of ten needs 0; the plain subtraction would give 10, which no
  // single digit can equal.
  return rest > 0 ? 10 - rest : 0;
}

CardType CardTypeOf(std::string_view number) {
  const auto starts = [number](std::string_view prefix) { return number.starts_with(prefix); };
  // Within the prefixes 30, 31, 33, 35 and 62 the first six digits decide, and
  // within 2 the first four.
  const int p6 = Prefix(number, 6);
  const int p4 = Prefix(number, 4);
  if (starts("34") || starts("37")) return CardType::AmexOptima;
  if (starts("36")) return CardType::DinersClub;
  // Must stand before the "38" test, which would otherwise claim these numbers for Diner's Club.
  if (starts("389")) return CardType::CarteBlanche;
  if (starts("38")) return CardType::DinersClub;
  if (starts("30")) {
    // Prefix 30 falls back to Diner's Club outside the JCB ranges, whereas 31, 33 and 35 below
    // fall back to None.
    return InRanges(p6, {{308800, 309499}, {309600, 310299}}) ? CardType::Jcb
                                                              : CardType::DinersClub;
  }
  if (starts("31") || starts("33") || starts("35")) {
    return InRanges(p6, {{311200, 312099}, {315800, 315999}, {333700, 334999}, {352800, 358999}})
               ? CardType::Jcb
               : CardType::None;
  }
  if (starts("4")) return CardType::Visa;
  // Covers the prefixes 51 to 55; any other number starting with 5 reaches the final None.
  if (number.size() >= 2 && number[0] == '5' && number[1] >= '1' && number[1] <= '5') {
    return CardType::MasterCard;
  }
  // The MasterCard series issued since 2017.
  if (starts("2")) return InRanges(p4, {{2221, 2720}}) ? CardType::MasterCard : CardType::None;
  if (starts("6011") || starts("65")) return CardType::Discover;
  // Covers 644 to 649; 640 to 643 match nothing further down and end as None.
  if (number.size() >= 3 && number[0] == '6' && number[1] == '4' && number[2] >= '4') {
    return CardType::Discover;
  }
  if (starts("622") && InRanges(p6, {{622126, 622925}})) return CardType::Discover;
  if (starts("9")) return CardType::CarteBlanche;
  return CardType::None;
}

CardCheck CheckCard(std::string_view cardNumber, int expiryMonth, int expiryYear,
                    const AcceptedCards& accepted, const LocalDateTime& today) {
  CardCheck check;
  if (IsCardExpired(expiryMonth, expiryYear, today)) {
    check.cardExpired = true;
    check.result = CardCheckResult::Expired;
    return check;
  }
  // The braces list four characters, tens and units of month and then year, so month 12 and year 5
  // give "1205". Each % 10 keeps its value to a single digit.
  check.expiryText = std::string{
      static_cast<char>('0' + expiryMonth / 10 % 10), static_cast<char>('0' + expiryMonth % 10),
      static_cast<char>('0' + expiryYear / 10 % 10), static_cast<char>('0' + expiryYear % 10)};
  check.checkDigit = LuhnCheckDigit(cardNumber);
  // The empty test must come first, since back() on an empty string is undefined.
  check.cardValid = !cardNumber.empty() && cardNumber.back() - '0' == check.checkDigit;
  check.cardType = CardTypeOf(cardNumber);
  check.cardTypeName = CardTypeName(check.cardType);
  // A correct check digit alone is not enough. Clearing the flag here sends an unknown type to
  // Invalid, so NotAccepted always comes with a type name that a message can show.
  if (check.cardType == CardType::None) check.cardValid = false;
  if (!check.cardValid) {
    check.result = CardCheckResult::Invalid;
  } else {
    check.result = IsCardAccepted(accepted, check.cardType) ? CardCheckResult::Accepted
                                                            : CardCheckResult::NotAccepted;
  }
  return check;
}

}  // namespace meridane
