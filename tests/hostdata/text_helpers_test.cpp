/*
 * Checks the small text changes and the cutting of DOS text into lines. ReplaceChar and ProperCase
 * change the string they are given, so each row is copied first, while UpperCase returns its
 * result.
 */
#include "hostdata/text_helpers.h"

#include <gtest/gtest.h>

#include "hostdata/dos_text_lines.h"

namespace meridane {
namespace {

// Further characters in either argument are ignored. An empty "from" changes nothing, and an empty
// "to" puts in a NUL, so that result is built with its length.
TEST(TextHelpersTest, ReplaceCharUsesTheFirstCharacters) {
  const struct {
    const char* text;
    const char* from;
    const char* to;
    std::string result;
  } cases[] = {
      {"A,B,C", ",", " ", "A B C"},
      {"A,B", ",;", " x", "A B"},
      {"A,B", "", " ", "A,B"},
      {"", ",", " ", ""},
      {"A,B", ",", "", std::string("A\0B", 3)},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceChar(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

// A hyphen or a digit starts no new word. The \x8e literals are split because B and C would be
// read as more hex digits.
TEST(TextHelpersTest, ProperCaseStartsWordsAfterBlanksAndApostrophes) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"JOHN O'BRIEN", "John O'Brien"},
      {"mcdonald", "Mcdonald"},
      {"  aNNa  bELL ", "  Anna  Bell "},
      {"JEAN-PAUL", "Jean-paul"},
      {"1ST ST", "1st St"},
      {"", ""},
      {"\x8e"
       "BC",
       "\x8e"
       "bc"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ProperCase(text);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(TextHelpersTest, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("c:\\bbs\\t\x84xt"), "C:\\BBS\\T\x84XT");
  EXPECT_TRUE(Contains("ABC", "BC"));
  EXPECT_FALSE(Contains("ABC", "CB"));
}

// CR LF is one line end, and an end after the last line adds no empty line.
TEST(DosTextLinesTest, SplitsAtEveryLineEndAndStopsAtControlZ) {
  using Lines = std::vector<std::string_view>;
  const struct {
    std::string_view bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
      {"a\r\n\x1a", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDosTextLines(c.bytes), c.lines) << c.bytes;
}

TEST(DosTextLinesTest, TakingLinesLeavesTheRestByteForByte) {
  const std::string_view bytes = "one\r\ntwo\nthree\r\nfour\x1a";
  std::size_t consumed = 0;
  EXPECT_EQ(TakeDosTextLines(bytes, 2, consumed), (std::vector<std::string_view>{"one", "two"}));
  // The count includes line ends: 5 bytes for "one" and 4 for "two".
  EXPECT_EQ(bytes.substr(consumed), "three\r\nfour\x1a");
  EXPECT_EQ(TakeDosTextLines(bytes, 9, consumed).size(), 4u);
  // Asking for too many lines stops at the Control-Z and leaves it unconsumed.
  EXPECT_EQ(bytes.substr(consumed), "\x1a");
}

}  // namespace
}  // namespace meridane
