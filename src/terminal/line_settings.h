// The sysop's settings for the caller's line that live in the environment
// rather than in MERIDANE.CFG: MERIDANE_IDLE, the minutes a caller may leave a
// question unanswered.
#pragma once

#include "hostdata/environment.h"

namespace meridane {

inline constexpr int kDefaultIdleMinutes = 5;
// A day: longer limits are taken as this, so the minutes never overflow.
inline constexpr int kMaxIdleMinutes = 24 * 60;

// MERIDANE_IDLE: whole minutes, 0 for no limit. Unset, empty or anything but
// digits (blanks around them allowed) gives the default.
int IdleMinutes(const Environment& environment);

}  // namespace meridane
