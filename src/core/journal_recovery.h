// Finishing at start-up what a door stopped in the middle of an order or an
// upgrade left (the journal of core/transaction_journal.h).
//
// A door stopped in between (killed, power lost, a full disk, an I/O error)
// leaves the journal; the next start of the door on the node, before anything
// else, appends whichever entry is missing (each exactly once, marked as
// written on recovery, saying whether the user file and the list show the
// change), deletes the order's reply if it is still there (its entries hold
// it), and removes the journal. A journal that is not one (damaged, of
// another version, planted) is never acted on: it is kept aside for the
// sysop, and the start-up tells the sysop where.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "core/transaction_journal.h"
#include "hostdata/dos_files.h"

namespace meridane {

// A journal that cannot be read is kept aside as MERIDANE.JNL.UNREADABLE-
// and the date and time (hostdata/file_aside.h).
inline constexpr std::string_view kUnreadableJournalTag = "UNREADABLE";

struct JournalRecovery {
  bool found = false;     // a journal was waiting
  int reportWritten = 0;  // entries appended on recovery
  int logWritten = 0;
  int error = 0;  // the file services' error; the journal then stays
  // The host path of a journal that could not be read, where it is kept
  // aside now; empty when there was none.
  std::string keptAside;
};

// At start-up, before anything else: finishes a journal left in the node's
// directory, and removes the hidden files a killed door left beside it. A
// journal that cannot be read is kept aside (hostdata/file_aside.h) for the
// sysop. On an error the journal stays for the next start.
JournalRecovery RecoverJournal(const DosFiles& files, const LocalDateTime& now);

// What waits on the node for the sysop's attention, for the node check: a
// journal the next start will finish, journals kept aside because they could
// not be read, and a reply at `replyPath` (CCREPLY=, empty for none) that no
// entry has copied. Only looks; changes nothing.
struct WaitingTransaction {
  std::string subject;  // the file's name or setting
  std::string message;
  std::string name;  // the file as configured
  // Something only the sysop can settle (a journal kept aside), rather than
  // what the next call settles by itself.
  bool problem = false;
};
std::vector<WaitingTransaction> FindWaitingTransactions(const DosFiles& files,
                                                        std::string_view replyPath);

}  // namespace meridane
