// The card order's reply file (CCREPLY=), which the authoriser writes and
// which is the only record of a charge it made: copied into the order's own
// entries and deleted once they are safe, or, when no entry can claim it,
// kept aside for the sysop with an entry of its own. Files kept aside are
// first sealed when the sysop has set a sealing key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/door_context.h"

namespace meridane {

// The reply file, when it answers this order's own request
// (Transaction::ownReplyReadable, a card order, the file there): its answer
// copied into the order's outcome for the entries, and its bytes returned
// for the caller to delete it once the entries hold it (RemoveOwnReply).
// Nothing for any other transaction, and the file is then never read. A
// file that cannot be read ends the door through the error trap.
std::optional<std::string> TakeOwnReply(DoorContext& ctx);

// Deletes the reply file once what TakeOwnReply read of it is safe in the
// entries or the journal. A failure ends the door through the error trap.
void RemoveOwnReply(DoorContext& ctx);

// Before an order's request: a reply file that no entry has copied (left by
// a door that stopped after its authoriser answered) is kept aside, readable
// by its owner only, and reported in an entry of its own in both files, so
// that every charge the authoriser made reaches the sysop. A failure ends the
// door through the error trap.
// REQUIRES: the request lock is held (no other node's order is waiting for
// its reply).
void KeepUnaccountedReply(DoorContext& ctx);

// A file about to be kept aside for the sysop (a stale request, a reply no
// entry copied) is first rewritten to hold its card numbers masked, so that
// no kept file holds one readable; with card numbers sealed
// (MERIDANE_SEAL_KEY) a sealed copy of the whole goes with it, for
// meridane-sysop unseal. A failure ends the door through the error trap.
void SealForKeeping(DoorContext& ctx, std::string_view name);

}  // namespace meridane
