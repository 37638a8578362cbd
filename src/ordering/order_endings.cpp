#include "ordering/order_endings.h"

#include <string>

#include "core/door_exit.h"
#include "core/transaction_log.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

constexpr std::string_view kNoProfileChange = "NONE";

// Once the order is decided it runs to its entry: a hang-up or the end of the
// caller's time is held from here and acted on at the closing screen.
void HoldEvents(DoorContext& ctx) {
  ctx.terminal.Suspend();
  ctx.terminal.Flush();
}

void Report(DoorContext& ctx, ReplyLock& replyLock) {
  WriteTransactionReport(ctx);
  replyLock.reset();
}

// The common end: the events back, the closing screen, the exit.
[[noreturn]] void Finish(DoorContext& ctx, const std::string& screen) {
  Terminal& t = ctx.terminal;
  t.Resume();
  t.NewLine();
  t.lineCount = 0;
  if (const int error = t.ShowTextFile(ctx.files, screen)) FileErrorExit(ctx, error);
  DoorExit(ctx);
}

void CheckSaved(DoorContext& ctx, int error) {
  if (error != 0) FileErrorExit(ctx, error);
}

// An extra: balance credits, which only a version-4 record holds.
void ApplyExtra(DoorContext& ctx) {
  const OrderChoice& choice = ctx.transaction.choice;
  if ((choice.accountCredit > 0 || choice.netmailCredit > 0) && ctx.host.version == 4) {
    CheckSaved(ctx, SaveBalanceChange(ctx.user, ctx.files, ctx.config.userFilePath,
                                      choice.accountCredit, choice.netmailCredit));
  }
}

void ApplySubscription(DoorContext& ctx) {
  DoorConfig& config = ctx.config;
  config.newSubSec = std::string(TrimBlanks(config.newSubSec));
  if (config.newSubSec == kNoProfileChange) return;
  const OrderChoice& choice = ctx.transaction.choice;
  if (ctx.host.version == 3) {
    // The text user file holds neither days nor balances; a renewal leaves it.
    if (ctx.isRenewal) return;
    // An empty NEWSUBSEC= names no profile; it must not blank the caller's.
    if (!config.newSubSec.empty()) ctx.user.SetLine(kProfileEntry, config.newSubSec);
    if (config.newSubMin > 0) ctx.user.SetLine(kExpiryEntry, std::to_string(config.newSubMin));
    CheckSaved(ctx, SaveTextLines(ctx.user, ctx.files, config.userFilePath));
  } else if (ctx.host.version == 4) {
    CheckSaved(ctx,
               SaveSubscriptionChange(ctx.user, ctx.files, config.userFilePath, ctx.isRenewal,
                                      config.newSubSec, config.newSubMin, choice.daysToAdd,
                                      choice.accountCredit, choice.netmailCredit, ctx.clock.Now()));
  }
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
  HoldEvents(ctx);
  if (ctx.transaction.choice.kind == TransactionKind::Extra) {
    ApplyExtra(ctx);
  } else {
    ApplySubscription(ctx);
  }
  // The entry shows the new expiration date, so it follows the change.
  Report(ctx, replyLock);
  Finish(ctx, ClosingScreen(ctx));
}

void FinishBadCard(DoorContext& ctx, ReplyLock replyLock) {
  HoldEvents(ctx);
  Report(ctx, replyLock);
  Finish(ctx, ctx.config.screens.badCard);
}

void FinishExpiredCard(DoorContext& ctx) {
  HoldEvents(ctx);
  ReplyLock none;
  Report(ctx, none);
  Finish(ctx, ctx.config.screens.expCard);
}

}  // namespace meridane
