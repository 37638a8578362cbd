// The caller's upgrade by the code the sysop mailed ([U] of the main menu, or
// offered at once when card orders are not): the caller types the code; when
// the caller's profile may be upgraded, is not the upgrade profile already,
// and the caller's line of the upgrade list holds the code, the caller's line
// is struck from the list, the user file gets the upgrade profile, the report
// and the log get the upgrade entry, and WELCOME.TXT is shown. Every refusal
// shows its message and FAILED.TXT and changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/door_context.h"

namespace meridane {

inline constexpr std::string_view kUpgradePrompt = " Please enter your upgrade code: ";
inline constexpr std::string_view kCheckingLine = " Checking your request ... please wait ... ";

// Whether `profile` (upper-cased, blanks around it removed) is one of the
// names of `profileList` (" NEW VISITOR "). An empty profile is in no list.
bool IsProfileListed(std::string_view profileList, std::string_view profile);

// REQUIRES: start-up has filled ctx (configuration in upgrade mode, caller,
// host, user record). Never returns: ends in DoorExit, or in the error trap
// when the list, the user file or the report cannot be written.
[[noreturn]] void UpgradeByCode(DoorContext& ctx);

}  // namespace meridane
