// The endings of a card order: the caller's record changed for an accepted or
// pending order, the entry written to the report and the log, the closing
// screen that matches the order and its outcome, and the door's exit. A
// declined, listed, invalid or expired card changes nothing in the record.
//
// Hang-ups and the caller's time limit are held from the start of an ending
// until its entry is written, so a record change is never left unreported;
// they are acted on again for the closing screen. An applied order is a
// durable change (core/durable_change.h): whatever stops the door its entries
// are written, at the latest by the next start on the node.
#pragma once

#include <memory>

#include "core/door_context.h"
#include "hostdata/file_lock.h"

namespace meridane {

// The lock that keeps other nodes away from the request and reply files while
// this order's reply is still to be copied into its report entry; let go once
// the entry is written. Empty when the order ran no request of its own.
using ReplyLock = std::unique_ptr<FileLock>;

// An accepted or pending order (ctx.transaction.outcome.accepted decides
// which): an extra credits the balances (version-4 host only); a subscription
// takes the NEWSUBSEC= profile, the bought days and the credits as the host's
// version allows, unless NEWSUBSEC= is NONE. Then the entry and the closing
// screen. A report or log that cannot be opened ends in the error trap with
// nothing changed; a user file that cannot be written ends in the error trap
// with the file services' "Ecode error:" line, its entries left in the
// journal for the next start.
// REQUIRES: ctx.transaction holds the order (kind, choice, card, outcome).
[[noreturn]] void ApplyOrder(DoorContext& ctx, ReplyLock replyLock = nullptr);

// A declined or listed card, or one that failed its check digit or has no
// type: the entry and BADCARD.TXT.
[[noreturn]] void FinishBadCard(DoorContext& ctx, ReplyLock replyLock = nullptr);

// An expired card: the entry and EXPCARD.TXT.
[[noreturn]] void FinishExpiredCard(DoorContext& ctx);

}  // namespace meridane
