/*
 * Checks how an amount typed by the customer is read, held against a minimum and a maximum, and
 * written back as plain dollars and cents without sign or commas. The text is empty unless the
 * status is Accepted. The prompt and the two limit messages are checked at the end.
 */
#include "order_rules/open_amount.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

TEST(OpenAmountTest, KeepsTheLimitsAndTheCents) {
  // Too large even for a double, which ends near 1.8e308. It must outlive the table, which keeps
  // just a pointer to its characters.
  const std::string nines(400, '9');
  const struct {
    const char* typed;
    // Limits are whole dollars and both are themselves allowed: 10 and 500.00 pass, 500.01 does
    // not.
    int minimum;
    // With the largest 32-bit int as the limit, one cent above must still be noticed;
    // 2147483647.01 is 214748364701 cents, far more than 32 bits hold.
    int maximum;
    // NotAvailable is for text that is no amount, such as three decimals or two points; one
    // decimal or a bare point is completed with zeros.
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
      {"7", 0, 0, OpenAmountStatus::Accepted, "0.00"},
      {"12.5", 10, 500, OpenAmountStatus::Accepted, "12.50"},
      {"12.", 10, 500, OpenAmountStatus::Accepted, "12.00"},
      {"12.555", 10, 500, OpenAmountStatus::NotAvailable, ""},
      {"1.2.3", 0, 500, OpenAmountStatus::NotAvailable, ""},
      {"99999999999999999999", 10, 500, OpenAmountStatus::AboveMaximum, ""},
      // Read as a number: zeros in front of the dollars are never kept.
      {"0150", 10, 500, OpenAmountStatus::Accepted, "150.00"},
      {"$000,150.5", 10, 500, OpenAmountStatus::Accepted, "150.50"},
      {".5", 0, 500, OpenAmountStatus::Accepted, "0.50"},
      {"00.05", 0, 500, OpenAmountStatus::Accepted, "0.05"},
      {"0009", 10, 500, OpenAmountStatus::BelowMinimum, ""},
      // Long amounts: however many zeros lead, the value is what counts
      // against the limits, exactly and to the cent.
      {"00000000000000000000000000000000000000000150", 10, 500, OpenAmountStatus::Accepted,
       "150.00"},
      {"000000000000000000000000000000000000000000500.01", 10, 500, OpenAmountStatus::AboveMaximum,
       ""},
      {"2147483647.00", 10, 2147483647, OpenAmountStatus::Accepted, "2147483647.00"},
      {"2147483647.01", 10, 2147483647, OpenAmountStatus::AboveMaximum, ""},
      {"00000000002147483647", 10, 2147483647, OpenAmountStatus::Accepted, "2147483647.00"},
      {"10000000000", 10, 2147483647, OpenAmountStatus::AboveMaximum, ""},
      {nines.c_str(), 10, 2147483647, OpenAmountStatus::AboveMaximum, ""},
  };
  for (const auto& c : cases) {
    // The rule for a single character explains why "7" is accepted as 0.00 under limits of zero,
    // while ".5", with two characters, keeps its value.
    const OpenAmount amount = CheckOpenAmount(c.typed, c.minimum, c.maximum);
    EXPECT_EQ(amount.status, c.status) << c.typed;
    EXPECT_EQ(amount.amountText, c.amountText) << c.typed;
  }
}

TEST(OpenAmountTest, Messages) {
  // The limits come in as whole dollars and the text adds the cents. The prompt ends in a blank,
  // so the answer does not touch the colon.
  EXPECT_EQ(OpenAmountPrompt(10), " Please enter desired amount - minimum $10.00: ");
  EXPECT_EQ(MinimumAmountMessage(10), "There is a $10.00 minimum on credit card transactions.");
  EXPECT_EQ(MaximumAmountMessage(500), "There is a $500.00 maximum on credit card transactions.");
}

}  // namespace
}  // namespace meridane
