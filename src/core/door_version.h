// The door's fixed names, shown to the caller and on the sysop's screen.
#pragma once

namespace meridane {

inline constexpr const char* kDoorTitle = "the Coinvale Door";
inline constexpr const char* kDoorVersion = "4.26";

}  // namespace meridane
