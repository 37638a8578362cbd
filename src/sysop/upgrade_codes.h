// The sysop's side of the upgrade list (MERIDANE.LST): adding a caller's
// line with a code, and taking one out. The rules are on the list alone;
// the file is changed by the codes subcommand under the list's lock, with
// the door's own atomic rewrite (upgrade/upgrade_grant.h), so a code added
// while a door strikes another is never lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "order_rules/upgrade_list.h"

namespace meridane {

// The letters and digits of a drawn code: none that is read as another
// (no 0 and O, no 1 and I).
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kDrawnCodeLength = 8;

// A code of kDrawnCodeLength characters of kCodeAlphabet from the system's
// random source; nothing when the source cannot be read.
std::optional<std::string> DrawUpgradeCode();

// Why `code` (upper-cased and trimmed) cannot be mailed to the caller named
// `upperName`: empty when it can. The door must be able to take it: at least
// four characters, no "/", not part of the name; and it is one word.
std::string CodeProblem(std::string_view code, std::string_view upperName);

// Why `upperName` cannot have a new line in `list`: empty when it can. A
// name without letters is refused, and so is one the door would not read
// back from its line (one ending in a comma, say), and one that already has
// a line the door takes (FindCallerLine). A line whose name only begins with
// `upperName` (JOHN SMITH's, for JOHN) is another caller's and is no reason.
std::string NewLineProblem(const UpgradeList& list, std::string_view upperName);

// The first line whose name begins with `upperName` but is not it: the line
// a sysop who gave only part of a caller's name may have meant.
std::optional<std::size_t> FindLongerNameLine(const UpgradeList& list, std::string_view upperName);

}  // namespace meridane
