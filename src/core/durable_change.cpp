#include "core/durable_change.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>

#include "core/door_exit.h"
#include "core/order_reply.h"
#include "core/transaction_journal.h"
#include "core/transaction_log.h"

namespace meridane {
namespace {

// One change under way: the entries as journaled, appended as they stand
// there (not built again, so the report shows what the journal promised).
class DurableChange {
 public:
  DurableChange(DoorContext& ctx, HeldEntryFiles& entryFiles)
      : ctx_(ctx), entryFiles_(entryFiles) {}
  DurableChange(const DurableChange&) = delete;
  DurableChange& operator=(const DurableChange&) = delete;

  bool journaled() const { return entries_.has_value(); }

  void Journal(const ChangedFiles& files) {
    assert(!journaled());
    Transaction& t = ctx_.transaction;
    DefaultReportPaths(ctx_.config);
    const std::optional<std::string> reply = TakeOwnReply(ctx_);
    TransactionEntries entries = CurrentEntries(ctx_);

    TransactionJournal journal;
    if (reply) {
      journal.replyPath = ctx_.files.Resolve(ctx_.config.ccReply);
      journal.requestPath = ctx_.files.Resolve(ctx_.config.ccFile);
      journal.replyBytes = *reply;
    }
    // The files held open since before the change, by the names they were
    // found at then.
    const HeldEntryFile& report = entryFiles_.report->file();
    journal.reportPath = report.hostPath();
    journal.reportSize = std::max<std::int64_t>(0, report.SizeAtName());
    journal.reportEntry = entries.report;
    journal.logPath = entryFiles_.log->hostPath();
    journal.logSize = std::max<std::int64_t>(0, entryFiles_.log->SizeAtName());
    journal.logEntry = entries.log;
    if (files.userBefore != files.userAfter) {
      journal.userPath = ctx_.files.Resolve(ctx_.config.userFilePath);
      journal.userBefore = files.userBefore;
      journal.userAfter = files.userAfter;
    }
    if (!files.listPath.empty()) {
      journal.listPath = ctx_.files.Resolve(files.listPath);
      journal.listLine = files.listLine;
    }
    // In place of an order's journal written before its request.
    if (int error = WriteJournal(ctx_.files, journal)) FileErrorExit(ctx_, error);
    t.underWayJournaled = false;
    entries_ = std::move(entries);
    // The journal holds the entries: from here they are sure to be written,
    // and a carrier-lost or time-out ending must not write them again.
    t.reported = true;
    // The journal holds the reply too: it reaches both entries whatever
    // happens.
    if (reply) RemoveOwnReply(ctx_);
  }

  void AppendEntries() {
    ctx_.terminal.Flush();
    AppendToReportAndLog(ctx_, entryFiles_, entries_->report, entries_->log);
    if (int error = RemoveJournal(ctx_.files)) FileErrorExit(ctx_, error);
  }

 private:
  DoorContext& ctx_;
  HeldEntryFiles& entryFiles_;
  std::optional<TransactionEntries> entries_;
};

}  // namespace

bool MakeDurableChange(DoorContext& ctx, const ChangeWrites& writes,
                       std::unique_ptr<FileLock> heldUntilWritten) {
  Terminal& terminal = ctx.terminal;
  terminal.Suspend();
  terminal.Flush();
  // Nothing changes before its entries can be written; the files opened
  // here take the entries afterwards.
  HeldEntryFiles entryFiles = HoldEntryFiles(ctx);

  DurableChange change(ctx, entryFiles);
  const ChangeWritten written =
      writes([&change](const ChangedFiles& files) { change.Journal(files); });
  // The user file's failure as the file services report it, any other
  // through the error trap's numbers. A failure after the journal leaves it
  // holding the entries; one before it (the list's lock) changed nothing.
  if (written.userFileFailed) ErrorExit(ctx, 0, written.error);
  if (written.error != 0) FileErrorExit(ctx, written.error);

  const bool made = change.journaled();
  if (made) change.AppendEntries();
  heldUntilWritten.reset();
  terminal.Resume();
  return made;
}

}  // namespace meridane
