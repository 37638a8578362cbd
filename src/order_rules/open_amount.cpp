#include "order_rules/open_amount.h"

#include <algorithm>

#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"

namespace meridane {

OpenAmount CheckOpenAmount(std::string_view typed, int minimumAmount, int maximumAmount) {
  std::string amount = KeepChars(CleanAnswer(typed), kAmountChars);
  if (amount.size() < 2) amount = "00";

  // A typo in the cents must not end the call: anything but dollars with up
  // to two decimals is asked for again.
  const std::size_t point = amount.find('.');
  if (point == std::string::npos) {
    amount += ".00";
  } else {
    const std::size_t decimals = amount.size() - point - 1;
    if (std::count(amount.begin(), amount.end(), '.') > 1 || decimals > 2) {
      return {OpenAmountStatus::NotAvailable, {}};
    }
    amount.append(2 - decimals, '0');
  }

  const double value = NumericValue(amount);
  if (value < minimumAmount) return {OpenAmountStatus::BelowMinimum, {}};
  if (value > maximumAmount) return {OpenAmountStatus::AboveMaximum, {}};
  return {OpenAmountStatus::Accepted, std::move(amount)};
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
