#include "ordering/order_endings.h"

#include <string>

#include "core/door_exit.h"
#include "core/durable_change.h"
#include "core/transaction_log.h"
#include "hostdata/text_helpers.h"
#include "hostdata/user_record.h"

namespace meridane {
namespace {

constexpr std::string_view kNoProfileChange = "NONE";

// An order that changes nothing: once it is decided it runs to its entry, a
// hang-up or the end of the caller's time held from here until the entry is
// written (and the reply it copied let go), and acted on then.
void Report(DoorContext& ctx, ReplyLock replyLock) {
  ctx.terminal.Suspend();
  ctx.terminal.Flush();
  WriteTransactionReport(ctx);
  replyLock.reset();
  ctx.terminal.Resume();
}

// The common end: the closing screen and the exit.
[[noreturn]] void Finish(DoorContext& ctx, const std::string& screen) {
  Terminal& t = ctx.terminal;
  t.NewLine();
  t.lineCount = 0;
  if (const int error = t.ShowTextFile(ctx.files, screen)) FileErrorExit(ctx, error);
  DoorExit(ctx);
}

// The order's change, made to the record in memory; false when the record
// stays as it is.
bool ChangeRecord(DoorContext& ctx) {
  DoorConfig& config = ctx.config;
  const OrderChoice& choice = ctx.transaction.choice;
  if (choice.kind == TransactionKind::Extra) {
    // Balance credits, which only a version-4 record holds.
    if ((choice.accountCredit <= 0 && choice.netmailCredit <= 0) || ctx.host.version != 4) {
      return false;
    }
    ApplyBalanceChange(ctx.user, choice.accountCredit, choice.netmailCredit);
    return true;
  }
  config.newSubSec = std::string(TrimBlanks(config.newSubSec));
  if (config.newSubSec == kNoProfileChange) return false;
  if (ctx.host.version == 3) {
    // The text user file holds neither days nor balances; a renewal leaves it.
    if (ctx.isRenewal) return false;
    // An empty NEWSUBSEC= names no profile; it must not blank the caller's.
    if (!config.newSubSec.empty()) ctx.user.SetLine(kProfileEntry, config.newSubSec);
    if (config.newSubMin > 0) ctx.user.SetLine(kExpiryEntry, std::to_string(config.newSubMin));
    return true;
  }
  if (ctx.host.version != 4) return false;
  ApplySubscriptionChange(ctx.user, ctx.isRenewal, config.newSubSec, config.newSubMin,
                          choice.daysToAdd, choice.accountCredit, choice.netmailCredit,
                          ctx.clock.Now());
  return true;
}

const std::string& ClosingScreen(const DoorContext& ctx) {
  const ScreenPaths& screens = ctx.config.screens;
  const bool accepted = ctx.transaction.outcome.accepted;
  if (ctx.transaction.choice.kind == TransactionKind::Extra) {
    return accepted ? screens.order : screens.ordPend;
  }
  if (ctx.isRenewal) return accepted ? screens.renew : screens.renPend;
  return accepted ? screens.newSub : screens.newPend;
}

}  // namespace

void ApplyOrder(DoorContext& ctx, ReplyLock replyLock) {
  const int version = ctx.host.version;
  MakeDurableChange(
      ctx,
      [&ctx, version](const JournalChange& journal) {
        ChangedFiles files;
        files.userBefore = UserFileBytes(ctx.user, version);
        const bool changed = ChangeRecord(ctx);
        files.userAfter = UserFileBytes(ctx.user, version);
        // The entry shows the new expiration date, so it is built once the
        // change is made in memory.
        journal(files);
        if (!changed) return ChangeWritten{};
        const int error = WriteUserFile(ctx.user, ctx.files, ctx.config.userFilePath, version);
        return ChangeWritten{error, error != 0};
      },
      std::move(replyLock));
  Finish(ctx, ClosingScreen(ctx));
}

void FinishBadCard(DoorContext& ctx, ReplyLock replyLock) {
  Report(ctx, std::move(replyLock));
  Finish(ctx, ctx.config.screens.badCard);
}

void FinishExpiredCard(DoorContext& ctx) {
  Report(ctx, nullptr);
  Finish(ctx, ctx.config.screens.expCard);
}

}  // namespace meridane
