/*
 * Keeps a card order's record on disk while the authoriser's answer is awaited, by writing each
 * possible ending in advance. JournalOrderUnderWay stores a not-known pair of entries and one pair
 * for each kind of answer, with the offsets where the reply's line belongs. A door that carries on
 * calls DecideOrderUnderWay and then FinishOrderUnderWay, both governed by
 * Transaction::underWayJournaled. After a door that stopped, DecideUnderWayJournal makes the
 * choice from the journal and the files alone, without a DoorContext.
 */
#include "core/order_under_way.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/door_exit.h"
#include "hostdata/dos_error.h"
#include "hostdata/file_lock.h"
#include "order_rules/authorization_rules.h"
#include "order_rules/card_masking.h"
#include "order_rules/report_book.h"
#include "order_rules/report_format.h"

namespace meridane {
namespace {

// The journal's fields common to every journal of the order.
TransactionJournal OrderJournal(DoorContext& ctx) {
  TransactionJournal journal;
  journal.reportPath = ctx.files.Resolve(ctx.config.reportPath);
  // A negative result from FileSize is recorded as 0, so the journal never holds a size below
  // zero.
  journal.reportSize = std::max<std::int64_t>(0, ctx.files.FileSize(ctx.config.reportPath));
  journal.logPath = ctx.files.Resolve(ctx.config.logPath);
  journal.logSize = std::max<std::int64_t>(0, ctx.files.FileSize(ctx.config.logPath));
  journal.replyPath = ctx.files.Resolve(ctx.config.ccReply);
  journal.requestPath = ctx.files.Resolve(ctx.config.ccFile);
  return journal;
}

// The entry with the reply's line set in where it goes; its digits masked
// (the recovery may not know the card to mask it by, nor whether the report
// keeps it sealed).
std::string WithReply(const std::string& entry, std::int64_t at, std::string_view response) {
  // With an offset of 120 in a 300-byte entry, the result is the first 120 bytes, the indented
  // masked reply, a line end, then the remaining 180 bytes. The offset must not lie past the
  // entry's end, or substr throws.
  const auto offset = static_cast<std::size_t>(at);
  // An empty answer adds no line at all, not an indented blank one.
  if (response.empty()) return entry;
  return entry.substr(0, offset) + std::string(kEntryIndent) +
         MaskLongDigitRuns(std::string(response)) + std::string(kEntryLineEnd) +
         entry.substr(offset);
}

// The line the recovery adds after the head: the record is never changed.
std::string RecordUnchanged(const std::string& entry) {
  // The head is the front part of the entry, so its length is also where the rest begins.
  const std::string_view head = EntryHead(entry);
  return std::string(head) + std::string(kRecordChangedLabel) + std::string(kNoText) +
         std::string(kEntryLineEnd) + entry.substr(head.size());
}

}  // namespace

void JournalOrderUnderWay(DoorContext& ctx) {
  const Transaction& t = ctx.transaction;
  TransactionJournal journal = OrderJournal(ctx);
  journal.underWay = true;

  // The fallback for when no reply can be read. The extra note goes into a copy of the notes, so
  // the variants below do not carry it.
  OrderOutcome unknown = t.outcome;
  unknown.notProcessed = true;
  std::vector<std::string> notes = t.notes;
  notes.emplace_back(kAuthoriserNotKnownNote);
  const TransactionEntries none = EntriesWithOutcome(ctx, unknown, notes).entries;
  journal.reportEntry = none.report;
  journal.logEntry = none.log;

  const auto variant = [&ctx, &t](auto set, std::string& report, std::int64_t& reportAt,
                                  std::string& log, std::int64_t& logAt) {
    // A fresh copy for each variant, so the flag set for one never shows in the next.
    OrderOutcome outcome = t.outcome;
    // The answer is not known yet: the offsets kept beside the entries let WithReply set its line
    // in later.
    outcome.authorizationResponse.clear();
    set(outcome);
    const EntriesAwaitingReply built = EntriesWithOutcome(ctx, outcome, t.notes);
    report = built.entries.report;
    reportAt = static_cast<std::int64_t>(built.reportReplyAt);
    log = built.entries.log;
    logAt = static_cast<std::int64_t>(built.logReplyAt);
  };
  variant([](OrderOutcome& o) { o.accepted = true; }, journal.acceptedReport,
          journal.acceptedReportAt, journal.acceptedLog, journal.acceptedLogAt);
  variant([](OrderOutcome& o) { o.rejected = true; }, journal.rejectedReport,
          journal.rejectedReportAt, journal.rejectedLog, journal.rejectedLogAt);
  variant([](OrderOutcome& o) { o.notProcessed = true; }, journal.pendingReport,
          journal.pendingReportAt, journal.pendingLog, journal.pendingLogAt);

  if (int error = WriteJournal(ctx.files, journal)) FileErrorExit(ctx, error);
  // Raised only once the journal is written, since DecideOrderUnderWay and FinishOrderUnderWay
  // take it to mean that one is on disk.
  ctx.transaction.underWayJournaled = true;
}

void DecideOrderUnderWay(DoorContext& ctx, const TransactionEntries& entries,
                         const std::optional<std::string>& reply) {
  if (!ctx.transaction.underWayJournaled) return;
  TransactionJournal journal = OrderJournal(ctx);
  journal.reportEntry = entries.report;
  journal.logEntry = entries.log;
  if (reply) {
    journal.replyBytes = *reply;
  } else {
    // With no reply copied, the decided journal names neither file, so it lays no claim to a reply
    // its entries do not hold.
    journal.replyPath.clear();
    journal.requestPath.clear();
  }
  if (int error = WriteJournal(ctx.files, journal)) FileErrorExit(ctx, error);
}

void FinishOrderUnderWay(DoorContext& ctx) {
  if (!ctx.transaction.underWayJournaled) return;
  // Lowered before the removal, so that a failure there enters the error trap with the flag
  // already down.
  ctx.transaction.underWayJournaled = false;
  if (int error = RemoveJournal(ctx.files)) FileErrorExit(ctx, error);
}

std::optional<TransactionJournal> DecideUnderWayJournal(const DosFiles& files,
                                                        const TransactionJournal& journal,
                                                        int& error) {
  error = 0;
  TransactionJournal decided;
  decided.reportPath = journal.reportPath;
  decided.reportSize = journal.reportSize;
  decided.logPath = journal.logPath;
  decided.logSize = journal.logSize;
  // The not-known pair stands unless a reply is read below: a lock not had, a missing reply or a
  // failed read all keep it.
  decided.reportEntry = RecordUnchanged(journal.reportEntry);
  decided.logEntry = RecordUnchanged(journal.logEntry);
  {
    // Another node at its authoriser now has kept this order's request and
    // reply aside, each reported; what lies there is its own.
    std::optional<FileLock> lock;
    // Only tried, so that start-up does not wait for another node's order. With an empty request
    // path no lock is taken, and both the reply and the request are left alone.
    if (!journal.requestPath.empty()) lock.emplace(files, journal.requestPath, FileLock::Wait::Try);
    if (lock && lock->held()) {
      if (!journal.replyPath.empty() && files.Exists(journal.replyPath)) {
        // Read as every reply is: a file the trust rule refuses is no answer.
        const ReadResult read = files.ReadFile(journal.replyPath, SIZE_MAX, Links::Guarded);
        if (read.error == 0) {
          // A reply with no first line is classified as an empty line, so it still chooses one of
          // the three pairs.
          const std::string line = NormalizeReplyLine(FirstReplyLine(read.bytes).value_or(""));
          const std::string response = AuthorizationResponse(read.bytes);
          const TransactionJournal& j = journal;
          switch (ClassifyReply(line)) {
            case ReplyResult::Accepted:
              decided.reportEntry = WithReply(j.acceptedReport, j.acceptedReportAt, response);
              decided.logEntry = WithReply(j.acceptedLog, j.acceptedLogAt, response);
              break;
            case ReplyResult::Rejected:
              decided.reportEntry = WithReply(j.rejectedReport, j.rejectedReportAt, response);
              decided.logEntry = WithReply(j.rejectedLog, j.rejectedLogAt, response);
              break;
            case ReplyResult::NotProcessed:
              decided.reportEntry = WithReply(j.pendingReport, j.pendingReportAt, response);
              decided.logEntry = WithReply(j.pendingLog, j.pendingLogAt, response);
              break;
          }
          // This must follow WithReply: the stored offsets were counted in entries without this
          // line, and adding it first would shift everything behind the head.
          decided.reportEntry = RecordUnchanged(decided.reportEntry);
          decided.logEntry = RecordUnchanged(decided.logEntry);
          decided.replyPath = journal.replyPath;
          decided.requestPath = journal.requestPath;
          decided.replyBytes = read.bytes;
        }
      }
      // The request holds the card number; the order is accounted for by
      // the journal still on disk.
      error = files.RemoveFileDurably(journal.requestPath);
      // A request already gone counts as removed: a recovery stopped between this removal and the
      // write below starts again from the same under-way journal.
      if (error == kDosFileNotFound) error = 0;
      if (error != 0) return {};
    }
  }
  // Written last, so that until it succeeds the next start still finds the under-way journal and
  // can decide again.
  error = WriteJournal(files, decided);
  if (error != 0) return {};
  return decided;
}

}  // namespace meridane
