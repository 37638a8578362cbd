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
// sysop, and the start-up tells the sysop where. Nor is one that names any
// file but the node's own as the configuration names them (a journal is
// written by the door of this node only, so such a journal was planted or
// belongs to a configuration since changed): whatever it says, nothing is
// appended, created or deleted because of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "core/door_config.h"
#include "core/transaction_journal.h"
#include "hostdata/dos_files.h"

namespace meridane {

// A journal that cannot be read is kept aside as MERIDANE.JNL.UNREADABLE-
// and the date and time (hostdata/file_aside.h).
inline constexpr std::string_view kUnreadableJournalTag = "UNREADABLE";
// A journal naming files the configuration does not is kept aside as
// MERIDANE.JNL.MISMATCHED- and the date and time.
inline constexpr std::string_view kMismatchedJournalTag = "MISMATCHED";

// The first path of a journal that is not the node's own file of its kind:
// which file it is, the path the journal names, and the path the configuration
// names there ("" when it names none). Nothing at all when every path the
// journal names is the node's: the report and the log as configured, the
// user file the door looks for in the node's directory, the upgrade list,
// the authoriser's reply and request.
enum class JournalFile { Report, Log, UserFile, List, Reply, Request };
struct JournalMismatch {
  JournalFile file = JournalFile::Report;
  std::string named;
  std::string configured;
  // For the sysop: "the report /home/door/.profile, where the configuration
  // names /srv/bbs/MERIDANE.RPT".
  std::string Text() const;
};
inline constexpr std::string_view kMismatchedJournalText =
    "A journal names files that are not this node's: ";
std::optional<JournalMismatch> JournalMatchesConfiguration(const TransactionJournal& journal,
                                                           const DosFiles& files,
                                                           const DoorConfig& config);

struct JournalRecovery {
  bool found = false;     // a journal was waiting
  int reportWritten = 0;  // entries appended on recovery
  int logWritten = 0;
  int error = 0;  // the file services' error; the journal then stays
  // The host path of a journal that could not be read, or that named files
  // not the node's, where it is kept aside now; empty when there was none.
  std::string keptAside;
  // Why it was kept aside when it could be read: the path it named that is
  // not the node's.
  std::optional<JournalMismatch> mismatch;
};

// At start-up, once the configuration is read and before anything of the
// call: finishes a journal left in the node's directory, and removes the
// hidden files a killed door left beside it. A journal that cannot be read,
// or that names files `config` does not, is kept aside
// (hostdata/file_aside.h) for the sysop. `config` is null when the
// configuration could not be read: a journal that reads whole then waits,
// untouched, for a start that can judge it. On an error the journal stays
// for the next start.
JournalRecovery RecoverJournal(const DosFiles& files, const LocalDateTime& now,
                               const DoorConfig* config);

// What waits on the node for the sysop's attention, for the node check: a
// journal left on the node, which the next start finishes (or keeps aside, a
// problem, when it does not read whole or names files `config` does not,
// when known), journals kept aside because they could not be read or named
// files not the node's, and a reply at `replyPath` (CCREPLY=, empty for
// none) that no entry has copied. Only looks; changes nothing.
struct WaitingTransaction {
  std::string subject;  // the file's name or setting
  std::string message;
  std::string name;  // the file as configured
  // Something only the sysop can settle (a journal kept aside), rather than
  // what the next call settles by itself.
  bool problem = false;
};
std::vector<WaitingTransaction> FindWaitingTransactions(const DosFiles& files,
                                                        std::string_view replyPath,
                                                        const DoorConfig* config = nullptr);

}  // namespace meridane
