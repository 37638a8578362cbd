#include "order_rules/open_amount.h"

#include <algorithm>

#include "hostdata/text_helpers.h"

namespace meridane {

namespace {

// More dollar digits than any limit (an int) has: above every maximum.
constexpr std::size_t kMostLimitDigits = 10;

}  // namespace

OpenAmount CheckOpenAmount(std::string_view typed, int minimumAmount, int maximumAmount) {
  std::string amount = KeepChars(CleanAnswer(typed), kAmountChars);
  if (amount.size() < 2) amount = "00";

  // A typo in the cents must not end the call: anything but dollars with up
  // to two decimals is asked for again.
  const std::size_t point = amount.find('.');
  std::string dollars = amount.substr(0, point);
  std::string cents = point == std::string::npos ? "" : amount.substr(point + 1);
  if (cents.find('.') != std::string::npos || cents.size() > 2) {
    return {OpenAmountStatus::NotAvailable, {}};
  }
  cents.append(2 - cents.size(), '0');

  // Read as a number: what is shown, stored and sent is the amount itself,
  // never the zeros typed in front of it ("000150" is 150.00, ".5" is 0.50).
  dollars.erase(0, std::min(dollars.find_first_not_of('0'), dollars.size()));
  if (dollars.empty()) dollars = '0';

  // Compared in whole cents, exactly; a length no limit reaches is above any.
  if (dollars.size() > kMostLimitDigits) return {OpenAmountStatus::AboveMaximum, {}};
  const long long value = std::stoll(dollars) * 100 + std::stoll(cents);
  if (value < static_cast<long long>(minimumAmount) * 100) {
    return {OpenAmountStatus::BelowMinimum, {}};
  }
  if (value > static_cast<long long>(maximumAmount) * 100) {
    return {OpenAmountStatus::AboveMaximum, {}};
  }
  return {OpenAmountStatus::Accepted, dollars + '.' + cents};
}

std::string OpenAmountPrompt(int minimumAmount) {
  return " Please enter desired amount - minimum $" + std::to_string(minimumAmount) + ".00: ";
}

std::string MinimumAmountMessage(int minimumAmount) {
  return "There is a $" + std::to_string(minimumAmount) +
         ".00 minimum on credit card transactions.";
}

std::string MaximumAmountMessage(int maximumAmount) {
  return "There is a $" + std::to_string(maximumAmount) +
         ".00 maximum on credit card transactions.";
}

}  // namespace meridane
