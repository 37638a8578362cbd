// The journal of a card order at its authoriser (core/transaction_journal.h,
// marked UNDERWAY): on disk before the request file holds the card, so that a
// door stopped while the authoriser runs leaves the order's whole record, and
// the next start writes its entries with the reply the authoriser left, or,
// with none, as NOT PROCESSED saying that the result is not known.
//
// The recovery never changes the user record for such an order, even when
// the reply approved it: the caller is gone, the sysop learns from the entry
// ("User record changed: NO") and gives the order in the BBS.
#pragma once

#include <optional>
#include <string>

#include "core/door_context.h"
#include "core/transaction_journal.h"
#include "core/transaction_log.h"
#include "hostdata/dos_files.h"

namespace meridane {

// Writes the order's under-way journal. REQUIRES: ctx.transaction holds an
// order with a checked card; the report and the log are opened; the request
// lock is held. A failure ends the door through the error trap, before any
// request is written.
void JournalOrderUnderWay(DoorContext& ctx);

// When the order's under-way journal is on disk: replaces it by the journal
// of the order decided (the entries about to be appended, and `reply`, the
// order's own reply's bytes, when they copy it), so the entries are written
// once whatever stops the door. Nothing otherwise. A failure ends the door
// through the error trap.
void DecideOrderUnderWay(DoorContext& ctx, const TransactionEntries& entries,
                         const std::optional<std::string>& reply);

// Once the decided order's entries are written: removes the journal that
// DecideOrderUnderWay wrote. Nothing when none was written. A failure ends
// the door through the error trap.
void FinishOrderUnderWay(DoorContext& ctx);

// For the start-up's recovery: an under-way journal turned into the journal
// of the order decided by what the authoriser left: its reply, when there and
// trusted, chooses the entries; without one they say the result is not
// known. The request file (it holds the card) is removed, and the decided
// journal written durably in place of the under-way one. Nothing is touched,
// and the order is written as not known, when another node holds the request
// lock (its own request and reply are there). On an error the under-way
// journal stays, `error` says why, and nothing is returned.
std::optional<TransactionJournal> DecideUnderWayJournal(const DosFiles& files,
                                                        const TransactionJournal& journal,
                                                        int& error);

}  // namespace meridane
