#include "terminal/console_model.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "terminal/line_end_search.h"

namespace meridane {
namespace {

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

ConsoleModel::ConsoleModel() {
  characters_.fill(' ');
  attributes_.fill(0x07);
  std::iota(rowSlot_.begin(), rowSlot_.end(), std::uint8_t{0});
}

void ConsoleModel::SetWindow(int firstRow, int lastRow) {
  Settle();
  firstRow = Clamp(firstRow, 1, kRows);
  lastRow = Clamp(lastRow, firstRow, kRows);
  windowFirst_ = firstRow;
  windowLast_ = lastRow;
  ++generation_;
}

void ConsoleModel::SetColour(int foreground, int background) {
  attribute_ = static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void ConsoleModel::MoveCursor(int row, int column) {
  Settle();
  cursorRow_ = Clamp(row, 1, kRows);
  cursorColumn_ = Clamp(column, 1, kColumns);
  wrapPending_ = false;
  ++generation_;
}

void ConsoleModel::Write(std::string_view text) {
  Settle();
  while (!text.empty()) {
    // Text comes mostly as whole lines without line ends: the glyphs up to
    // the next CR or LF go in as rows' runs.
    const std::size_t end = FindLineEnd(text, 0);
    PutGlyphs(text.substr(0, end));
    if (end == text.size()) break;
    if (text[end] == '\r') {
      cursorColumn_ = 1;
      wrapPending_ = false;
    } else {
      LineFeed();
    }
    text.remove_prefix(end + 1);
  }
  ++generation_;
}

void ConsoleModel::WriteLine(std::string_view glyphs) {
  if (cursorRow_ != windowLast_ || cursorColumn_ != 1 || wrapPending_ || glyphs.size() > kColumns) {
    Write(glyphs);
    NewLine();
    return;
  }
  NotedLine& line = noted_[notedEnd_ % kNoted];
  ++notedEnd_;
  if (notedEnd_ - notedBegin_ > kNoted) ++notedBegin_;
  std::memcpy(line.characters, glyphs.data(), glyphs.size());
  line.length = static_cast<std::uint8_t>(glyphs.size());
  line.attribute = attribute_;
  ++generation_;
}

void ConsoleModel::DrawNoted() const {
  // Each noted line as Write and NewLine would have drawn it. When the
  // oldest were dropped, the kNoted kept scroll the whole window through, so
  // what the dropped ones would have left is scrolled out as well.
  for (; notedBegin_ != notedEnd_; ++notedBegin_) {
    const NotedLine& line = noted_[notedBegin_ % kNoted];
    const std::size_t at = RowStart(windowLast_);
    std::memcpy(&characters_[at], line.characters, line.length);
    std::memset(&attributes_[at], line.attribute, line.length);
    ScrollWindow(line.attribute);
  }
}

void ConsoleModel::PutGlyphs(std::string_view glyphs) {
  const std::uint8_t attribute = attribute_;
  while (!glyphs.empty()) {
    // The cursor stays on column 80 after a glyph there, so that text
    // reaching the last column of the last row does not scroll the screen
    // until something more is written.
    if (wrapPending_) {
      cursorColumn_ = 1;
      wrapPending_ = false;
      LineFeed();
    }
    const std::size_t run =
        std::min(glyphs.size(), static_cast<std::size_t>(kColumns - cursorColumn_ + 1));
    const std::size_t at = RowStart(cursorRow_) + static_cast<std::size_t>(cursorColumn_ - 1);
    std::memcpy(&characters_[at], glyphs.data(), run);
    std::memset(&attributes_[at], attribute, run);
    cursorColumn_ += static_cast<int>(run);
    if (cursorColumn_ > kColumns) {
      cursorColumn_ = kColumns;
      wrapPending_ = true;
    }
    glyphs.remove_prefix(run);
  }
}

void ConsoleModel::NewLine() {
  Settle();
  cursorColumn_ = 1;
  wrapPending_ = false;
  LineFeed();
  ++generation_;
}

void ConsoleModel::CursorLeft() {
  Settle();
  if (wrapPending_) {
    wrapPending_ = false;
  } else if (cursorColumn_ > 1) {
    --cursorColumn_;
  }
  ++generation_;
}

void ConsoleModel::ClearRows(int first, int last) {
  Settle();
  first = Clamp(first, 1, kRows);
  last = Clamp(last, 1, kRows);
  for (int row = first; row <= last; ++row) BlankRow(row, attribute_);
  cursorRow_ = first;
  cursorColumn_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void ConsoleModel::ClearAll() {
  ClearRows(1, kRows);
}

ConsoleCell ConsoleModel::At(int row, int column) const {
  Settle();
  const std::size_t at =
      RowStart(Clamp(row, 1, kRows)) + static_cast<std::size_t>(Clamp(column, 1, kColumns) - 1);
  return ConsoleCell{characters_[at], attributes_[at]};
}

std::size_t ConsoleModel::RowStart(int row) const {
  return static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row - 1)]) * kColumns;
}

void ConsoleModel::BlankRow(int row, std::uint8_t attribute) const {
  const std::size_t at = RowStart(row);
  std::memset(&characters_[at], ' ', kColumns);
  std::memset(&attributes_[at], attribute, kColumns);
}

std::string ConsoleModel::RowText(int row) const {
  Settle();
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(At(row, column).character));
  }
  return text;
}

std::string ConsoleModel::ToString() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    std::string line = RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) text.push_back('\n');
    text += line;
  }
  return text;
}

void ConsoleModel::LineFeed() {
  // The cursor may stand outside the window (a status row was just drawn);
  // it then moves down without scrolling anything, and stops at the last row.
  if (cursorRow_ == windowLast_) {
    ScrollWindow(attribute_);
  } else if (cursorRow_ < kRows) {
    ++cursorRow_;
  }
}

void ConsoleModel::ScrollWindow(std::uint8_t attribute) const {
  // The window's rows move up by one: the first row's cells become the new
  // last row, blanked.
  std::uint8_t* first = &rowSlot_[static_cast<std::size_t>(windowFirst_ - 1)];
  std::uint8_t* last = &rowSlot_[static_cast<std::size_t>(windowLast_ - 1)];
  const std::uint8_t top = *first;
  std::memmove(first, first + 1, static_cast<std::size_t>(last - first));
  *last = top;
  BlankRow(windowLast_, attribute);
}

}  // namespace meridane
