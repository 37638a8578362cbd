/*
 * Drives ConsoleModel, an 80 by 25 character screen with a scrolling window, and compares rows,
 * cell colours and the cursor with what each series of calls must leave behind. The first tests
 * use short fixed scripts, several of them starting from the screen that CallScreen sets up. The
 * last test holds its scripts as lists of Step values, which Lines, StatusRows and Join build and
 * Apply plays. It plays each list on two models, one taking lines through WriteLine and the other
 * through Write and NewLine, and requires the two to match cell by cell.
 */
#include "terminal/console_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include <string>
#include <vector>

namespace meridane {
namespace {

// A screen with status rows at 24-25 and the text window 1-23, as during a
// call.
ConsoleModel CallScreen() {
  ConsoleModel screen;
  // Foreground first, then background: black on light grey for the status rows, stored as
  // attribute 0x70 (background 7 in the high four bits, foreground 0 in the low).
  screen.SetColour(0, 7);
  screen.MoveCursor(24, 1);
  screen.Write("status one");
  screen.MoveCursor(25, 1);
  screen.Write("status two");
  screen.SetColour(7, 0);
  // The window is narrowed only after rows 24 and 25 are written, and the cursor then goes to row
  // 1, so a test's text starts at the top of the window.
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
  // On the whole screen 24 lines fit before the first scroll, so the 40 lines scroll it 16 times
  // and leave row 17 to row 40 on rows 1 to 24, with row 25 blank.
  for (int i = 1; i <= 40; ++i) {
    screen.Write("row " + std::to_string(i));
    screen.NewLine();
  }
  screen.SetWindow(1, 23);
  // Row 23 holds "row 39" here, and the first new line overwrites it. The two scrolls that follow
  // move rows 1 to 23 only, so "row 40" stays on row 24.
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

  // With the window back to all 25 rows, one more scroll moves everything up, including the two
  // rows that stood still before: "row 40" goes from row 24 to 23, and the blank row 23 becomes
  // row 22.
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
  // The 80th character leaves the cursor resting on column 80 with the wrap still owed. Wrapping
  // at once would scroll the window, because row 23 is its last row.
  screen.Write(std::string(80, 'a'));
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.RowText(22), std::string(80, ' '));  // nothing scrolled yet
  // This character makes the owed wrap happen: the window scrolls, the full row moves to row 22,
  // and the b lands in column 1 of the new row.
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
  // With a wrap owed, the step left only cancels it and the cursor stays on column 80. A move to
  // column 79 would make the blank erase the wrong character. The blank fills column 80 and owes a
  // wrap again, which the second step left cancels in the same way.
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
  // CR returns to column 1, so X replaces the a and the Esc glyph replaces the b. Backspace, tab
  // and form feed then take one cell each, which leaves the cursor in column 6.
  screen.Write("ab\rX\x1b\b\t\x0c");
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "X\x1b\b\t\x0c ");
  screen.Write("\nY");  // down a row, same column
  EXPECT_EQ(screen.RowText(2).substr(0, 7), std::string(5, ' ') + "Y ");
}

TEST(ConsoleModelTest, ClearRowsUsesTheCurrentColourAndLeavesOtherRows) {
  ConsoleModel screen = CallScreen();
  screen.Write("keep out of it");
  screen.SetColour(7, 1);
  // The text above left the cursor in column 15, so finding it in column 1 afterwards shows that
  // clearing also moves it.
  screen.ClearRows(1, 23);
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  // Background 1 and foreground 7 make 0x17. Both ends of the cleared area are looked at: the last
  // column of row 1 and the first column of row 23.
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
  // The 25 rows are joined by 24 line feeds, one after "one" and 23 after "two", with none after
  // the last row.
  EXPECT_EQ(screen.ToString(), "one\ntwo" + std::string(23, '\n'));
}

TEST(ConsoleModelTest, PlacesAndWindowsAreKeptOnTheScreen) {
  ConsoleModel screen;
  // Row 0 is raised to 1 and column 99 lowered to 80. The window's last row is limited in the same
  // way, from 30 to 25.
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

// WriteLine only notes a line written at the window's last row and draws the
// rows when they are next read, skipping the lines that scrolled out unseen.
// Each script runs on two models, one through WriteLine and one through
// Write and NewLine, and every cell, the cursor and the colour must agree.
struct Step {
  // The kind decides how the other fields are read: a and b are foreground and background for
  // Colour, row and column for Move, first and last row for Window and Clear. Only Line and Text
  // use the text.
  enum Kind { Line, Text, Colour, Move, Window, Clear, Left, Look } kind;
  std::string text;
  int a = 0;
  int b = 0;
};

// Builds count numbered lines, so that a line drawn on the wrong row shows up as a difference. A
// width above 0 cuts or fills each line to that length with a letter that changes from line to
// line; 0 leaves the text as it is.
std::vector<Step> Lines(int count, const std::string& prefix, int width = 0) {
  std::vector<Step> steps;
  for (int i = 1; i <= count; ++i) {
    std::string text = prefix + std::to_string(i);
    if (width > 0) text.resize(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26));
    // A colour now and then, as a screen's lines change theirs.
    if (i % 7 == 0) steps.push_back({Step::Colour, "", i % 16, (i / 7) % 8});
    steps.push_back({Step::Line, text});
  }
  return steps;
}

// Puts the parts one after another into a single script, so hand-written steps can stand between
// generated runs.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The status rows as the door draws them: their own colour and places, the
// cursor put back in the window's last row.
std::vector<Step> StatusRows(const std::string& text) {
  // Row 23 is the last row only while the window is 1 to 23, so a script must set that window
  // first. The colour ends as 7 on 0, whatever the lines before had set.
  return {{Step::Colour, "", 0, 7}, {Step::Move, "", 24, 1}, {Step::Text, text},
          {Step::Move, "", 25, 1},  {Step::Text, text},      {Step::Colour, "", 7, 0},
          {Step::Move, "", 23, 1}};
}

// Plays one step on a model. Only Line depends on noting; the other kinds make the same call on
// both models, so a difference between them can come only from the way lines are written.
void Apply(ConsoleModel& screen, const Step& step, bool noting) {
  switch (step.kind) {
    case Step::Line:
      if (noting) {
        const auto before = screen.Generation();
        screen.WriteLine(step.text);
        // The generation must rise at the call itself, although the line may not be drawn until a
        // later read.
        EXPECT_GT(screen.Generation(), before);
      } else {
        screen.Write(step.text);
        screen.NewLine();
      }
      break;
    case Step::Text:
      screen.Write(step.text);
      break;
    case Step::Colour:
      screen.SetColour(step.a, step.b);
      break;
    case Step::Move:
      screen.MoveCursor(step.a, step.b);
      break;
    case Step::Window:
      screen.SetWindow(step.a, step.b);
      break;
    case Step::Clear:
      screen.ClearRows(step.a, step.b);
      break;
    case Step::Left:
      screen.CursorLeft();
      break;
    // Nothing is done to the model here; the test compares both models at this step, and that
    // reading makes the noted lines be drawn in mid-script.
    case Step::Look:
      break;
  }
}

TEST(ConsoleModelTest, NotedLinesDrawTheScreenThatWriteAndNewLineDraw) {
  // The runs of 24, 25 and 26 lines lie just below, at and just above the 25 rows of the whole
  // screen, and 22, 23 and 24 do the same for the call's window. Widths of 79, 80, 81 and 200
  // cover a row not quite full, a full one, and lines that need two and three rows.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } scripts[] = {
      {"a long screen in the call's window",
       Join({{{Step::Window, "", 1, 23}}, Lines(1000, "LINE ")})},
      {"a long screen on the whole screen", Lines(1000, "row ")},
      {"around the kept lines' number, whole screen", Join({Lines(24, "a"),
                                                            {{Step::Look, ""}},
                                                            Lines(25, "b"),
                                                            {{Step::Look, ""}},
                                                            Lines(26, "c")})},
      {"around the kept lines' number, call window",
       Join({{{Step::Window, "", 1, 23}, {Step::Move, "", 23, 1}},
             Lines(22, "a"),
             {{Step::Look, ""}},
             Lines(23, "b"),
             {{Step::Look, ""}},
             Lines(24, "c")})},
      {"lines of 80 and wider lines that wrap",
       Join({Lines(30, "w", 80), Lines(30, "x", 81), Lines(30, "y", 200), Lines(30, "z", 79)})},
      {"empty lines and colours",
       Join({Lines(5, "e", 0),
             {{Step::Colour, "", 14, 1}, {Step::Line, ""}, {Step::Line, ""}},
             Lines(40, "f")})},
      {"the status rows between runs of lines",
       Join({{{Step::Window, "", 1, 23}, {Step::Move, "", 23, 1}},
             Lines(50, "s"),
             StatusRows("status one"),
             Lines(50, "t"),
             StatusRows("status two"),
             Lines(3, "u")})},
      {"the cursor moved up, then lines until the window scrolls",
       Join({Lines(40, "m"),
             {{Step::Move, "", 10, 5}, {Step::Text, "here"}},
             Lines(30, "n"),
             {{Step::Move, "", 25, 40}},
             Lines(30, "o")})},
      {"a line over a row that holds text",
       Join({{{Step::Move, "", 25, 1}, {Step::Text, std::string(80, '#')}, {Step::Move, "", 25, 1}},
             {{Step::Line, "short"},
              {Step::Move, "", 25, 1},
              {Step::Text, std::string(60, '%')},
              {Step::Move, "", 25, 1},
              {Step::Line, "again"}}})},
      {"the window changed between runs of lines",
       Join({Lines(30, "p"),
             {{Step::Window, "", 5, 10}, {Step::Move, "", 10, 1}},
             Lines(30, "q"),
             {{Step::Window, "", 1, 25}},
             Lines(3, "r"),
             {{Step::Move, "", 25, 1}},
             Lines(30, "s")})},
      {"texts with line ends, erasing and clearing between lines",
       Join({Lines(30, "g"),
             {{Step::Text, "one\r\ntwo\rTHREE\nfour"}, {Step::Left, ""}, {Step::Left, ""}},
             Lines(30, "h"),
             {{Step::Text, "x"}, {Step::Left, ""}, {Step::Text, " "}},
             {{Step::Clear, "", 3, 8}},
             Lines(30, "i"),
             {{Step::Clear, "", 1, 25}},
             Lines(2, "j")})},
      {"control bytes as glyphs in noted lines",
       Join({Lines(30, "\x1b[1;36m\x07\t"), {{Step::Line, std::string("\x00\x1a\x7f", 3)}}})},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    ConsoleModel noted;
    ConsoleModel plain;
    // An ASSERT leaves only this lambda, so the first differing cell ends one comparison and the
    // script goes on. The cells are read before the cursor and colour, so those are checked after
    // the noted lines are drawn.
    const auto same = [&] {
      for (int row = 1; row <= ConsoleModel::kRows; ++row) {
        for (int column = 1; column <= ConsoleModel::kColumns; ++column) {
          ASSERT_EQ(noted.At(row, column), plain.At(row, column))
              << "row " << row << ", column " << column;
        }
      }
      EXPECT_EQ(noted.ToString(), plain.ToString());
      EXPECT_EQ(noted.CursorRow(), plain.CursorRow());
      EXPECT_EQ(noted.CursorColumn(), plain.CursorColumn());
      EXPECT_EQ(noted.Attribute(), plain.Attribute());
    };
    // Both models take each step before any comparison. Without a Look step the noted model is
    // read only after the whole script, which lets long runs scroll out undrawn.
    for (const Step& step : script.steps) {
      Apply(plain, step, false);
      Apply(noted, step, true);
      if (step.kind == Step::Look) same();
    }
    same();
  }
}

}  // namespace
}  // namespace meridane
