// The drop file's lines into CallerInfo.
#include "core/drop_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/drop_file_builder.h"

namespace meridane {
namespace {

using testing::DropFileText;

// Feeds drop files built from numbered lines to the parser and checks the caller fields it fills
// in. DropFileText takes pairs of a line number, counted from 1, and its text; Parse adds a fixed
// time and expects no problem. This time, ten o'clock, is the base of the end times wherever a
// test gives no other. Numbers that do not fit are checked on ParseDropFile directly, because
// there the problem is the expected result.
const LocalDateTime kTen{2026, 12, 22, 10, 0, 0, 0};

// A problem is recorded as a failure, but the caller is still returned: an ASSERT cannot be used
// in a function that returns a value.
CallerInfo Parse(const std::string& bytes, LocalDateTime now = kTen) {
  const DropFileResult result = ParseDropFile(bytes, now);
  EXPECT_TRUE(result.problem.Ok());
  return result.caller;
}

TEST(DropFileTest, ATypicalRemoteCall) {
  const CallerInfo c = Parse(DropFileText({{1, "COM2:"},
                                           {2, "3"},
                                           {3, "7"},
                                           {5, "19200"},
                                           {10, "JOHN SMITH"},
                                           {15, "10"},
                                           {19, "45"},
                                           {20, "GR"},
                                           {21, "23"},
                                           {25, "12/31/99"}}));
  EXPECT_EQ(c.portName, "COM2");
  EXPECT_EQ(c.lineMode, "REMOTE");
  EXPECT_EQ(c.baudRate, "9600");
  EXPECT_EQ(c.dataBits, 7);
  EXPECT_EQ(c.parityCode, 2);
  EXPECT_EQ(c.portSpeed, "19200");
  EXPECT_EQ(c.userName, "JOHN SMITH");
  EXPECT_EQ(c.firstName, "JOHN");
  EXPECT_EQ(c.securityLevel, 10);
  EXPECT_EQ(c.minutesLeft, 45);
  EXPECT_EQ(c.graphicsMode, "COLOR");
  EXPECT_TRUE(c.colorOn);
  EXPECT_EQ(c.pageLength, 23);
  EXPECT_EQ(c.expirationDate, "12/31/99");
  EXPECT_EQ(c.endTime, "10:45");
}

TEST(DropFileTest, LineOneDecidesTheLineMode) {
  // Only the exact text "COM0:" means a local call. Without the colon, or with a blank after it,
  // the call is remote, although the port name is COM0 in all three cases.
  struct Case {
    const char* line;
    const char* mode;
    const char* port;
  } cases[] = {
      {"COM0:", "LOCAL", "COM0"},   {"COM2:", "REMOTE", "COM2"}, {"COM0", "REMOTE", "COM0"},
      {"COM0: ", "REMOTE", "COM0"}, {"", "REMOTE", ""},
  };
  for (const Case& c : cases) {
    const CallerInfo info = Parse(DropFileText({{1, c.line}}));
    EXPECT_EQ(info.lineMode, c.mode) << c.line;
    EXPECT_EQ(info.portName, c.port) << c.line;
    // The separate check for a local call must agree with the full parse on each line.
    EXPECT_EQ(DropFileSaysLocal(DropFileText({{1, c.line}})), info.lineMode == "LOCAL") << c.line;
  }
  EXPECT_FALSE(DropFileSaysLocal(""));
}

TEST(DropFileTest, SpeedCodesParityAndColour) {
  // The codes are compared as text: "0" to "5" are translated, while anything else, even "00", is
  // passed on as it stands.
  const std::pair<const char*, const char*> speeds[] = {
      {"0", "2400"},  {"1", "300"},     {"2", "1200"}, {"3", "9600"}, {"4", "19200"},
      {"5", "38400"}, {"9600", "9600"}, {"6", "6"},    {"", ""},      {"00", "00"}};
  for (const auto& [line, rate] : speeds)
    EXPECT_EQ(Parse(DropFileText({{2, line}})).baudRate, rate);

  EXPECT_EQ(Parse(DropFileText({{3, "8"}})).parityCode, 0);
  EXPECT_EQ(Parse(DropFileText({{3, "7.4"}})).parityCode, 2);  // numbers are rounded

  // Case matters: "GR" turns colour on, "gr" does not.
  const std::pair<const char*, bool> modes[] = {{"GR", true},  {"RIP", true}, {"NGR", true},
                                                {"NG", false}, {"7E", false}, {"gr", false}};
  for (const auto& [line, colour] : modes) {
    EXPECT_EQ(Parse(DropFileText({{20, line}})).colorOn, colour) << line;
  }
  // A mode without colour keeps its own text, where GR becomes COLOR.
  EXPECT_EQ(Parse(DropFileText({{20, "NG"}})).graphicsMode, "NG");
}

TEST(DropFileTest, EndTimeWrapsPastMidnight) {
  // The sum wraps in both directions. 3000 minutes are two days and two hours, so 10:00 becomes
  // 12:00; 20 minutes before 00:10 is 23:50. An empty line counts as 0.
  struct Case {
    int hour;
    int minute;
    const char* left;
    const char* end;
  } cases[] = {
      {23, 50, "15", "00:05"}, {10, 0, "150", "12:30"}, {10, 0, "3000", "12:00"},
      {9, 0, "5", "09:05"},    {10, 0, "", "10:00"},    {0, 10, "-20", "23:50"},
  };
  for (const Case& c : cases) {
    // The 30 seconds are dropped, not rounded up to the next minute.
    const CallerInfo info =
        Parse(DropFileText({{19, c.left}}), LocalDateTime{2026, 1, 1, c.hour, c.minute, 30, 0});
    EXPECT_EQ(info.endTime, c.end) << c.hour << ":" << c.minute << " + " << c.left;
  }
}

TEST(DropFileTest, FirstNameIsTheNameUpToItsFirstBlank) {
  // A blank that ends the name does not split it, so "CHER " keeps its blank.
  const std::pair<const char*, const char*> names[] = {{"JOHN SMITH", "JOHN"},
                                                       {"MADONNA", "MADONNA"},
                                                       {"CHER ", "CHER "},
                                                       {"MARY ANN LEE", "MARY"},
                                                       {"", ""}};
  for (const auto& [name, first] : names) {
    EXPECT_EQ(Parse(DropFileText({{10, name}})).firstName, first) << name;
  }
}

TEST(DropFileTest, AShortFileLeavesTheRestEmpty) {
  const CallerInfo c = Parse(DropFileText({{19, "60"}, {20, "GR"}, {21, "23"}}, 19));
  EXPECT_EQ(c.minutesLeft, 60);
  EXPECT_FALSE(c.colorOn);
  EXPECT_EQ(c.pageLength, 0);
  EXPECT_EQ(c.expirationDate, "");

  // Even an empty file is no problem: the call counts as remote and ends at the current time.
  const CallerInfo empty = Parse("");
  EXPECT_EQ(empty.lineMode, "REMOTE");
  EXPECT_EQ(empty.endTime, "10:00");
}

TEST(DropFileTest, LinesAfterTheThirtySixthAndOtherLineEndsAreHandled) {
  // A file with LF line ends (edited on Linux) reads the same.
  EXPECT_EQ(Parse("COM0:\n2\n8\n").baudRate, "1200");
  // Four lines more than the parser needs; they must not disturb the ones before.
  std::string long_file = DropFileText({{10, "ANN"}}, 40);
  EXPECT_EQ(Parse(long_file).userName, "ANN");
}

TEST(DropFileTest, ANumberTooLargeForItsFieldGoesToTheErrorTrap) {
  for (auto [line, value] :
       {std::pair{3, "40000"}, {15, "3000000000"}, {19, "1E12"}, {21, "-3000000000"}}) {
    EXPECT_EQ(ParseDropFile(DropFileText({{line, value}}), kTen).problem.trapError, 6) << line;
  }
  EXPECT_TRUE(ParseDropFile(DropFileText({{15, "2147483647"}}), kTen).problem.Ok());
}

}  // namespace
}  // namespace meridane
