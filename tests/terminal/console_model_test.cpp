#include "terminal/console_model.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

// A screen with status rows at 24-25 and the text window 1-23, as during a
// call.
ConsoleModel CallScreen() {
  ConsoleModel screen;
  screen.SetColour(0, 7);
  screen.MoveCursor(24, 1);
  screen.Write("status one");
  screen.MoveCursor(25, 1);
  screen.Write("status two");
  screen.SetColour(7, 0);
  screen.SetWindow(1, 23);
  screen.MoveCursor(1, 1);
  return screen;
}

TEST(ConsoleModelTest, ScrollingStaysInsideTheWindow) {
  ConsoleModel screen = CallScreen();
  for (int i = 1; i <= 30; ++i) {
    screen.Write("line " + std::to_string(i));
    screen.NewLine();
  }
  EXPECT_EQ(screen.RowText(1).substr(0, 7), "line 9 ");
  EXPECT_EQ(screen.RowText(22).substr(0, 7), "line 30");
  EXPECT_EQ(screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.RowText(24).substr(0, 10), "status one");
  EXPECT_EQ(screen.RowText(25).substr(0, 10), "status two");
  EXPECT_EQ(screen.At(24, 1).attribute, 0x70);
}

// Scrolling moves the window's rows among themselves; rows outside it keep
// their text however often the window scrolled and however it changed.
TEST(ConsoleModelTest, RowsKeepTheirTextWhenTheWindowChangesAfterScrolling) {
  ConsoleModel screen;
  for (int i = 1; i <= 40; ++i) {
    screen.Write("row " + std::to_string(i));
    screen.NewLine();
  }
  screen.SetWindow(1, 23);
  screen.MoveCursor(23, 1);
  for (int i = 1; i <= 2; ++i) {
    screen.Write("new line " + std::to_string(i));
    screen.NewLine();
  }
  const struct {
    int row;
    std::string text;
  } inTheWindow[] = {
      {1, "row 19"},  {20, "row 38"}, {21, "new line 1"}, {22, "new line 2"}, {23, ""},
      {24, "row 40"}, {25, ""}};
  for (const auto& expected : inTheWindow) {
    SCOPED_TRACE(expected.row);
    EXPECT_EQ(screen.RowText(expected.row),
              expected.text + std::string(80 - expected.text.size(), ' '));
  }

  screen.SetWindow(1, 25);
  screen.MoveCursor(25, 1);
  screen.Write("last");
  screen.NewLine();
  const struct {
    int row;
    std::string text;
  } wholeScreen[] = {{1, "row 20"},  {21, "new line 2"}, {22, ""},
                     {23, "row 40"}, {24, "last"},       {25, ""}};
  for (const auto& expected : wholeScreen) {
    SCOPED_TRACE(expected.row);
    EXPECT_EQ(screen.RowText(expected.row),
              expected.text + std::string(80 - expected.text.size(), ' '));
  }
}

TEST(ConsoleModelTest, TheLastColumnWrapsOnlyWhenMoreIsWritten) {
  ConsoleModel screen = CallScreen();
  screen.MoveCursor(23, 1);
  screen.Write(std::string(80, 'a'));
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.RowText(22), std::string(80, ' '));  // nothing scrolled yet
  screen.Write("b");
  EXPECT_EQ(screen.RowText(22), std::string(80, 'a'));
  EXPECT_EQ(screen.RowText(23).substr(0, 2), "b ");
  EXPECT_EQ(screen.CursorColumn(), 2);

  // Writing up to the corner of a full-screen window scrolls nothing.
  ConsoleModel whole;
  whole.MoveCursor(25, 1);
  whole.Write(std::string(80, 'z'));
  EXPECT_EQ(whole.RowText(25), std::string(80, 'z'));
  EXPECT_EQ(whole.RowText(24), std::string(80, ' '));
}

TEST(ConsoleModelTest, ErasingAfterTheLastColumnBlanksThatColumn) {
  ConsoleModel screen;
  screen.Write(std::string(80, 'x'));
  screen.CursorLeft();
  screen.Write(" ");
  screen.CursorLeft();
  EXPECT_EQ(screen.RowText(1), std::string(79, 'x') + " ");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 80);
  screen.MoveCursor(2, 1);
  screen.CursorLeft();  // never past column 1
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ConsoleModelTest, ControlBytesOtherThanCrAndLfAreGlyphs) {
  ConsoleModel screen;
  screen.Write("ab\rX\x1b\b\t\x0c");
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "X\x1b\b\t\x0c ");
  screen.Write("\nY");  // down a row, same column
  EXPECT_EQ(screen.RowText(2).substr(0, 7), std::string(5, ' ') + "Y ");
}

TEST(ConsoleModelTest, ClearRowsUsesTheCurrentColourAndLeavesOtherRows) {
  ConsoleModel screen = CallScreen();
  screen.Write("keep out of it");
  screen.SetColour(7, 1);
  screen.ClearRows(1, 23);
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.At(1, 80).attribute, 0x17);
  EXPECT_EQ(screen.At(23, 1).attribute, 0x17);
  EXPECT_EQ(screen.RowText(24).substr(0, 10), "status one");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ConsoleModelTest, ToStringDropsTrailingBlanks) {
  ConsoleModel screen;
  screen.Write("one  ");
  screen.NewLine();
  screen.Write("two");
  EXPECT_EQ(screen.ToString(), "one\ntwo" + std::string(23, '\n'));
}

TEST(ConsoleModelTest, PlacesAndWindowsAreKeptOnTheScreen) {
  ConsoleModel screen;
  screen.MoveCursor(0, 99);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 80);
  screen.SetWindow(20, 30);
  EXPECT_EQ(screen.WindowFirst(), 20);
  EXPECT_EQ(screen.WindowLast(), 25);
  const auto before = screen.Generation();
  screen.Write("x");
  EXPECT_GT(screen.Generation(), before);
}

}  // namespace
}  // namespace meridane
