// Writing the call's one transaction to the report and the log: the glue
// between the door's state and the entry texts of ordering/transaction_report.h.
// Called by the order's endings, by the upgrade once it is granted, and by the
// carrier-lost and time-expired endings for a transaction cut short.
#pragma once

#include "core/door_context.h"

namespace meridane {

// Appends the transaction's entry to the report (created readable by its
// owner only) and then to the log, each in one write. Writes nothing when no
// transaction was started, and nothing the second time for the same
// transaction. Stores the default report and log paths back into the
// configuration. For a card order whose reply is its own
// (Transaction::ownReplyReadable) the reply file (CCREPLY=) is copied into
// both entries and deleted once they are written. A file that cannot be
// written ends the door through the error trap.
void WriteTransactionReport(DoorContext& ctx);

}  // namespace meridane
