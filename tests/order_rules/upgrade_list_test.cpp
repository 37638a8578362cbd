#include "order_rules/upgrade_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace meridane {
namespace {

TEST(UpgradeListTest, LinesAreUpperCasedAndTrimmedAndKeepTheirPlaces) {
  const UpgradeList list =
      ParseUpgradeList("  john smith abcd1234  \r\n\r\nMary Jones,XYZW\n   \rLAST LINE");
  EXPECT_EQ(list.lines, (std::vector<std::string>{"JOHN SMITH ABCD1234", "", "MARY JONES,XYZW", "",
                                                  "LAST LINE"}));
  // A ^Z left by a DOS editor ends the list.
  EXPECT_EQ(ParseUpgradeList("A B CODE1\r\n\x1a garbage\r\n").lines,
            (std::vector<std::string>{"A B CODE1"}));
  EXPECT_TRUE(ParseUpgradeList("").lines.empty());
}

TEST(UpgradeListTest, RewrittenListDropsTheStruckLineAndEmptyLines) {
  const UpgradeList list = ParseUpgradeList(" one 1111\r\n\r\n two 2222 \nthree 3333\n\n");
  EXPECT_EQ(UpgradeListBytes(list, 2), "ONE 1111\r\nTHREE 3333\r\n");
  EXPECT_EQ(UpgradeListBytes(list, list.lines.size()), "ONE 1111\r\nTWO 2222\r\nTHREE 3333\r\n");
  EXPECT_EQ(UpgradeListBytes(ParseUpgradeList("only 1234\r\n"), 0), "");
}

TEST(UpgradeListTest, CodeRules) {
  const struct {
    const char* code;
    bool wellFormed;
  } cases[] = {
      {"", false},     {"ABC", false}, {"ABCD", true},     {"AB/CD", false},
      {"////", false}, {"TH A", true}, {"ABCD1234", true}, {"A B ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWellFormedCode(c.code), c.wellFormed) << c.code;

  EXPECT_TRUE(IsCodeInsideName("SMITH", "JOHN SMITH"));
  EXPECT_TRUE(IsCodeInsideName("N SM", "JOHN SMITH"));
  EXPECT_FALSE(IsCodeInsideName("SMITHS", "JOHN SMITH"));
  EXPECT_FALSE(IsCodeInsideName("ABCD", ""));
}

TEST(UpgradeListTest, ALineIsANameAndItsLastWordTheCode) {
  const struct {
    const char* line;
    const char* name;
    const char* code;
  } cases[] = {
      {"JOHN SMITH MAPLE7", "JOHN SMITH", "MAPLE7"},
      {"JOHN SMITH   MAPLE7", "JOHN SMITH", "MAPLE7"},
      {"JOHN SMITH,MAPLE7", "JOHN SMITH", "MAPLE7"},
      {"JOHN SMITH , MAPLE7 ,", "JOHN SMITH", "MAPLE7"},
      {"JOHN  SMITH MAPLE7", "JOHN  SMITH", "MAPLE7"},  // inner blanks as written
      {"SMITH, JOHN MAPLE7", "SMITH, JOHN", "MAPLE7"},
      {"JOHN SMITH OLD1 MAPLE7", "JOHN SMITH OLD1", "MAPLE7"},
      {"JOHN MAPLE7", "JOHN", "MAPLE7"},
      {"JOHN SMITH-MAPLE7", "JOHN", "SMITH-MAPLE7"},
      {",JOHN,MAPLE7", "JOHN", "MAPLE7"},
      // One word is neither a name nor a code.
      {"MAPLE7", "", ""},
      {" , MAPLE7 , ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const ListLineParts parts = SplitListLine(c.line);
    EXPECT_EQ(parts.name, c.name) << c.line;
    EXPECT_EQ(parts.code, c.code) << c.line;
  }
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
      {"JOHN SMITH , ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 0},
      {"MARY JONES QQQQ\r\nJOHN SMITH ABCD1234", "JOHN SMITH", "ABCD1234", Granted, 1},
      // Only the line's last word is the code, never a piece of it nor a word of the name.
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "TH A", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "ABCD", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "D1234", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "SMITH ABCD1234", CodeIncorrect, 0},
      {"JOHN SMITH ABCD1234", "JOHN SMITH", "", CodeIncorrect, 0},
      // A line with more words than name and code: all but the last are its name.
      {"JOHN SMITH , OLD1, ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH OLD1 ABCD1234", "JOHN SMITH OLD1", "ABCD1234", Granted, 0},
      // A caller whose name is only the beginning of a line's name has no line there:
      // JOHN takes JOHN SMITH's line neither with its code nor with the surname.
      {"JOHN SMITH MAPLE7", "JOHN", "MAPLE7", NameNotFound, 0},
      {"JOHN SMITH MAPLE7", "JOHN", "SMITH", NameNotFound, 0},
      {"MARY JONES RIVER22", "MARY", "JONES", NameNotFound, 0},
      {"MARY JONES RIVER22", "MARY", "RIVER22", NameNotFound, 0},
      {"JOHNNY WALKER WXYZ9876", "JOHN", "WXYZ9876", NameNotFound, 0},
      {"JOHN SMITHSON ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH2 ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH\x82 ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH-ABCD1234 KEY1", "JOHN SMITH", "KEY1", NameNotFound, 0},
      // The caller's own line after a longer name's is found, and only its code counts.
      {"JOHN SMITH MAPLE7\r\nJOHN OAK44", "JOHN", "OAK44", Granted, 1},
      {"JOHN SMITH MAPLE7\r\nJOHN OAK44", "JOHN", "MAPLE7", CodeIncorrect, 1},
      {"JOHN SMITH MAPLE7\r\nJOHN OAK44", "JOHN SMITH", "OAK44", CodeIncorrect, 0},
      {"JOHNNY WALKER WXYZ9876\r\nJOHN KEYS", "JOHN", "KEYS", Granted, 1},
      // A line of the caller's name alone is no line of theirs: its last word is a code.
      {"JOHN SMITH", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN SMITH", "JOHN", "SMITH", Granted, 0},
      // The name as the record writes it, inner blanks and all.
      {"JOHN  SMITH ABCD1234", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
      {"JOHN  SMITH ABCD1234", "JOHN  SMITH", "ABCD1234", Granted, 0},
      // Only the first of the caller's lines counts.
      {"JOHN SMITH FIRST1\r\nJOHN SMITH SECOND2", "JOHN SMITH", "SECOND2", CodeIncorrect, 0},
      {"JOHN SMITH FIRST1\r\nJOHN SMITH SECOND2", "JOHN SMITH", "FIRST1", Granted, 0},
      // Blanks around the record's name do not count; a nameless caller has no line.
      {"JOHN SMITH ABCD1234", "JOHN SMITH  ", "ABCD1234", Granted, 0},
      {"\r\n ABCD1234\r\n,ABCD1234\r\n , ABCD1234", "", "ABCD1234", NameNotFound, 0},
      {"", "JOHN SMITH", "ABCD1234", NameNotFound, 0},
  };
  for (const auto& c : cases) {
    const ListDecision decision = DecideFromList(ParseUpgradeList(c.list), c.name, c.code);
    EXPECT_EQ(decision.outcome, c.outcome) << c.list << " / " << c.name << " / " << c.code;
    if (c.outcome != NameNotFound) {
      EXPECT_EQ(decision.callerLine, c.line) << c.list;
    }
  }
}

// Which refusal a caller is told depends on the caller's own line alone:
// other callers' lines, however like the caller's name, change nothing.
TEST(UpgradeListTest, TheRefusalSaysNothingOfOtherCallersLines) {
  const std::string others[] = {
      "",
      "JOHN SMITH MAPLE7\r\n",
      "JOHNNY WALKER WXYZ9876\r\nJOHN SMITH MAPLE7\r\nJOHN, Q OAK44\r\nJOHN\r\n",
  };
  for (const char* own : {"", "JOHN ABCD1234\r\n"}) {
    for (const char* typed : {"MAPLE7", "SMITH", "WXYZ9876", "OAK44", "QQQQ"}) {
      std::set<std::string_view> wordings;
      for (const std::string& other : others) {
        for (const std::string& list : {other + own, own + other}) {
          wordings.insert(
              RefusalWording(DecideFromList(ParseUpgradeList(list), "JOHN", typed).outcome));
        }
      }
      EXPECT_EQ(wordings.size(), 1u) << "own line '" << own << "', typed " << typed;
      EXPECT_EQ(*wordings.begin(), *own ? kCodeIncorrectWording : kNameNotFoundWording) << typed;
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
      {"JOHN SMITH", "ABCD1234"},  {"O'BRIEN-SMITH", "K7QW"},   {"JOHN", "WXYZ9876"},
      {"JOHN  SMITH", "ABCD1234"}, {"SMITH, JOHN", "ABCD1234"},
  };
  for (const auto& c : cases) {
    const std::string line = CallerLine(c.name, c.code);
    EXPECT_EQ(line, std::string(c.name) + " " + c.code);
    // After lines of longer names that begin with the caller's.
    UpgradeList list =
        ParseUpgradeList(std::string(c.name) + "NY WALKER QQQQ\r\n" + c.name + " JONES RRRR\r\n");
    list.lines.push_back(line);
    const UpgradeList read = ParseUpgradeList(UpgradeListBytes(list, list.lines.size()));
    const ListDecision decision = DecideFromList(read, c.name, c.code);
    EXPECT_EQ(decision.outcome, ListOutcome::Granted) << line;
    EXPECT_EQ(decision.callerLine, 2u) << line;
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

  const UpgradeList after = ParseUpgradeList(UpgradeListBytes(list, decision.callerLine));
  ASSERT_EQ(after.lines.size(), 149u);
  EXPECT_EQ(after.lines.front(), "CALLER 1 CODE1");
  EXPECT_EQ(after.lines[118], "CALLER 119 CODE119");
  EXPECT_EQ(after.lines[119], "CALLER 121 CODE121");
  EXPECT_EQ(after.lines.back(), "CALLER 150 CODE150");
}

}  // namespace
}  // namespace meridane
