#include "core/transaction_log.h"

#include <optional>

#include "calendar/day_number.h"
#include "core/door_exit.h"
#include "core/order_reply.h"
#include "core/order_under_way.h"
#include "hostdata/little_endian.h"
#include "order_rules/card_seal.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

// The expiration date the record holds now, as the host will read it back: a
// record without a date shows "00/00/00".
std::string RecordExpiryText(const UserRecord& user) {
  if (user.raw.size() < kExpiryOffset + 2) return DayNumberToText(user.expiryDay);
  return DayNumberToText(ReadU16(user.raw, kExpiryOffset));
}

TransactionEntry EntryOf(const DoorContext& ctx, const OrderOutcome& outcome,
                         const std::vector<std::string>& notes) {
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
  entry.status = StatusOf(outcome);
  if (!ctx.config.sealKey.empty() && IsCardOrder(*t.kind) &&
      entry.status == TransactionStatus::NotProcessed && !t.card.cardNumber.empty()) {
    entry.sealedCardNumber = SealCardNumber(ctx.config.sealKey, t.card.cardNumber);
  }
  entry.upgradeGranted = t.upgradeGranted;
  entry.upgradeProfile = t.upgradeProfile;
  entry.notes = notes;
  entry.authorizationResponse = outcome.authorizationResponse;
  return entry;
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

HeldEntryFiles HoldEntryFiles(DoorContext& ctx) {
  DefaultReportPaths(ctx.config);
  HeldEntryFiles held;
  held.report = std::make_unique<HeldReport>(ctx.files, ctx.config.reportPath);
  if (int error = held.report->error()) FileErrorExit(ctx, error);
  held.log = ctx.files.HoldEntryFile(ctx.config.logPath, false);
  if (int error = held.log->error()) FileErrorExit(ctx, error);
  return held;
}

TransactionEntries CurrentEntries(const DoorContext& ctx) {
  const TransactionEntry entry = EntryOf(ctx, ctx.transaction.outcome, ctx.transaction.notes);
  return {ReportEntry(entry), LogEntry(entry)};
}

EntriesAwaitingReply EntriesWithOutcome(const DoorContext& ctx, const OrderOutcome& outcome,
                                        const std::vector<std::string>& notes) {
  const TransactionEntry entry = EntryOf(ctx, outcome, notes);
  EntriesAwaitingReply out;
  out.entries.report = ReportEntry(entry, &out.reportReplyAt);
  out.entries.log = LogEntry(entry, &out.logReplyAt);
  return out;
}

void AppendToReportAndLog(DoorContext& ctx, std::string_view report, std::string_view log) {
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, report)) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, log, false)) {
    FileErrorExit(ctx, error);
  }
}

void AppendToReportAndLog(DoorContext& ctx, HeldEntryFiles& held, std::string_view report,
                          std::string_view log) {
  if (int error = held.report->Append(report)) FileErrorExit(ctx, error);
  if (int error = held.log->Append(log)) FileErrorExit(ctx, error);
}

void WriteTransactionReport(DoorContext& ctx) {
  Transaction& t = ctx.transaction;
  if (!t.kind || t.reported) return;
  // Marked first: an error or a hang-up while writing must not start a
  // second entry.
  t.reported = true;
  DefaultReportPaths(ctx.config);

  const std::optional<std::string> reply = TakeOwnReply(ctx);
  const bool replyRead = reply.has_value();
  const TransactionEntries entries = CurrentEntries(ctx);

  // A hang-up or the end of the caller's time found while the output goes out
  // is held until both entries are written: the entry is already marked as
  // written, so acting on it in between would lose it.
  const bool holding = !ctx.terminal.Suspended();
  if (holding) ctx.terminal.Suspend();
  ctx.terminal.Flush();
  // An order that ran its authoriser has a journal on disk: the entries take
  // its place there before they are appended, so that they are written once.
  DecideOrderUnderWay(ctx, entries, reply);
  if (replyRead && ctx.transaction.underWayJournaled) RemoveOwnReply(ctx);
  AppendToReportAndLog(ctx, entries.report, entries.log);
  if (replyRead && !ctx.transaction.underWayJournaled) RemoveOwnReply(ctx);
  FinishOrderUnderWay(ctx);
  if (holding) ctx.terminal.Resume();
}

}  // namespace meridane
