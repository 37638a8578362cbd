/*
 * Draws the two status rows on a console model and compares rows 24 and 25 with the expected text.
 * Caller() gives texts that a test may change, and Row() builds an expected row from pieces at
 * their screen columns. The cases cover a port call, a local call, a missing profile name and
 * overlong texts.
 */
#include "serial/status_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

StatusRowsText Caller() {
  StatusRowsText text;
  text.doorTitle = "the Coinvale Door";
  text.portName = "COM1";
  text.baudRate = "38400";
  text.userName = "JOHN SMITH";
  text.endTime = "10:30";
  text.profileName = "NEWUSER";
  text.securityLevel = 10;
  return text;
}

// `text` placed at `column` of an 80-column row of blanks.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces) {
  // Columns count from 1, so column 40 starts at offset 39. A later piece overwrites an earlier
  // one, and a piece must end by column 80, or the row grows.
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

TEST(StatusRowsTest, DrawsBothRowsBlackOnGreyAndKeepsThemOutOfTheWindow) {
  ConsoleModel console;
  console.MoveCursor(5, 1);
  console.Write("left over from before");
  DrawStatusRows(console, Caller(), true, {2026, 12, 22, 9, 5, 3, 0});

  EXPECT_EQ(console.RowText(24),
            Row({{5, "the Coinvale Door"}, {40, "COM1 at 38400 entered at 09:05:03"}}));
  EXPECT_EQ(console.RowText(25),
            Row({{5, "JOHN SMITH authorized until 10:30"}, {52, "Security: NEWUSER"}}));
  for (int row : {24, 25}) {
    for (int column = 1; column <= 78; ++column) {
      EXPECT_EQ(console.At(row, column).attribute, 0x70) << row << "," << column;
    }
  }
  EXPECT_EQ(console.RowText(5), std::string(80, ' '));
  // The window ends at row 23, which keeps later scrolling off the status rows.
  EXPECT_EQ(console.WindowFirst(), 1);
  EXPECT_EQ(console.WindowLast(), 23);
  EXPECT_EQ(console.Attribute(), 0x07);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(StatusRowsTest, ALocalCallShowsLocalModeAndTheTime) {
  ConsoleModel console;
  DrawStatusRows(console, Caller(), false, {2026, 12, 22, 23, 59, 59, 0});
  EXPECT_EQ(console.RowText(24),
            Row({{5, "the Coinvale Door"}, {40, "LOCAL MODE entered at 23:59:59"}}));
}

// A number takes a blank or a minus sign in front and a blank behind: 10 gives two blanks after
// the colon, -5 gives one.
TEST(StatusRowsTest, WithoutAProfileNameTheSecurityLevelIsPrintedAsANumber) {
  const struct {
    std::int32_t level;
    const char* shown;
  } cases[] = {{10, "Security:  10 "}, {0, "Security:  0 "}, {-5, "Security: -5 "}};
  for (const auto& c : cases) {
    StatusRowsText text = Caller();
    text.profileName = "";
    text.securityLevel = c.level;
    ConsoleModel console;
    DrawStatusRows(console, text, true, {});
    EXPECT_EQ(console.RowText(25).substr(51, 27), (c.shown + std::string(27, ' ')).substr(0, 27))
        << c.level;
  }
}

TEST(StatusRowsTest, LongTextsOverlapAndStopAtTheRightEdge) {
  StatusRowsText text = Caller();
  text.doorTitle = "A TITLE THAT IS FAR LONGER THAN THIRTY CHARACTERS";
  text.userName = "MAXIMILIAN ALEXANDER WORTHINGTON-SMYTHE";  // 39 characters
  text.profileName = "A PROFILE NAME OF THIRTY CHARS";
  ConsoleModel console;
  DrawStatusRows(console, text, true, {2026, 12, 22, 9, 5, 3, 0});

  // The title is cut to 30 characters, which leaves columns 35 to 39 blank.
  EXPECT_EQ(console.RowText(24).substr(4, 35), "A TITLE THAT IS FAR LONGER THA     ");
  // This line has 62 characters and would reach column 66, but the security text at column 52
  // covers what follows its first 47. That text needs 40 columns itself and stops after 29, at
  // column 80.
  const std::string nameLine = text.userName + " authorized until 10:30";
  EXPECT_EQ(console.RowText(25),
            Row({{5, nameLine.substr(0, 47)}, {52, "Security: A PROFILE NAME OF T"}}));
  EXPECT_EQ(console.RowText(1), std::string(80, ' '));  // nothing scrolled
  EXPECT_EQ(console.RowText(23), std::string(80, ' '));
}

}  // namespace
}  // namespace meridane
