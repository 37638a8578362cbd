// A change to the caller's files (the user file, the upgrade list) made so
// that whatever stops the door, its entries reach the report and the log:
// the order and the upgrade say what changes and make their own writes, and
// MakeDurableChange owns the order of the steps around them:
//
//   1. the caller's events held (Terminal::Suspend), then what the caller
//      has been sent flushed;
//   2. the report and the log opened, created where missing (the report's
//      lock had and let go), and held open for step 4, which neither opens
//      nor judges them again;
//   3. the writes called: once the change is decided, and before their
//      first write, they hand what is about to change to `journal`, which
//      builds the entries as the door's state then stands (copying the
//      order's own reply into them) and writes them with the change to the
//      journal (core/transaction_journal.h), durably; an order's reply, now
//      held by the journal, is deleted; then the writes change the files;
//   4. the entries appended to the report, then to the log;
//   5. the journal removed;
//   6. what was held for the change (an order's reply lock) let go, and
//      then the caller's events, a hang-up held meanwhile acted on now.
//
// A failure in 1 to 3 before the journal is on disk ends the door through
// the error trap with nothing changed. From then on the entries are sure to
// be written: a door stopped or failing at any later step leaves the journal,
// and the next start on the node appends what is missing.
//
// The events are held before anything is flushed: a change is begun only
// once it is decided (an order's outcome, an upgrade about to be looked up),
// and a hang-up found while the last output goes out must not leave it half
// made. A caller whose hang-up should still stop the change (the upgrade,
// whose code stays in the list) flushes before handing it over.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/door_context.h"
#include "hostdata/file_lock.h"

namespace meridane {

// What the change does to the caller's files, as the journal records it.
struct ChangedFiles {
  // The user file's bytes before and after the change (hostdata/user_record.h
  // UserFileBytes); equal when the user file keeps its contents.
  std::string userBefore;
  std::string userAfter;
  // An upgrade: the list and the caller's line struck from it (upper-cased,
  // trimmed); an empty path for an order.
  std::string listPath;
  std::string listLine;
};

// What became of the writes.
struct ChangeWritten {
  int error = 0;                // the file services' first error; 0 when all was written
  bool userFileFailed = false;  // the error was the user file's
};

// Writes the journal for `files`. Called at most once per change; may end the
// door through the error trap (nothing has changed then).
using JournalChange = std::function<void(const ChangedFiles& files)>;

// The writes of a change. They call `journal` once the change is decided and
// made to the door's state in memory (the entries show it), before their
// first write; returning without calling it means the change was decided
// against (nothing was written). They may run under a lock of their own
// (the upgrade list's), calling `journal` while they hold it.
using ChangeWrites = std::function<ChangeWritten(const JournalChange& journal)>;

// The steps above. Returns true once the change is made and its entries are
// written, false when the writes decided against it (nothing journaled or
// written, no entry); the events are let go either way. A failed write ends
// the door through the error trap, a user file's with the file services'
// "Ecode error:" line; its entries are then left in the journal.
// `heldUntilWritten` is let go once the entries are written, before the
// events (or as the door unwinds from an error).
// REQUIRES: ctx.transaction.kind is set; the events are not to be let go
// before the change is made.
bool MakeDurableChange(DoorContext& ctx, const ChangeWrites& writes,
                       std::unique_ptr<FileLock> heldUntilWritten = nullptr);

}  // namespace meridane
