// Writing the call's one transaction to the report and the log: the glue
// between the door's state and the entry texts of order_rules/transaction_report.h.
// Called by the order's endings, by the durable change (core/durable_change.h)
// once its files are written, and by the carrier-lost and time-expired
// endings for a transaction cut short.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/door_context.h"
#include "order_rules/report_append.h"

namespace meridane {

// Before a transaction changes anything: the report and the log are opened,
// created where missing (default paths stored back into the configuration).
// Either failing ends the door through the error trap with nothing changed.
void OpenEntryFiles(DoorContext& ctx);

// The report (with its lock) and the log opened as OpenEntryFiles opens
// them, and held for the one append of a change's entries after it
// (AppendToReportAndLog below), which then neither opens nor judges them
// again.
struct HeldEntryFiles {
  std::unique_ptr<HeldReport> report;
  std::unique_ptr<HeldEntryFile> log;
};
HeldEntryFiles HoldEntryFiles(DoorContext& ctx);

// The transaction's entry for the report and for the log.
struct TransactionEntries {
  std::string report;
  std::string log;
};

// The entries as the door's state stands now: the record as it is in memory
// (the new expiration date of a change made there), the order's outcome
// (with a reply copied by order_reply.h TakeOwnReply) and its notes.
// REQUIRES: ctx.transaction.kind is set.
TransactionEntries CurrentEntries(const DoorContext& ctx);

// The entries as CurrentEntries builds them, for `outcome` and `notes` in
// place of the order's own, and where in each the authoriser's reply line
// stands or would stand (order_rules/transaction_report.h).
struct EntriesAwaitingReply {
  TransactionEntries entries;
  std::size_t reportReplyAt = 0;
  std::size_t logReplyAt = 0;
};
EntriesAwaitingReply EntriesWithOutcome(const DoorContext& ctx, const OrderOutcome& outcome,
                                        const std::vector<std::string>& notes);

// Appends `report` to the report, then `log` to the log. A file that cannot
// be written ends the door through the error trap.
void AppendToReportAndLog(DoorContext& ctx, std::string_view report, std::string_view log);
// The same through the files held since before the change.
void AppendToReportAndLog(DoorContext& ctx, HeldEntryFiles& held, std::string_view report,
                          std::string_view log);

// Appends the transaction's entry to the report and then to the log. Writes
// nothing when no transaction was started, and nothing once its entries are
// written or held by a journal (Transaction::reported). Stores the default
// report and log paths back into the configuration. For a card order whose
// reply is its own the reply file (CCREPLY=) is copied into both entries and
// deleted once they are written. A file that cannot be written ends the door
// through the error trap.
void WriteTransactionReport(DoorContext& ctx);

}  // namespace meridane
