// The sysop's local screen as the door keeps it: 80 columns by 25 rows of
// cells (a PC character byte and a colour), a cursor, and a text window (rows
// 1-23 while the status rows are shown, else 1-25). Ordinary output scrolls
// inside the window only; rows outside it keep what was drawn there. The model
// holds no terminal: a renderer draws it, and tests read it as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace meridane {

struct ConsoleCell {
  unsigned char character = ' ';
  std::uint8_t attribute = 0x07;  // background << 4 | foreground, PC text palette
  bool operator==(const ConsoleCell&) const = default;
};

class ConsoleModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ConsoleModel();

  // Rows are numbered 1-25, columns 1-80, as on the PC screen.
  void SetWindow(int firstRow, int lastRow);
  int WindowFirst() const { return windowFirst_; }
  int WindowLast() const { return windowLast_; }

  void SetColour(int foreground, int background);
  std::uint8_t Attribute() const { return attribute_; }

  void MoveCursor(int row, int column);
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }

  // Writes text at the cursor in the current colour. CR returns to column 1,
  // LF moves down a row (scrolling the window at its last row); every other
  // byte is a glyph. Writing past column 80 wraps to the next row: after a
  // glyph in column 80 the cursor stays there until the next glyph, so a
  // text that ends in the last column of the last row scrolls nothing.
  void Write(std::string_view text);
  // CR LF: the start of the next row, scrolling the window when needed.
  void NewLine();
  // Write(glyphs) then NewLine(), for a text of glyphs alone (no CR or LF).
  // A line written at the window's last row is only noted: the rows are
  // brought up to date when they are next read or changed otherwise, and of
  // a long run of lines only those still in the window are drawn.
  void WriteLine(std::string_view glyphs);
  // One column back (not past column 1), for the local erase sequence.
  void CursorLeft();
  // Blanks rows first to last in the current colour and leaves the cursor at
  // the first of them, column 1.
  void ClearRows(int first, int last);
  // Blanks the whole screen and homes the cursor.
  void ClearAll();

  ConsoleCell At(int row, int column) const;
  // One row's characters (80, trailing blanks kept).
  std::string RowText(int row) const;
  // All 25 rows, trailing blanks removed, joined by '\n'.
  std::string ToString() const;

  // Counts changes, so a renderer can tell whether anything needs drawing.
  std::uint64_t Generation() const { return generation_; }

 private:
  // Glyphs only (no CR or LF): written at the cursor, wrapping at column 80.
  void PutGlyphs(std::string_view glyphs);
  void LineFeed();
  // The window's rows up by one, the new last row blank in `attribute`.
  void ScrollWindow(std::uint8_t attribute) const;
  // Where screen row `row` (1-25) starts in the planes, columns 1-80 at
  // [0, 79] from there.
  std::size_t RowStart(int row) const;
  void BlankRow(int row, std::uint8_t attribute) const;
  // Draws the noted lines into the planes.
  void Settle() const {
    if (notedBegin_ != notedEnd_) DrawNoted();
  }
  void DrawNoted() const;

  // A line noted by WriteLine: its glyphs at column 1 of the window's last
  // row, then the scroll that blanks the new last row, both in the line's
  // colour. The cursor is the same before and after, so only the planes
  // wait for it.
  struct NotedLine {
    unsigned char characters[kColumns];
    std::uint8_t length;
    std::uint8_t attribute;
  };
  // The last lines noted, [notedBegin_, notedEnd_) counted from the first
  // ever, each at its count modulo kNoted. A window is at most kRows high,
  // so once more lines than that have scrolled through it the older ones
  // have left it: only the last kNoted are kept.
  static constexpr std::size_t kNoted = 32;
  static_assert(kNoted >= kRows && (kNoted & (kNoted - 1)) == 0);
  mutable std::array<NotedLine, kNoted> noted_;
  mutable std::size_t notedBegin_ = 0;
  std::size_t notedEnd_ = 0;

  // The characters and the colours each in a plane of their own: a run of
  // glyphs is then one copy and one fill, not a cell at a time.
  // Mutable: reading the screen first draws the noted lines.
  mutable std::array<unsigned char, kColumns * kRows> characters_;
  mutable std::array<std::uint8_t, kColumns * kRows> attributes_;
  // Where each screen row's cells are kept: scrolling the window moves these
  // row numbers, not the cells, so a line costs the same whatever the window.
  mutable std::array<std::uint8_t, kRows> rowSlot_{};
  int windowFirst_ = 1;
  int windowLast_ = kRows;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool wrapPending_ = false;  // a glyph was written in column 80
  std::uint8_t attribute_ = 0x07;
  std::uint64_t generation_ = 0;
};

}  // namespace meridane
