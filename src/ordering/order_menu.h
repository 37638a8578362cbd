// The order menu of [R], [S] and [T]: the information screen, the accepted
// cards and the catalogue of the chosen list, the caller's choice, the amount
// of an OPEN entry and the confirmation, from which a confirmed order goes on
// to the card dialogue. Refused choices and amounts show the listing again; a
// choice the caller does not confirm starts over at the information screen.
#pragma once

#include "core/door_context.h"
#include "order_rules/order_item.h"

namespace meridane {

// Makes `kind` the call's transaction and runs the menu. Never returns: ends
// in the card dialogue, in DoorExit when the caller quits (choice 0), or in
// FatalConfigError for an empty list or a malformed price.
[[noreturn]] void RunOrderMenu(DoorContext& ctx, TransactionKind kind);

// The menu without the information screen. Returns only when the caller did
// not confirm the choice, for the menu to start over.
void ShowOrderListing(DoorContext& ctx, TransactionKind kind);

}  // namespace meridane
