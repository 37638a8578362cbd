/*
 * Tests the upgrade list in memory, without files. ParseUpgradeList turns bytes into lines,
 * DecideFromList finds the caller's line and judges the code, and UpgradeListBytes writes the
 * lines back without the one at a given index. That index ties the steps together: empty lines
 * keep their places when parsed, so the line number from the decision can be passed straight to
 * the writer, which then drops them.
 */
#include "upgrade/upgrade_list.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

TEST(UpgradeListTest, LinesAreUpperCasedAndTrimmedAndKeepTheirPlaces) {
  // CR LF, a lone LF and a lone CR each end a line, and the last line needs no ending. The line of
  // three blanks becomes empty but still counts, which makes five.
  const UpgradeList list =
      ParseUpgradeList("  john smith abcd1234  \r\n\r\nMary Jones,XYZW\n   \rLAST LINE");
  EXPECT_EQ(list.lines, (std::vector<std::string>{"JOHN SMITH ABCD1234", "", "MARY JONES,XYZW", "",
                                                  "LAST LINE"}));
  // A ^Z left by a DOS editor ends the list.
  EXPECT_EQ(ParseUpgradeList("A B CODE1\r\n\x1a garbage\r\n").lines,
            (std::vector<std::string>{"A B CODE1"}));
  // Empty input gives no lines at all, not one empty line.
  EXPECT_TRUE(ParseUpgradeList("").lines.empty());
}

TEST(UpgradeListTest, RewrittenListDropsTheStruckLineAndEmptyLines) {
  const UpgradeList list = ParseUpgradeList(" one 1111\r\n\r\n two 2222 \nthree 3333\n\n");
  EXPECT_EQ(UpgradeListBytes(list, 2), "ONE 1111\r\nTHREE 3333\r\n");
  // An index one past the last line strikes nothing, which is how a list is written back whole.
  EXPECT_EQ(UpgradeListBytes(list, list.lines.size()), "ONE 1111\r\nTWO 2222\r\nTHREE 3333\r\n");
  EXPECT_EQ(UpgradeListBytes(ParseUpgradeList("only 1234\r\n"), 0), "");
}

TEST(UpgradeListTest, CodeRules) {
  // A code needs four characters, blanks included, and no slash: "TH A" passes, "ABC" is too short
  // and "////" fails in spite of its length.
  const struct {
    const char* code;
    bool wellFormed;
  } cases[] = {
      {"", false},     {"ABC", false}, {"ABCD", true},     {"AB/CD", false},
      {"////", false}, {"TH A", true}, {"ABCD1234", true}, {"A B ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWellFormedCode(c.code), c.wellFormed) << c.code;

  // A plain substring search that may cross the blank between two words, as "N SM" does. SMITHS
  // has one letter too many, and nothing lies inside an empty name.
  EXPECT_TRUE(IsCodeInsideName("SMITH", "JOHN SMITH"));
  EXPECT_TRUE(IsCodeInsideName("N SM", "JOHN SMITH"));
  EXPECT_FALSE(IsCodeInsideName("SMITHS", "JOHN SMITH"));
  EXPECT_FALSE(IsCodeInsideName("ABCD", ""));
}

TEST(UpgradeListTest, TheCallersLineAndCode) {
  using enum ListOutcome;
  const struct {
    const char* list;
    const char* name;  // upper-cased, as the record gives it
    const char* code;
    ListOutcome outcome;
    std::size_t line;  // checked unless NameNotFound
  } cases[] = {
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 0},
      {"  john smith   abcd1234  ", "JOHN SMITH", "ABCD1234", Granted, 0},
      {"JOHN SMITH,ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 0},
      {"JOHN SMITH , OLD1, ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 0},
      {"MARY JONES QQQQ\r\nJOHN SMITH ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 1},
      // Only a whole word after the name is the code.
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "TH A", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "ABCD", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "D1234", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "SMITH ABCD1234", CodeIncorrect, 0},
      {"JOHN SMITH", "JOHN SMITH", "ABCD1234", CodeIncorrect, 0},
      // The name must end where the line's name ends.
      {"JOHNNY WALKER WXYZ9876", "JOHN", "WXYZ9876", NameNotFound, 0},
      {"JOHNNY WALKER WXYZ9876\r\nJOHN KEYS", "JOHN", "KEYS", Granted, 1},
      {"JOHN SMITHSON ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH2 ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH\x82 ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH-ABCD1234 KEY1", "JOHN SMITH", "KEY1", Granted, 0},
      // Only the first of the caller's lines counts.
      {"JOHN SMITH FIRST1\r\nJOHN SMITH SECOND2", "JOHN SMITH", "SECOND2", CodeIncorrect, 0},
      {"JOHN SMITH FIRST1\r\nJOHN SMITH SECOND2", "JOHN SMITH", "FIRST1", Granted, 0},
      // Blanks around the record's name do not count; a nameless caller has no line.
      {"JOHN SMITH ABCD1234", "JOHN SMITH  ", "ABCD1234", Granted, 0},
      {"\r\n ABCD1234\r\n,ABCD1234", "", "ABCD1234", NameNotFound, 0},
      {"", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
  };
  for (const auto& c : cases) {
    const ListDecision decision = DecideFromList(ParseUpgradeList(c.list), c.name, c.code);
    EXPECT_EQ(decision.outcome, c.outcome) << c.list << " / " << c.name << " / " << c.code;
    // The line is reported for a wrong code as well, so it is checked for both outcomes that have
    // one.
    if (c.outcome != NameNotFound) {
      EXPECT_EQ(decision.callerLine, c.line) << c.list;
    }
  }
}

// The line the sysop's tool writes is the one the door grants from, read
// back from the file it is written into.
TEST(UpgradeListTest, ACallersLineWrittenReadsBackAsTheirCode) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"JOHN SMITH", "ABCD1234"},
      {"O'BRIEN-SMITH", "K7QW"},
      {"JOHN", "WXYZ9876"},
  };
  for (const auto& c : cases) {
    const std::string line = CallerLine(c.name, c.code);
    EXPECT_EQ(line, std::string(c.name) + " " + c.code);
    // After a line of a longer name that begins with the caller's.
    UpgradeList list = ParseUpgradeList(std::string(c.name) + "NY WALKER QQQQ\r\n");
    // Added behind the longer name's line, so the caller's line has index 1. For JOHN the line
    // before it is JOHNNY WALKER QQQQ, which the search must pass over.
    list.lines.push_back(line);
    const UpgradeList read = ParseUpgradeList(UpgradeListBytes(list, list.lines.size()));
    const ListDecision decision = DecideFromList(read, c.name, c.code);
    EXPECT_EQ(decision.outcome, ListOutcome::Granted) << line;
    EXPECT_EQ(decision.callerLine, 1u) << line;
  }
}

TEST(UpgradeListTest, TheWholeListIsSearchedAndWrittenBack) {
  std::string bytes;
  for (int i = 1; i <= 150; ++i) {
    bytes += i == 120 ? "john smith abcd1234\r\n"
                      : "caller " + std::to_string(i) + " code" + std::to_string(i) + "\r\n";
  }
  const UpgradeList list = ParseUpgradeList(bytes);
  const ListDecision decision = DecideFromList(list, "JOHN SMITH", "ABCD1234");
  ASSERT_EQ(decision.outcome, ListOutcome::Granted);
  EXPECT_EQ(decision.callerLine, 119u);

  // After the strike the later lines move up by one: index 118 still holds CALLER 119, and index
  // 119 now holds CALLER 121.
  const UpgradeList after = ParseUpgradeList(UpgradeListBytes(list, decision.callerLine));
  ASSERT_EQ(after.lines.size(), 149u);
  EXPECT_EQ(after.lines.front(), "CALLER 1 CODE1");
  EXPECT_EQ(after.lines[118], "CALLER 119 CODE119");
  EXPECT_EQ(after.lines[119], "CALLER 121 CODE121");
  EXPECT_EQ(after.lines.back(), "CALLER 150 CODE150");
}

}  // namespace
}  // namespace meridane
