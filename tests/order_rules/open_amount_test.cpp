#include "order_rules/open_amount.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

TEST(OpenAmountTest, KeepsTheLimitsAndTheCents) {
  const struct {
    const char* typed;
    int minimum;
    int maximum;
    OpenAmountStatus status;
    const char* amountText;
  } cases[] = {
      {"9", 10, 500, OpenAmountStatus::BelowMinimum, ""},
      {"10", 10, 500, OpenAmountStatus::Accepted, "10.00"},
      {"500.00", 10, 500, OpenAmountStatus::Accepted, "500.00"},
      {"500.01", 10, 500, OpenAmountStatus::AboveMaximum, ""},
      {"$75", 10, 500, OpenAmountStatus::Accepted, "75.00"},
      {" 40 ", 10, 500, OpenAmountStatus::Accepted, "40.00"},
      {"$1,250.00", 10, 2000, OpenAmountStatus::Accepted, "1250.00"},
      // A single kept character counts as zero.
      {"5", 5, 500, OpenAmountStatus::BelowMinimum, ""},
      {"", 10, 500, OpenAmountStatus::BelowMinimum, ""},
      {"7", 0, 0, OpenAmountStatus::Accepted, "00.00"},
      {"12.5", 10, 500, OpenAmountStatus::Accepted, "12.50"},
      {"12.", 10, 500, OpenAmountStatus::Accepted, "12.00"},
      {"12.555", 10, 500, OpenAmountStatus::NotAvailable, ""},
      {"1.2.3", 0, 500, OpenAmountStatus::NotAvailable, ""},
      {"99999999999999999999", 10, 500, OpenAmountStatus::AboveMaximum, ""},
  };
  for (const auto& c : cases) {
    const OpenAmount amount = CheckOpenAmount(c.typed, c.minimum, c.maximum);
    EXPECT_EQ(amount.status, c.status) << c.typed;
    EXPECT_EQ(amount.amountText, c.amountText) << c.typed;
  }
}

TEST(OpenAmountTest, Messages) {
  EXPECT_EQ(OpenAmountPrompt(10), " Please enter desired amount - minimum $10.00: ");
  EXPECT_EQ(MinimumAmountMessage(10), "There is a $10.00 minimum on credit card transactions.");
  EXPECT_EQ(MaximumAmountMessage(500), "There is a $500.00 maximum on credit card transactions.");
}

}  // namespace
}  // namespace meridane
