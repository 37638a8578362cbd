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
// An order at its authoriser has a journal too, written before the request
// file (which the authoriser may charge the card from) and marked UNDERWAY:
// it holds the order's entries as they are to be written when nothing tells
// how the authoriser ended (NOT PROCESSED, saying so), and, for each answer
// a reply can give, the entries as the door would write them with the
// reply's line left out and where it goes. The recovery decides between
// them by the reply it finds; the durable change that records the order
// replaces the journal with its own.
//
// The bytes: the line "MERIDANE JOURNAL 2", then every field of
// TransactionJournal in one fixed order, each as its name, a blank, the
// length of its value in bytes, CR LF, the value, CR LF; then the field END,
// empty. Lengths and numbers are decimal digits without a leading zero.
//
//   MERIDANE JOURNAL 2<CR><LF>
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
// the version goes up and the reader keeps reading the old one. Version 1
// had the fields up to REPLYBYTES: it reads as a journal of a decided change
// (UNDERWAY no).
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

  // An order at its authoriser (the request about to be written or out):
  // reportEntry and logEntry are what is written when no reply tells the
  // outcome, and the entries below, built without the reply's line, each
  // take the reply's line at their ...At offset (not beyond their size).
  // All empty for a decided change.
  bool underWay = false;
  std::string acceptedReport;
  std::int64_t acceptedReportAt = 0;
  std::string acceptedLog;
  std::int64_t acceptedLogAt = 0;
  std::string rejectedReport;
  std::int64_t rejectedReportAt = 0;
  std::string rejectedLog;
  std::int64_t rejectedLogAt = 0;
  std::string pendingReport;
  std::int64_t pendingReportAt = 0;
  std::string pendingLog;
  std::int64_t pendingLogAt = 0;

  bool operator==(const TransactionJournal&) const = default;
};

// The journal's bytes. The report's and the log's paths must not be empty
// and the sizes not negative, or the bytes do not read back.
std::string JournalBytes(const TransactionJournal& journal);
// The journal from its bytes; nothing when they are not a whole journal,
// exactly as JournalBytes writes one (or as version 1 wrote one).
std::optional<TransactionJournal> ParseJournal(std::string_view bytes);

// The fields' names in the order they are written, END not included. The
// version-1 layout had those up to REPLYBYTES.
std::vector<std::string_view> JournalFieldNames();

// Writes the journal atomically and durably (hostdata CreateOwnerOnlyFile).
int WriteJournal(const DosFiles& files, const TransactionJournal& journal);
// Removes the journal and flushes its directory.
int RemoveJournal(const DosFiles& files);

}  // namespace meridane
