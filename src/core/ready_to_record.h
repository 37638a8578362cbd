// Before the caller invests in a transaction (types a card, or an upgrade
// code), the files its record needs are tried the way the change will use
// them: the report opened for appending under its lock, the log opened for
// appending, for an order that goes to the authoriser the request's lock
// and a reply an earlier order left, and for an upgrade the list opened for
// writing under its lock.
// Each is let go again at once (the durable change opens them again); what
// is found here is what a caller would otherwise lose after the typing.
//
// When one fails, the caller is told at once in a line of the door's own,
// the sysop's side gets a line naming the file, its owner and mode and the
// door's account, an entry saying so goes to whichever of the report and the
// log can still be written, and the door ends through the error trap (its
// usual lines for the sysop, then the goodbye): the call made for this
// transaction can do nothing more, and the sysop's BBS takes the caller back.
#pragma once

#include <string>
#include <string_view>

#include "core/door_context.h"

namespace meridane {

inline constexpr std::string_view kOrdersUnavailableLine =
    " Orders cannot be taken just now - please try again later.";
inline constexpr std::string_view kUpgradesUnavailableLine =
    " Upgrades cannot be taken just now - please try again later.";

enum class Recording { Order, Upgrade };

// Returns when the report, the log and (for an upgrade, when `listPath` names
// a list that is there) the list and their locks can be had; otherwise tells
// the caller and ends the door as above. A list that is not there is left
// alone: the upgrade will find no line in it and change nothing.
// Stores the default report and log paths back into the configuration.
void RequireRecordable(DoorContext& ctx, Recording recording, std::string_view listPath = {});

// "The door's account bbs cannot use /node/MERIDANE.RPT.LCK (owner root,
// group root, mode 0600)": the sysop's line for a file the door could not
// use; a file that is not there is described by its directory.
std::string UnusableFileLine(const std::string& hostPath);

}  // namespace meridane
