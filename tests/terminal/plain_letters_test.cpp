/*
 * Checks PlainFormOf two ways: a table fixes the exact answer for chosen code points, and a sweep
 * checks only the shape of the answer over a whole range of accented letters.
 */
#include "terminal/plain_letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace meridane {
namespace {

TEST(PlainLettersTest, LatinLettersHaveTheirPlainFormsAndOtherScriptsNone) {
  const struct {
    char32_t code;
    // An empty string means the code point has no plain form; a letter such as ß or Æ expands to
    // two letters and keeps its case.
    const char* plain;
  } cases[] = {
      {U'é', "e"},
      {U'Å', "A"},
      {U'ñ', "n"},
      {U'ő', "o"},
      {U'Ő', "O"},
      {U'ł', "l"},
      {U'Ł', "L"},
      {U'š', "s"},
      {U'ž', "z"},
      {U'č', "c"},
      {U'ř', "r"},
      {U'ę', "e"},
      {U'ą', "a"},
      {U'ğ', "g"},
      {U'ı', "i"},
      {U'İ', "I"},
      {U'ș', "s"},
      {U'ț', "t"},
      {U'Ș', "S"},
      {U'ů', "u"},
      {U'ź', "z"},
      {U'Ÿ', "Y"},
      {U'ß', "ss"},
      {U'ẞ', "SS"},
      {U'æ', "ae"},
      {U'Æ', "AE"},
      {U'œ', "oe"},
      {U'Œ', "OE"},
      {U'ø', "o"},
      {U'Ø', "O"},
      {U'þ', "th"},
      {U'Þ', "TH"},
      {U'ð', "d"},
      {U'đ', "d"},
      {U'Ĳ', "IJ"},
      {U'ƒ', "f"},
      {U'a', "a"},
      {U'Z', "Z"},
      // No plain form: signs, digits, other scripts.
      {U'×', ""},
      {U'÷', ""},
      {U'µ', ""},
      {U'ª', ""},
      {U'7', ""},
      {U' ', ""},
      {U'λ', ""},
      {U'Ω', ""},
      {U'Ж', ""},
      {U'я', ""},
      {U'中', ""},
      {U'😀', ""},
      {U'€', ""},
      {0x110000, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainFormOf(c.code), c.plain) << static_cast<std::uint32_t>(c.code);
  }
}

TEST(PlainLettersTest, EveryLetterOfLatin1AndExtendedAIsPlainAsciiLetters) {
  // The range holds 192 code points; the two arithmetic signs inside it are skipped, which leaves
  // 190 letters.
  for (char32_t code = 0xC0; code <= 0x17F; ++code) {
    const std::string plain(PlainFormOf(code));
    if (code == U'×' || code == U'÷') continue;
    // The emptiness test is needed because all_of is true for an empty string.
    EXPECT_TRUE(
        !plain.empty() && plain.size() <= 2 &&
        std::all_of(plain.begin(), plain.end(),
                    [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        << static_cast<std::uint32_t>(code) << " " << plain;
  }
}

}  // namespace
}  // namespace meridane
