// Writing the call's one transaction to the report and the log: the glue
// between the door's state and the entry texts of order_rules/transaction_report.h.
// Called by the order's endings, by the upgrade once it is granted, and by the
// carrier-lost and time-expired endings for a transaction cut short.
//
// A transaction that changes the caller's files is made durable before it
// changes anything: OpenEntryFiles, then the change made to the record in
// memory, then JournalTransaction (core/transaction_journal.h), then the
// files written, then WriteTransactionReport. Whatever stops the door after
// the journal, its entries reach the report and the log, at the latest at
// the next start on the node.
#pragma once

#include <string>
#include <string_view>

#include "core/door_context.h"

namespace meridane {

// Before a transaction changes anything: the report and the log are opened,
// created where missing (default paths stored back into the configuration).
// Either failing ends the door through the error trap with nothing changed.
void OpenEntryFiles(DoorContext& ctx);

// What the transaction is about to change.
struct PendingChange {
  std::string userBefore;  // the user file's bytes as written back before and after
  std::string userAfter;   // (hostdata/user_record.h UserFileBytes); equal: no change
  std::string listPath;    // an upgrade: the list and the caller's line struck from it
  std::string listLine;
};

// Builds the transaction's entries as they stand and writes them to the
// journal with the change; from here they are sure to be written. For an
// order whose reply is its own (Transaction::ownReplyReadable) the reply is
// copied into the entries and, once the journal is on disk, deleted. A
// failure ends the door through the error trap with nothing changed.
// REQUIRES: OpenEntryFiles; the change made to ctx.user in memory (the entry
// shows the new expiration date) and not yet written.
void JournalTransaction(DoorContext& ctx, const PendingChange& change);

// Before an order's request: a reply file that no entry has copied (left by
// a door that stopped after its authoriser answered) is kept aside, readable
// by its owner only, and reported in an entry of its own in both files, so
// that every charge the authoriser made reaches the sysop. A failure ends the
// door through the error trap.
// REQUIRES: the request lock is held (no other node's order is waiting for
// its reply).
void KeepUnaccountedReply(DoorContext& ctx);

// With card numbers sealed (MERIDANE_SEAL_KEY), a file about to be kept aside
// for the sysop (a stale request, a reply no entry copied) is first rewritten
// to hold its card numbers masked, with a sealed copy of the whole, so that no
// kept file holds one readable. Nothing changes without the setting. A
// failure ends the door through the error trap.
void SealForKeeping(DoorContext& ctx, std::string_view name);

// Appends the transaction's entry to the report and then to the log. Writes
// nothing when no transaction was started, and nothing the second time for
// the same transaction. Stores the default report and log paths back into
// the configuration. A journaled transaction appends the journal's entries
// and then removes the journal. Otherwise, for a card order whose reply is
// its own the reply file (CCREPLY=) is copied into both entries and deleted
// once they are written. A file that cannot be written ends the door through
// the error trap.
void WriteTransactionReport(DoorContext& ctx);

}  // namespace meridane
