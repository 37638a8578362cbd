// The sysop's settings that live in the environment rather than in
// MERIDANE.CFG: MERIDANE_IDLE, the minutes a caller may leave a question
// unanswered; MERIDANE_CHARSET, the characters the caller's terminal shows;
// and the settings of whole seconds (MERIDANE_STALL, MERIDANE_CCBATCH_LIMIT).
// Each is read here once, for the door and for `--check` alike.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "hostdata/environment.h"

namespace meridane {

inline constexpr int kDefaultIdleMinutes = 5;
// A day: longer limits are taken as this, so the minutes never overflow.
inline constexpr int kMaxIdleMinutes = 24 * 60;

// MERIDANE_IDLE: whole minutes, 0 for no limit. Unset, empty or anything but
// digits (blanks around them allowed) gives the default.
int IdleMinutes(const Environment& environment);
// The minutes MERIDANE_IDLE's `value` gives; nothing when it gives none
// (empty, or not digits) and the default holds.
std::optional<int> ReadIdleMinutes(std::string_view value);

enum class CharsetSetting {
  Cp437,  // the PC's bytes as they are, for BBS terminals
  Utf8,   // every PC character as UTF-8, for today's terminals
  Auto,   // asked of the caller's terminal at the start of the call
};

// MERIDANE_CHARSET: CP437, UTF-8 (or UTF8) or AUTO, in any case, blanks
// around allowed. Unset, empty or anything else is CP437: bytes unchanged.
CharsetSetting CharsetSettingOf(const Environment& environment);
// The setting MERIDANE_CHARSET's `value` names; nothing when it names none.
std::optional<CharsetSetting> ReadCharsetSetting(std::string_view value);

// A setting of whole seconds (MERIDANE_STALL, MERIDANE_CCBATCH_LIMIT): its
// value when it is digits alone, above 0 and at most kMostSettingSeconds
// (over thirty years); nothing when it is unset, empty or anything else, and
// the setting's default then holds.
inline constexpr long long kMostSettingSeconds = 1'000'000'000;
std::optional<std::chrono::seconds> SecondsSetting(const Environment& environment,
                                                   std::string_view name);

}  // namespace meridane
