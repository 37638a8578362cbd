#include "order_rules/ascii_letters.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

TEST(AsciiLettersTest, AccentedLettersOfThePcSetHavePlainForms) {
  const struct {
    const char* text;
    const char* plain;
    bool withoutPlainForm;
  } cases[] = {
      {"Jos\x82 \x8Fngstr\x94m", "Jose Angstrom", false},
      {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F", "CueaaaaceeeiiiAA",
       false},
      {"\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A", "EaeAEooouuyOU", false},
      {"\xA0\xA1\xA2\xA3\xA4\xA5", "aiounN", false},
      {"Stra\xE1\x65", "Strasse", false},
      {"\x9F\xA6\xA7", "f\xA6\xA7", false},  // the florin is f; the ordinals are no letters
      // Not letters: the currency signs stay, for the name rule to drop.
      {"\x9B\x9C\x9D\x9E", "\x9B\x9C\x9D\x9E", false},
      {"Plain ASCII, O'Brien #4", "Plain ASCII, O'Brien #4", false},
      {"\xE3", "\xE3", true},           // pi
      {"Zo\xEB", "Zo\xEB", true},       // delta
      {"\xEA", "\xEA", true},           // omega
      {"\xCD\xB0", "\xCD\xB0", false},  // lines and shades are no letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainLetters(c.text), c.plain) << c.text;
    EXPECT_EQ(HasLetterWithoutPlainForm(c.text), c.withoutPlainForm) << c.text;
  }
}

}  // namespace
}  // namespace meridane
