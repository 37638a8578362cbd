// What becomes of the charge of a card that passed its checks: deferred to
// the sysop when no authorisation command is installed (CCBATCH=), else
// looked up in the bad-card list (CCREJECT=) and handed to the sysop's
// authorisation program through the request file (CCFILE=), the command and
// the reply file (CCREPLY=), with the program's communication failures tried
// again. The order then goes on to its ending (ordering/order_endings.h).
//
// One authoriser serves the nodes that share its request and reply files, so
// a node runs its request under a lock beside the request file and keeps the
// lock until its report entry has copied the reply; a node that finds the
// lock held, or a request still waiting, waits as for a busy authoriser and
// leaves its order to the sysop without reading a reply that is not its own.
#pragma once

#include <cstddef>

#include "core/door_context.h"
#include "ordering/authoriser_run.h"

namespace meridane {

// REQUIRES: ctx.transaction holds the order and a card that CheckCard
// accepted. Never returns: ends in ApplyOrder (accepted or pending) or
// FinishBadCard (declined or listed), or in the error trap when a file cannot
// be written. A command that cannot be started leaves the order pending, with
// the reason in its entries, and no request behind.
[[noreturn]] void AuthorizeOrder(DoorContext& ctx);

// The same, running the command through `runner`.
[[noreturn]] void AuthorizeOrder(DoorContext& ctx, AuthoriserRunner& runner);

// The longest first line of a reply that is looked at.
inline constexpr std::size_t kReplyReadLimit = 64 * 1024;
// Blocks in which the bad-card list is read: large enough for few reads and
// for the matcher's side-by-side scan, small enough to stay in the
// processor's cache between the read and the scan and in the heap (a block
// of its own mapping is copied into markedly slower); measured by bench/run.
inline constexpr std::size_t kBadListBlockSize = 64 * 1024;

}  // namespace meridane
