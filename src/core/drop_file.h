// DOOR.SYS, the drop file the host writes into the node's directory before it
// starts the door: one value per line, known by its line number. The door
// reads at most 36 lines; a missing line counts as empty, and a number is the
// one the line begins with (0 when none), rounded to the nearest whole number,
// halves to even. The caller's profile and record come from the user file,
// not from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "core/start_problem.h"
#include "hostdata/dos_files.h"

namespace meridane {

struct CallerInfo {
  std::string portName;            // line 1, first 4 characters ("COM1")
  std::string lineMode;            // "LOCAL" when line 1 is exactly "COM0:", else "REMOTE"
  std::string baudRate;            // line 2, the codes 0-5 translated ("0" is "2400")
  std::int16_t dataBits = 0;       // line 3
  std::int16_t parityCode = 0;     // 2 (even) when dataBits is 7, else 0
  std::string portSpeed;           // line 5, as read
  std::string userName;            // line 10
  std::int32_t securityLevel = 0;  // line 15
  std::int32_t minutesLeft = 0;    // line 19
  std::string graphicsMode;        // line 20; "COLOR" when it holds "GR" or "RIP"
  std::int32_t pageLength = 0;     // line 21; 0: no paging
  std::string expirationDate;      // line 25, as read (MM/DD/YY)
  std::string endTime;             // HH:MM at which the caller's time runs out
  std::string firstName;           // the name up to its first blank
  bool colorOn = false;            // graphicsMode is exactly "COLOR"
};

inline constexpr int kDropFileLines = 36;
// The last line the door reads a value from.
inline constexpr std::size_t kExpirationDateLine = 25;

inline constexpr std::string_view kDropFileName = "DOOR.SYS";
inline constexpr std::string_view kNoDropFileMessage = " Unable to locate DOOR.SYS file.";

struct DropFileResult {
  CallerInfo caller;
  StartProblem problem;  // a number too large for its field; a file that cannot be read
};

// The caller's data from the drop file's bytes; `now` gives the end time.
DropFileResult ParseDropFile(std::string_view bytes, const LocalDateTime& now);

// Whether the drop file's first line makes the call local ("COM0:"). Used at
// the very start, before anything else is read, to choose where the local
// screen is shown.
bool DropFileSaysLocal(std::string_view bytes);

// Reads DOOR.SYS in the current directory, which start-up has found there.
DropFileResult ReadDropFile(const DosFiles& files, const LocalDateTime& now);

}  // namespace meridane
