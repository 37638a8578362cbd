/*
 * Checks that the number at the start of a text is read, skipping blanks before it and ignoring
 * what follows, and how doubles become whole numbers.
 */
#include "hostdata/numeric_value.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

// An unfinished exponent is dropped, so "1e" gives 1, and a blank after the sign leaves no number.
TEST(NumericValueTest, ReadsTheNumberATextBeginsWith) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12/25", 12}, {"$5", 0},   {"", 0},       {"   42abc", 42}, {"-3.5", -3.5},
      {"+7", 7},     {".5", 0.5}, {"1e3", 1000}, {"1e", 1},        {"12.50x", 12.5},
      {"- 5", 0},    {"0007", 7}, {"3.", 3},     {"E5", 0},        {"\t9", 9},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(NumericValueTest, RoundsHalvesToEvenOrDown) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(13.5), 14);
  // Too large for 64 bits, so the result stops at the largest value.
  EXPECT_EQ(RoundHalfEven(1e300), INT64_MAX);
  EXPECT_EQ(RoundDown(7.9), 7);
  EXPECT_EQ(RoundDown(-0.5), -1);
  EXPECT_EQ(WholeValue("  2.5"), 2);
}

}  // namespace
}  // namespace meridane
