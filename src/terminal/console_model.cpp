#include "terminal/console_model.h"

#include <algorithm>

namespace meridane {
namespace {

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

ConsoleModel::ConsoleModel() = default;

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
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      cursorColumn_ = 1;
      wrapPending_ = false;
    } else if (byte == '\n') {
      LineFeed();
    } else {
      // The cursor stays on column 80 after a glyph there, so that text
      // reaching the last column of the last row does not scroll the screen
      // until something more is written.
      if (wrapPending_) {
        cursorColumn_ = 1;
        wrapPending_ = false;
        LineFeed();
      }
      CellAt(cursorRow_, cursorColumn_) = ConsoleCell{byte, attribute_};
      if (cursorColumn_ == kColumns) {
        wrapPending_ = true;
      } else {
        ++cursorColumn_;
      }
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
    for (int column = 1; column <= kColumns; ++column) {
      CellAt(row, column) = ConsoleCell{' ', attribute_};
    }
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
  return cells_[static_cast<std::size_t>((Clamp(row, 1, kRows) - 1) * kColumns +
                                         Clamp(column, 1, kColumns) - 1)];
}

ConsoleCell& ConsoleModel::CellAt(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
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
  // A window is at most 25 rows of 80 cells, so moving the rows is cheap.
  auto rowStart = [this](int row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>((row - 1) * kColumns);
  };
  std::copy(rowStart(windowFirst_ + 1), rowStart(windowLast_ + 1), rowStart(windowFirst_));
  std::fill(rowStart(windowLast_), rowStart(windowLast_ + 1), ConsoleCell{' ', attribute_});
}

}  // namespace meridane
