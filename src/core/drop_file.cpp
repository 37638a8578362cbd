#include "core/drop_file.h"

#include <array>
#include <limits>
#include <vector>

#include "hostdata/dos_text_lines.h"
#include "hostdata/numeric_value.h"

namespace meridane {
namespace {

constexpr std::string_view kLocalPort = "COM0:";
// Enough for 36 lines of any sensible length; a larger file is not read whole.
constexpr std::size_t kReadLimit = 64 * 1024;

// Line `number` (from 1), empty when the file has fewer lines.
std::string_view Line(const std::vector<std::string_view>& lines, std::size_t number) {
  return number <= lines.size() ? lines[number - 1] : std::string_view();
}

// The range is checked at 64 bits, before the cast could change the value: 40000 for a signed
// 16-bit field returns false and leaves the field as it was.
template <typename Int>
bool ReadNumber(std::string_view line, Int& field) {
  const std::int64_t value = WholeValue(line);
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    return false;
  }
  field = static_cast<Int>(value);
  return true;
}

std::string BaudRate(std::string_view line) {
  // The digit is an index into this list, which is not in ascending order: "0" gives 2400, "1"
  // gives 300, "5" gives 38400. Other text is kept as it stands.
  static constexpr std::array<std::string_view, 6> kSpeeds = {"2400", "300",   "1200",
                                                              "9600", "19200", "38400"};
  if (line.size() == 1 && line[0] >= '0' && line[0] <= '5') {
    return std::string(kSpeeds[static_cast<std::size_t>(line[0] - '0')]);
  }
  return std::string(line);
}

std::string TwoDigits(std::int64_t value) {
  return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

// The clock time `minutesLeft` minutes after `now`, past midnight shown as
// the next morning's time.
std::string EndTime(const LocalDateTime& now, std::int32_t minutesLeft) {
  constexpr std::int64_t kDay = 24 * 60;
  // At 23:50 with 45 minutes left, 1430 + 45 = 1475 leaves 35, shown as 00:35. A negative
  // remainder, as from -30 minutes at 00:10, gets a day added: -20 becomes 1420, shown as 23:40.
  std::int64_t minutes = (now.hour * 60 + now.minute + std::int64_t{minutesLeft}) % kDay;
  if (minutes < 0) minutes += kDay;
  return TwoDigits(minutes / 60) + ":" + TwoDigits(minutes % 60);
}

std::string FirstName(const std::string& userName) {
  const std::size_t blank = userName.find(' ');
  if (blank == std::string::npos || blank + 1 == userName.size()) return userName;
  return userName.substr(0, blank);
}

}  // namespace

bool DropFileSaysLocal(std::string_view bytes) {
  const std::vector<std::string_view> lines = SplitDosTextLines(bytes);
  return Line(lines, 1) == kLocalPort;
}

DropFileResult ParseDropFile(std::string_view bytes, const LocalDateTime& now) {
  std::vector<std::string_view> lines = SplitDosTextLines(bytes);
  if (lines.size() > kDropFileLines) lines.resize(kDropFileLines);

  DropFileResult result;
  CallerInfo& c = result.caller;
  const std::string_view port = Line(lines, 1);
  c.portName = std::string(port.substr(0, 4));
  c.lineMode = port == kLocalPort ? "LOCAL" : "REMOTE";
  c.baudRate = BaudRate(Line(lines, 2));
  c.portSpeed = std::string(Line(lines, 5));
  c.userName = std::string(Line(lines, 10));
  c.expirationDate = std::string(Line(lines, 25));
  // The first number out of range ends the parse, so the fields filled further down stay unset
  // beside the problem.
  if (!ReadNumber(Line(lines, 3), c.dataBits) || !ReadNumber(Line(lines, 15), c.securityLevel) ||
      !ReadNumber(Line(lines, 19), c.minutesLeft) || !ReadNumber(Line(lines, 21), c.pageLength)) {
    result.problem = StartProblem::Trap(kOverflowError);
    return result;
  }
  c.parityCode = c.dataBits == 7 ? 2 : 0;

  c.graphicsMode = std::string(Line(lines, 20));
  // Matches anywhere in the line, in capitals only; a line already reading COLOR passes through
  // and also turns colour on.
  if (c.graphicsMode.find("GR") != std::string::npos ||
      c.graphicsMode.find("RIP") != std::string::npos) {
    c.graphicsMode = "COLOR";
  }
  c.colorOn = c.graphicsMode == "COLOR";
  c.endTime = EndTime(now, c.minutesLeft);
  c.firstName = FirstName(c.userName);
  return result;
}

DropFileResult ReadDropFile(const DosFiles& files, const LocalDateTime& now) {
  const ReadResult read = files.ReadFile(kDropFileName, kReadLimit);
  if (read.error != 0) {
    DropFileResult failed;
    failed.problem = StartProblem::FileError(read.error);
    return failed;
  }
  return ParseDropFile(read.bytes, now);
}

}  // namespace meridane
