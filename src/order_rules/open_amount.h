// The amount a caller types for an OPEN catalogue entry, and the limits
// MINIMUM= and MAXIMUM= (whole dollars, both inclusive) that it must keep.
#pragma once

#include <string>
#include <string_view>

namespace meridane {

// The characters an amount is reduced to.
inline constexpr std::string_view kAmountChars = "0123456789.";

enum class OpenAmountStatus {
  Accepted,
  BelowMinimum,
  AboveMaximum,
  // Not an amount of dollars and cents ("12.555", "1.2.3"): refused like an
  // unavailable choice.
  NotAvailable,
};

struct OpenAmount {
  OpenAmountStatus status = OpenAmountStatus::NotAvailable;
  std::string amountText;  // with a point and two decimals when accepted: "75.00"
};

// Checks the typed line: upper-cased and trimmed, reduced to kAmountChars
// ("$1,250.00" gives "1250.00"); fewer than two characters left count as "00",
// so a single typed digit is zero. Whole dollars gain ".00" and one decimal a
// second one ("12.5" is "12.50"); then it is read as a number, so zeros in
// front of the dollars are dropped ("0150" is "150.00", ".5" is "0.50").
OpenAmount CheckOpenAmount(std::string_view typed, int minimumAmount, int maximumAmount);

// " Please enter desired amount - minimum $10.00: "
std::string OpenAmountPrompt(int minimumAmount);
// "There is a $10.00 minimum on credit card transactions."
std::string MinimumAmountMessage(int minimumAmount);
// "There is a $500.00 maximum on credit card transactions."
std::string MaximumAmountMessage(int maximumAmount);

}  // namespace meridane
