/*
 * Turns what the caller typed into cleaned order fields and builds the short texts shown around
 * them. The card number and expiry readers return a status with their value, so the caller can
 * tell quitting from a wrong format, while the name and phone readers only filter and return what
 * is left. The readers clean the answer before any test, and no state is shared between calls.
 */
#include "order_rules/card_details.h"

#include <algorithm>

#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"
#include "order_rules/ascii_letters.h"
#include "order_rules/report_format.h"

namespace meridane {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string ChoiceLine(const OrderChoice& choice) {
  return std::string(kChoiceText) + WithLeadingBlank(choice.choiceNumber) + ": " +
         choice.description;
}

std::string AmountLine(const OrderChoice& choice) {
  return std::string(kAmountText) + choice.amountText;
}

CardNumberAnswer ReadCardNumber(std::string_view typed) {
  const std::string cleaned = CleanAnswer(typed);
  // The quit test comes before the length test, so a line whose number is 0 is never reported as a
  // wrong format.
  if (NumericValue(cleaned) == 0) return {AnswerStatus::Quit, {}};
  std::string digits = KeepChars(cleaned, kDigitChars);
  if (digits.size() < kMinimumCardDigits || digits.size() > kMaximumCardDigits) {
    return {AnswerStatus::WrongFormat, {}};
  }
  return {AnswerStatus::Ok, std::move(digits)};
}

ExpiryAnswer ReadExpiry(std::string_view typed) {
  ExpiryAnswer answer;
  answer.asTyped = CleanAnswer(typed);
  // This views the string inside `answer`, so asTyped must stay unchanged while `text` is in use.
  const std::string_view text = answer.asTyped;
  if (NumericValue(text) == 0) return answer;

  // Set ahead of the checks so that each early return below reports a wrong format; asTyped stays
  // filled in either case.
  answer.status = AnswerStatus::WrongFormat;
  // Only digits and one separator: anything else typed would reach the report
  // and the log as it stands.
  const std::size_t separators =
      std::count_if(text.begin(), text.end(), [](char c) { return c == '/' || c == '-'; });
  const bool onlyDateChars = std::all_of(text.begin(), text.end(),
                                         [](char c) { return IsDigit(c) || c == '/' || c == '-'; });
  if (text.size() < 4 || text.size() > 5 || separators != 1 || !onlyDateChars) return answer;
  const std::size_t separator = text.find_first_of("/-");
  // Needs a month before the separator and at least two characters after it: "1/25" passes, while
  // "12/5" leaves only one and is refused.
  if (separator == 0 || text.size() - separator - 1 < 2) return answer;
  const std::int64_t month = WholeValue(text.substr(0, separator));
  const std::int64_t year = WholeValue(text.substr(separator + 1));
  if (month < 1 || month > 12 || year < 0 || year > 99) return answer;

  answer.status = AnswerStatus::Ok;
  answer.month = static_cast<int>(month);
  answer.year = static_cast<int>(year);
  return answer;
}

std::string ReadNameAnswer(std::string_view typed) {
  // Accents are removed first because the final filter keeps only plain capitals; in another order
  // an accented letter would be dropped instead of replaced.
  return KeepChars(CleanAnswer(PlainLetters(typed)), kNameChars);
}

std::string ReadPhoneAnswer(std::string_view typed) {
  return KeepChars(CleanAnswer(typed), kPhoneChars);
}

std::string NotAcceptedLine(std::string_view firstName, std::string_view cardTypeName) {
  std::string line = "Sorry, ";
  line += firstName;
  line += ", we do not accept ";
  line += cardTypeName;
  line += ".";
  return line;
}

}  // namespace meridane
