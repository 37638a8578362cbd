// The two status rows at the foot of the sysop's screen (rows 24 and 25, black
// on light grey): the door's title, the line and the moment the caller came
// in, the caller's name with the end of their time, and their security.
// Drawn once when the call starts; the text window is then rows 1-23, so that
// nothing the door shows later touches them.
#pragma once

#include <cstdint>
#include <string>

#include "calendar/clock.h"
#include "terminal/console_model.h"

namespace meridane {

struct StatusRowsText {
  std::string doorTitle;
  std::string portName;  // as the drop file names the line (COM1)
  std::string baudRate;
  std::string userName;
  std::string endTime;             // HH:MM
  std::string profileName;         // the caller's security profile; may be empty
  std::int32_t securityLevel = 0;  // shown when there is no profile name
};

// Clears the whole screen and draws the rows; `remote` when a port is open
// (its name and speed are shown, else "LOCAL MODE"). Leaves the colour light
// grey on black and the text window rows 1-23. A text that would run past
// column 80 is cut there, so that the screen never scrolls under the rows.
void DrawStatusRows(ConsoleModel& console, const StatusRowsText& text, bool remote,
                    const LocalDateTime& now);

// A whole number as the door prints it: a blank (or the minus sign) before
// the digits and one blank after them (" 10 ", "-5 ").
std::string PrintedNumber(std::int64_t value);

}  // namespace meridane
