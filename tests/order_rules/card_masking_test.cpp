// Card numbers masked in every layout a person or a program writes them,
// and the numbers an entry needs left as they stand.
#include "order_rules/card_masking.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

constexpr std::string_view kCard = "4111111111111111";

TEST(CardMaskingTest, TheOrdersNumberIsMaskedInEveryLayout) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"4111111111111111", "************1111"},
      {"CARD 4111111111111111 OK", "CARD ************1111 OK"},
      {"CARD 4111 1111 1111 1111 OK", "CARD **** **** **** 1111 OK"},
      {"4111  1111  1111  1111", "****  ****  ****  1111"},
      {"4111-1111-1111-1111", "****-****-****-1111"},
      {"4111.1111.1111.1111", "****.****.****.1111"},
      {"4111\t1111\t1111\t1111", "****\t****\t****\t1111"},
      {"4111_1111_1111_1111", "****_****_****_1111"},
      {"4111/1111/1111/1111", "****/****/****/1111"},
      {"4111,1111,1111,1111", "****,****,****,1111"},
      {"4111 - 1111 / 1111._1111", "**** - **** / ****._1111"},
      {"4 1-1 1 1111 - 1111--1111", "* *-* * **** - ****--1111"},
      {"(4111)1111[1111]1111", "(****)****[****]1111"},
      {"twice 4111111111111111 and 4111 1111 1111 1111",
       "twice ************1111 and **** **** **** 1111"},
      // Inside a longer run, and twice overlapping: no whole number is left.
      {"44111111111111111", "4************1111"},
      {"41111111111111112", "************11112"},
      // Not this number: another card, a shorter run, separators too long,
      // a line end, a letter or a clock's ":" between the groups.
      {"other 5500000000000004, short 41111111", "other 5500000000000004, short 41111111"},
      {"4111    1111 1111 1111", "4111    1111 1111 1111"},
      {"4111\r\n1111 1111 1111", "4111\r\n1111 1111 1111"},
      {"4111 x 1111 1111 1111", "4111 x 1111 1111 1111"},
      {"4111:1111:1111:1111", "4111:1111:1111:1111"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskCardNumberIn(c.text, kCard), c.masked) << c.text;
  EXPECT_EQ(MaskCardNumberIn("1234 5678", ""), "1234 5678");
  EXPECT_EQ(MaskCardNumberIn("1234 5678", "1234"), "1234 5678");
}

// With the card not known, every number of twelve digits or more goes; the
// numbers an entry or a reply needs stay: amounts, dates, times, telephone
// numbers, references.
TEST(CardMaskingTest, AnUnknownCardsLongRunsAreMaskedInEveryLayout) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"Card 411111111117 declined", "Card ********1117 declined"},
      {"4111 1111 1111 1111", "**** **** **** 1111"},
      {"5500.0000.0000.0004", "****.****.****.0004"},
      {"3782-822463-10005", "****-******-*0005"},
      {"6011\t0000_0000/0004,", "****\t****_****/0004,"},
      {"4111111111111111111", "***************1111"},
      {"4111111111111111 9", "*************111 9"},
      {"5500000000000004,1229,10.00", "************0004,1229,10.00"},
      {"12/24/2026 4111 1111 1111 1111", "**/**/**** **** **** **** 1111"},
      {"12345678901234567890123", "*******************0123"},
      {"1234567890 1234567890", "1234567890 1234567890"},
      {"Amount 30.00 Ref 123456", "Amount 30.00 Ref 123456"},
      {"On 12/24/2026 at 10:00:00, $1,234.56", "On 12/24/2026 at 10:00:00, $1,234.56"},
      {"Tel (555) 123-4567 ext 89", "Tel (555) 123-4567 ext 89"},
      {"+1 555 123 4567", "+1 555 123 4567"},
      {"Ref 41111111111 ok", "Ref 41111111111 ok"},
      {"4111 1111 1111 1111", "**** **** **** 1111"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskLongDigitRuns(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace meridane
