// The date and time texts the door writes into its report, log and request
// entries, from the local clock's four-digit date.
#pragma once

#include <string>

#include "calendar/clock.h"

namespace meridane {

// "12-22-2026": month, day, four-digit year, zero-filled, separated by "-".
std::string DateMMDDYYYY(const LocalDateTime& now);

// "09:05:07": hours (0-23), minutes and seconds, zero-filled.
std::string TimeHHMMSS(const LocalDateTime& now);

}  // namespace meridane
