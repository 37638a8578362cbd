// The door's start-up, from the command line to the welcome, in its fixed
// order: the error trap, the configuration (found, read and checked), DOOR.SYS,
// MAKEWILD.DAT, the caller's user file, the connection and the status rows,
// then the welcome. Any problem found before the welcome ends the door before
// the caller sees anything.
#pragma once

#include <string_view>

#include "core/door_context.h"

namespace meridane {

// The whole start-up and, through the welcome, the whole call. Never returns:
// every path ends in an exit of core/door_exit.h.
[[noreturn]] void StartDoor(DoorContext& ctx, std::string_view commandLine);

// The one place where the door ends: runs StartDoor and returns once an exit
// has done its steps.
void RunDoor(DoorContext& ctx, std::string_view commandLine);

inline constexpr std::string_view kNoUserFileMessage =
    " Unable to locate USERREC.BIN or USERINFO.DAT file.";
inline constexpr std::string_view kFossilFailureMessage = " Unable to initialize FOSSIL port.";
inline constexpr std::string_view kLongProfileMessage =
    " Config file security profile is longer than 10 characters.";

}  // namespace meridane
