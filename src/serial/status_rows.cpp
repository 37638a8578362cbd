/*
 * Clears the console, sets the window to full height, blanks the two rows and lays the texts over
 * them at fixed columns, each cut to the room left on its row. Colour, window and cursor are set
 * last, ready for the output that follows.
 */
#include "serial/status_rows.h"

#include <string_view>

namespace meridane {
namespace {

constexpr int kTitleLength = 30;

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::string ClockTime(const LocalDateTime& now) {
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

void WriteAt(ConsoleModel& console, int row, int column, std::string_view text) {
  // Columns count from 1 and the starting one is usable: from column 52 of 80, 80 - 52 + 1 = 29
  // characters fit.
  const auto room = static_cast<std::size_t>(ConsoleModel::kColumns - column + 1);
  console.MoveCursor(row, column);
  console.Write(text.substr(0, room));
}

}  // namespace

std::string PrintedNumber(std::int64_t value) {
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing; -5 goes through 4
  // to 5.
  if (value < 0) return '-' + std::to_string(-(value + 1) + 1ULL) + ' ';
  return ' ' + std::to_string(value) + ' ';
}

void DrawStatusRows(ConsoleModel& console, const StatusRowsText& text, bool remote,
                    const LocalDateTime& now) {
  console.ClearAll();
  console.SetWindow(1, ConsoleModel::kRows);
  console.SetColour(0, 7);
  const std::string blanks(78, ' ');
  WriteAt(console, 24, 1, blanks);
  WriteAt(console, 25, 1, blanks);
  // Thirty characters from column 5 end at column 34, clear of the entry text at column 40.
  WriteAt(console, 24, 5, std::string_view(text.doorTitle).substr(0, kTitleLength));
  const std::string entered =
      remote ? text.portName + " at " + text.baudRate + " entered at " + ClockTime(now)
             : "LOCAL MODE entered at " + ClockTime(now);
  WriteAt(console, 24, 40, entered);
  WriteAt(console, 25, 5, text.userName + " authorized until " + text.endTime);
  const std::string security =
      text.profileName.empty() ? PrintedNumber(text.securityLevel) : text.profileName;
  WriteAt(console, 25, 52, "Security: " + security);
  console.SetColour(7, 0);
  console.SetWindow(1, 23);
  // Later output starts inside the window, never on the rows just drawn.
  console.MoveCursor(1, 1);
}

}  // namespace meridane
