// The welcome and the main menu: what the caller may do (card orders, upgrade
// codes, the CREDITACCESS= list, a running or lapsed subscription), the one
// key the caller picks, and the function it leads to. No function returns
// here: the door handles one function per call.
#pragma once

#include <string_view>

#include "core/door_context.h"

namespace meridane {

// Whether the caller's profile (the record's entry 12, trimmed and taken in
// upper case) is one of the names of a profile list: " " + profile + " "
// occurs in the list. Names are matched whole, so NEW is not in " RENEWED ".
// An empty profile is in no list.
bool InProfileList(std::string_view list, std::string_view profile);

// The caller's profile as the lists hold it.
std::string CallerProfile(const DoorContext& ctx);

// Clears the screen, greets the caller (first name in proper case, the
// door's title and version, the connection's name), and goes on to the
// access check and the menu. Never returns.
[[noreturn]] void ShowWelcome(DoorContext& ctx);

// The access check and what follows it: the menu when card orders are open to
// the caller, else the upgrade at once when upgrade codes are offered, else
// " No functions available at your access level." and the exit. Never returns.
[[noreturn]] void CheckAccessAndOffer(DoorContext& ctx);

// The renewal test, the menu, the caller's key and its function. Never returns.
[[noreturn]] void ShowMainMenu(DoorContext& ctx);

inline constexpr std::string_view kNotVerifiedLine =
    " Credit Card transactions will be available once you are verified.";
inline constexpr std::string_view kNoFunctionsLine =
    " No functions available at your access level.";

}  // namespace meridane
