#include "core/transaction_log.h"

#include <optional>

#include "calendar/day_number.h"
#include "core/door_exit.h"
#include "core/transaction_journal.h"
#include "hostdata/file_aside.h"
#include "hostdata/little_endian.h"
#include "order_rules/card_seal.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

constexpr std::string_view kOrphanTag = "ORPHAN";

bool IsCardOrder(TransactionKind kind) {
  return kind == TransactionKind::Subscription || kind == TransactionKind::Extra;
}

// The expiration date the record holds now, as the host will read it back: a
// record without a date shows "00/00/00".
std::string RecordExpiryText(const UserRecord& user) {
  if (user.raw.size() < kExpiryOffset + 2) return DayNumberToText(user.expiryDay);
  return DayNumberToText(ReadU16(user.raw, kExpiryOffset));
}

// The reply file, when this order's own, copied into the outcome; its bytes
// when it was read (it is to be deleted once the entries are safe).
std::optional<std::string> TakeReply(DoorContext& ctx) {
  Transaction& t = ctx.transaction;
  const std::string& reply = ctx.config.ccReply;
  if (!IsCardOrder(*t.kind) || !t.ownReplyReadable || reply.empty() || !ctx.files.Exists(reply)) {
    return {};
  }
  ReadResult read = ctx.files.ReadFile(reply, SIZE_MAX, Links::Guarded);
  if (read.error != 0) FileErrorExit(ctx, read.error);
  t.outcome.authorizationResponse = AuthorizationResponse(read.bytes);
  return std::move(read.bytes);
}

TransactionEntry EntryOf(DoorContext& ctx) {
  const Transaction& t = ctx.transaction;
  TransactionEntry entry;
  entry.when = ctx.clock.Now();
  entry.kind = *t.kind;
  entry.userName = ctx.user.Line(kNameEntry);
  entry.isRenewal = ctx.isRenewal;
  entry.isLapsed = ctx.isLapsed;
  entry.hostVersion = ctx.host.version;
  entry.previousExpiryText = ctx.caller.expirationDate;
  entry.newExpiryText = RecordExpiryText(ctx.user);
  entry.card = t.card;
  entry.choice = t.choice;
  entry.status = StatusOf(t.outcome);
  if (!ctx.config.sealKey.empty() && IsCardOrder(*t.kind) &&
      entry.status == TransactionStatus::NotProcessed && !t.card.cardNumber.empty()) {
    entry.sealedCardNumber = SealCardNumber(ctx.config.sealKey, t.card.cardNumber);
  }
  entry.upgradeGranted = t.upgradeGranted;
  entry.upgradeProfile = t.upgradeProfile;
  entry.notes = t.notes;
  entry.authorizationResponse = t.outcome.authorizationResponse;
  return entry;
}

void RemoveReply(DoorContext& ctx) {
  if (int error = ctx.files.RemoveFile(ctx.config.ccReply)) FileErrorExit(ctx, error);
}

}  // namespace

void OpenEntryFiles(DoorContext& ctx) {
  DefaultReportPaths(ctx.config);
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, {})) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, {}, false)) {
    FileErrorExit(ctx, error);
  }
}

void JournalTransaction(DoorContext& ctx, const PendingChange& change) {
  Transaction& t = ctx.transaction;
  DefaultReportPaths(ctx.config);
  const std::optional<std::string> reply = TakeReply(ctx);
  const TransactionEntry entry = EntryOf(ctx);

  TransactionJournal journal;
  if (reply) {
    journal.replyPath = ctx.files.Resolve(ctx.config.ccReply);
    journal.requestPath = ctx.files.Resolve(ctx.config.ccFile);
    journal.replyBytes = *reply;
  }
  journal.reportPath = ctx.files.Resolve(ctx.config.reportPath);
  journal.reportSize = std::max<std::int64_t>(0, ctx.files.FileSize(ctx.config.reportPath));
  journal.reportEntry = ReportEntry(entry);
  journal.logPath = ctx.files.Resolve(ctx.config.logPath);
  journal.logSize = std::max<std::int64_t>(0, ctx.files.FileSize(ctx.config.logPath));
  journal.logEntry = LogEntry(entry);
  if (change.userBefore != change.userAfter) {
    journal.userPath = ctx.files.Resolve(ctx.config.userFilePath);
    journal.userBefore = change.userBefore;
    journal.userAfter = change.userAfter;
  }
  if (!change.listPath.empty()) {
    journal.listPath = ctx.files.Resolve(change.listPath);
    journal.listLine = change.listLine;
  }
  if (int error = WriteJournal(ctx.files, journal)) FileErrorExit(ctx, error);
  t.journaled = true;
  t.journaledReport = std::move(journal.reportEntry);
  t.journaledLog = std::move(journal.logEntry);
  // The journal holds the reply now: it reaches both entries whatever happens.
  if (reply) RemoveReply(ctx);
}

void KeepUnaccountedReply(DoorContext& ctx) {
  const std::string& reply = ctx.config.ccReply;
  if (reply.empty() || !ctx.files.Exists(reply)) return;
  DefaultReportPaths(ctx.config);
  OpenEntryFiles(ctx);
  const ReadResult read = ctx.files.ReadFile(reply, SIZE_MAX, Links::Guarded);
  if (read.error != 0) FileErrorExit(ctx, read.error);
  const LocalDateTime now = ctx.clock.Now();
  // The entries first, the reply copied into them, so that a door stopped
  // before the reply is moved leaves it to be reported again, never kept
  // without an entry. They name where it is about to be kept.
  const std::string entry =
      KeptReplyEntry(now, AsideName(ctx.files, reply, kOrphanTag, now), read.bytes);
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, entry)) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, entry, false)) {
    FileErrorExit(ctx, error);
  }
  SealForKeeping(ctx, reply);
  if (int error = MoveFileAside(ctx.files, reply, kOrphanTag, now).error) {
    FileErrorExit(ctx, error);
  }
}

void SealForKeeping(DoorContext& ctx, std::string_view name) {
  if (ctx.config.sealKey.empty() || !ctx.files.Exists(name)) return;
  const ReadResult read = ctx.files.ReadFile(name, SIZE_MAX, Links::Guarded);
  if (read.error != 0) FileErrorExit(ctx, read.error);
  if (int error = ctx.files.ReplaceFile(name, SealedKeptFile(ctx.config.sealKey, read.bytes), true,
                                        Links::Guarded)) {
    FileErrorExit(ctx, error);
  }
}

void WriteTransactionReport(DoorContext& ctx) {
  Transaction& t = ctx.transaction;
  if (!t.kind || t.reported) return;
  // Marked first: an error or a hang-up while writing must not start a
  // second entry.
  t.reported = true;
  DefaultReportPaths(ctx.config);

  bool replyRead = false;
  std::string report = t.journaledReport;
  std::string log = t.journaledLog;
  if (!t.journaled) {
    replyRead = TakeReply(ctx).has_value();
    const TransactionEntry entry = EntryOf(ctx);
    report = ReportEntry(entry);
    log = LogEntry(entry);
  }

  // A hang-up or the end of the caller's time found while the output goes out
  // is held until both entries are written: the entry is already marked as
  // written, so acting on it in between would lose it.
  const bool holding = !ctx.terminal.Suspended();
  if (holding) ctx.terminal.Suspend();
  ctx.terminal.Flush();
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, report)) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, log, false)) {
    FileErrorExit(ctx, error);
  }
  if (t.journaled) {
    if (int error = RemoveJournal(ctx.files)) FileErrorExit(ctx, error);
  }
  if (replyRead) RemoveReply(ctx);
  if (holding) ctx.terminal.Resume();
}

}  // namespace meridane
