#include "terminal/console_model.h"

#include <algorithm>
#include <numeric>

namespace meridane {
namespace {

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

ConsoleModel::ConsoleModel() {
  std::iota(rowSlot_.begin(), rowSlot_.end(), std::uint8_t{0});
}

void ConsoleModel::SetWindow(int firstRow, int lastRow) {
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
  cursorRow_ = Clamp(row, 1, kRows);
  cursorColumn_ = Clamp(column, 1, kColumns);
  wrapPending_ = false;
  ++generation_;
}

void ConsoleModel::Write(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      cursorColumn_ = 1;
      wrapPending_ = false;
      ++i;
      continue;
    }
    if (byte == '\n') {
      LineFeed();
      ++i;
      continue;
    }
    // The cursor stays on column 80 after a glyph there, so that text
    // reaching the last column of the last row does not scroll the screen
    // until something more is written.
    if (wrapPending_) {
      cursorColumn_ = 1;
      wrapPending_ = false;
      LineFeed();
    }
    // The glyphs up to the next line end or the end of the row, in one go.
    ConsoleCell* row = RowCells(cursorRow_);
    int column = cursorColumn_;
    while (i < size && column <= kColumns) {
      const auto glyph = static_cast<unsigned char>(text[i]);
      if (glyph == '\r' || glyph == '\n') break;
      row[column - 1] = ConsoleCell{glyph, attribute_};
      ++column;
      ++i;
    }
    if (column > kColumns) {
      cursorColumn_ = kColumns;
      wrapPending_ = true;
    } else {
      cursorColumn_ = column;
    }
  }
  ++generation_;
}

void ConsoleModel::NewLine() {
  Write("\r\n");
}

void ConsoleModel::CursorLeft() {
  if (wrapPending_) {
    wrapPending_ = false;
  } else if (cursorColumn_ > 1) {
    --cursorColumn_;
  }
  ++generation_;
}

void ConsoleModel::ClearRows(int first, int last) {
  first = Clamp(first, 1, kRows);
  last = Clamp(last, 1, kRows);
  for (int row = first; row <= last; ++row) {
    std::fill_n(RowCells(row), kColumns, ConsoleCell{' ', attribute_});
  }
  cursorRow_ = first;
  cursorColumn_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void ConsoleModel::ClearAll() {
  ClearRows(1, kRows);
}

const ConsoleCell& ConsoleModel::At(int row, int column) const {
  return RowCells(Clamp(row, 1, kRows))[Clamp(column, 1, kColumns) - 1];
}

ConsoleCell* ConsoleModel::RowCells(int row) {
  return &cells_[static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row - 1)]) * kColumns];
}

const ConsoleCell* ConsoleModel::RowCells(int row) const {
  return &cells_[static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row - 1)]) * kColumns];
}

std::string ConsoleModel::RowText(int row) const {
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
    ScrollWindow();
  } else if (cursorRow_ < kRows) {
    ++cursorRow_;
  }
}

void ConsoleModel::ScrollWindow() {
  // The window's rows move up by one: the first row's cells become the new
  // last row, blanked.
  const auto first = rowSlot_.begin() + (windowFirst_ - 1);
  const auto last = rowSlot_.begin() + windowLast_;
  std::rotate(first, first + 1, last);
  std::fill_n(RowCells(windowLast_), kColumns, ConsoleCell{' ', attribute_});
}

}  // namespace meridane
