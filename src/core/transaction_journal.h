// The journal of a transaction that changes the caller's files: written
// beside the node's files (MERIDANE.JNL in the node's directory, readable by
// its owner only, flushed to disk with its directory) after the report and
// the log have been opened and before the user file or the upgrade list is
// changed, and removed once both entries are written. It holds the two
// entries exactly as they are to be appended (so a card number is in it only
// where the report entry shows it), where and how long the report and the log
// were when it was written, and what the change does to the user file and
// the list. What a door stopped in between leaves is finished at the next
// start (core/journal_recovery.h).
//
// The bytes: the line "MERIDANE JOURNAL 1", then every field of
// TransactionJournal in one fixed order, each as its name, a blank, the
// length of its value in bytes, CR LF, the value, CR LF; then the field END,
// empty. Lengths and numbers are decimal digits without a leading zero.
//
//   MERIDANE JOURNAL 1<CR><LF>
//   REPORT 22<CR><LF>/srv/bbs/MERIDANE.RPT<CR><LF>
//   REPORTSIZE 4<CR><LF>1187<CR><LF>
//   ...
//   END 0<CR><LF><CR><LF>
//
// One table of fields (transaction_journal.cpp) drives the writer and the
// reader, so a field is named once. The reader takes nothing on trust: a
// journal of another version, missing a field, with a field out of order,
// with a length that does not end at its CR LF, a number that is not one, or
// anything after END is not a journal at all, and the recovery keeps it aside
// for the sysop instead of acting on it. A new field goes into the table (and
// the struct); a journal of the previous layout must then still be read, or
// the version goes up and the reader keeps reading the old one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  bool operator==(const TransactionJournal&) const = default;
};

// The journal's bytes. The report's and the log's paths must not be empty
// and the sizes not negative, or the bytes do not read back.
std::string JournalBytes(const TransactionJournal& journal);
// The journal from its bytes; nothing when they are not a whole journal,
// exactly as JournalBytes writes one.
std::optional<TransactionJournal> ParseJournal(std::string_view bytes);

// The fields' names in the order they are written, END not included.
std::vector<std::string_view> JournalFieldNames();

// Writes the journal atomically and durably (hostdata CreateOwnerOnlyFile).
int WriteJournal(const DosFiles& files, const TransactionJournal& journal);
// Removes the journal and flushes its directory.
int RemoveJournal(const DosFiles& files);

}  // namespace meridane
