// The journal of a transaction that changes the caller's files: written
// beside the node's files (MERIDANE.JNL in the node's directory, readable by
// its owner only, flushed to disk with its directory) after the report and
// the log have been opened and before the user file or the upgrade list is
// changed, and removed once both entries are written. It holds the two
// entries exactly as they are to be appended (so a card number is in it only
// where the report entry shows it), where and how long the report and the log
// were when it was written, and what the change does to the user file and
// the list.
//
// A door stopped in between (killed, power lost, a full disk, an I/O error)
// leaves the journal; the next start of the door on the node, before anything
// else, appends whichever entry is missing (each exactly once, marked as
// written on recovery, saying whether the user file and the list show the
// change), deletes the order's reply if it is still there (its entries hold
// it), and removes the journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "hostdata/dos_files.h"

namespace meridane {

inline constexpr std::string_view kJournalFileName = "MERIDANE.JNL";

struct TransactionJournal {
  // The report and the log as host paths, their sizes when the journal was
  // written (an entry appended since lies beyond them), and the entries.
  std::string reportPath;
  std::int64_t reportSize = 0;
  std::string reportEntry;
  std::string logPath;
  std::int64_t logSize = 0;
  std::string logEntry;
  // The user file as a host path and its bytes before and after the change;
  // empty path when the transaction leaves the user file as it is.
  std::string userPath;
  std::string userBefore;
  std::string userAfter;
  // An upgrade: the list as a host path and the caller's line struck from it
  // (upper-cased and trimmed); empty path for an order.
  std::string listPath;
  std::string listLine;
  // An order whose reply is copied into its entries: the reply file and the
  // request file (whose lock keeps other nodes' orders away) as host paths,
  // and the reply's bytes. The door deletes the reply once the journal is on
  // disk; one stopped in between leaves it for the recovery to delete.
  std::string replyPath;
  std::string requestPath;
  std::string replyBytes;
};

std::string JournalBytes(const TransactionJournal& journal);
// The journal from its bytes; nothing when they are not a whole journal.
std::optional<TransactionJournal> ParseJournal(std::string_view bytes);

// Writes the journal atomically and durably (hostdata CreateOwnerOnlyFile).
int WriteJournal(const DosFiles& files, const TransactionJournal& journal);
int RemoveJournal(const DosFiles& files);

struct JournalRecovery {
  bool found = false;     // a journal was waiting
  int reportWritten = 0;  // entries appended on recovery
  int logWritten = 0;
  int error = 0;  // the file services' error; the journal then stays
};

// At start-up, before anything else: finishes a journal left in the node's
// directory, and removes the hidden files a killed door left beside it. A
// journal that cannot be read is kept aside (hostdata/file_aside.h) for the
// sysop. On an error the journal stays for the next start.
JournalRecovery RecoverJournal(const DosFiles& files, const LocalDateTime& now);

// What waits on the node for the sysop's attention, for the node check: a
// journal the next start will finish, and a reply at `replyPath` (CCREPLY=,
// empty for none) that no entry has copied. Only looks; changes nothing.
struct WaitingTransaction {
  std::string subject;  // the file's name or setting
  std::string message;
  std::string name;  // the file as configured
};
std::vector<WaitingTransaction> FindWaitingTransactions(const DosFiles& files,
                                                        std::string_view replyPath);

}  // namespace meridane
