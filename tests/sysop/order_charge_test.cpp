// A charge's masking of the card number, on literals.
#include "sysop/order_charge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace meridane {
namespace {

TEST(OrderChargeTest, MaskCardDigitsInAnySpacing) {
  const std::string number = "4111111111111111";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4111111111111111", "************1111"},
      {"CARD 4111 1111 1111 1111 OK", "CARD **** **** **** 1111 OK"},
      {"4111-1111-1111-1111", "****-****-****-1111"},
      {"41111111111111112", "41111111111111112"},  // another, longer number
      {"4111 1111", "4111 1111"},
      {"no digits", "no digits"},
  };
  for (const auto& [line, masked] : cases) EXPECT_EQ(MaskCardDigits(line, number), masked) << line;
}

}  // namespace
}  // namespace meridane
