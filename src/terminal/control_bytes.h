// The control bytes the terminal sends and reads from the caller's side.
#pragma once

#include <string_view>

namespace meridane {

inline constexpr char kBackspace = 8;
inline constexpr char kFormFeed = 12;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kDelete = 127;
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace meridane
