#include "ordering/authorize_order.h"

#include <memory>
#include <string>
#include <vector>

#include "core/door_exit.h"
#include "core/order_reply.h"
#include "core/order_under_way.h"
#include "core/transaction_log.h"
#include "hostdata/dos_error.h"
#include "hostdata/file_aside.h"
#include "hostdata/file_lock.h"
#include "order_rules/authorization_rules.h"
#include "order_rules/bad_card_list.h"
#include "order_rules/report_format.h"
#include "ordering/order_endings.h"

namespace meridane {
namespace {

constexpr int kTelepcFormat = 1;
constexpr std::string_view kStaleRequestTag = "STALE";
constexpr std::string_view kStaleRequestNote = "Request file left by an earlier order kept as ";
// Both before the run and when the run fails to start, nothing reached the
// card processor: the sysop charges the order by hand, as a deferred one.
constexpr std::string_view kCannotRunNote =
    "The authorisation program cannot be run, so the card was not charged. ";
constexpr std::string_view kNotStartedNote =
    "The authorisation program could not be started, so the card was not charged. ";
constexpr std::string_view kRequestNotRemovedNote =
    "The request file could not be removed and still holds the card number: ";

void Check(DoorContext& ctx, int error) {
  if (error != 0) FileErrorExit(ctx, error);
}

void ShowAttempt(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  ++ctx.transaction.outcome.attempt;
  t.SetColour(Colour::Cyan);
  t.SendText(AttemptText(ctx.transaction.outcome.attempt));
}

bool IsCardListed(DoorContext& ctx) {
  const DoorConfig& config = ctx.config;
  if (!config.rejectListPresent || !ctx.files.Exists(config.ccReject)) return false;
  BadCardMatcher matcher(ctx.transaction.card.cardNumber);
  Check(ctx,
        ctx.files.ForEachBlock(
            config.ccReject, [&matcher](std::string_view block) { return !matcher.Feed(block); },
            kBadListBlockSize, Links::Guarded));
  return matcher.matched();
}

// The decision the reply's first line carries.
[[noreturn]] void Classify(DoorContext& ctx, ReplyLock lock) {
  ctx.terminal.NewLine();
  OrderOutcome& outcome = ctx.transaction.outcome;
  switch (ClassifyReply(outcome.replyLine)) {
    case ReplyResult::Accepted:
      outcome.accepted = true;
      ApplyOrder(ctx, std::move(lock));
    case ReplyResult::Rejected:
      outcome.rejected = true;
      FinishBadCard(ctx, std::move(lock));
    case ReplyResult::NotProcessed:
      break;
  }
  outcome.notProcessed = true;
  ApplyOrder(ctx, std::move(lock));
}

// A listed card gets nothing, whether it would be charged now or later by the
// sysop: no request is written and nothing is run.
void RefuseIfListed(DoorContext& ctx) {
  if (!IsCardListed(ctx)) return;
  ctx.transaction.outcome.replyLine = std::string(kListedReplyLine);
  ctx.transaction.outcome.foundInBadList = true;
  Classify(ctx, nullptr);
}

// Another request is still waiting for the authoriser: the tries are counted
// out and the order is left to the sysop. The reply file, if any, answers
// that other request and is left alone.
[[noreturn]] void WaitAsBusy(DoorContext& ctx) {
  for (int i = 0; i < kBusyAttempts; ++i) {
    ShowAttempt(ctx);
    ctx.terminal.PauseSeconds(kRetryPauseSeconds);
  }
  ctx.transaction.outcome.notProcessed = true;
  ApplyOrder(ctx);
}

void WriteRequest(DoorContext& ctx) {
  const Transaction& order = ctx.transaction;
  const std::string request =
      ctx.config.ccFormatCode == kTelepcFormat
          ? TelepcRequestLine(order.card.cardNumber, order.card.expiryText, order.choice.amountText)
          : std::string();
  Check(ctx, ctx.files.CreateOwnerOnlyFile(ctx.config.ccFile, request));
}

// What stands in the way of running the installed authoriser; empty when
// nothing does.
std::string CannotRun(DoorContext& ctx, AuthoriserRunner& runner) {
  const std::vector<std::string> words = CommandWords(ctx.config.ccBatch);
  // Judged again where it is run: it may have changed since the start. A
  // program the trust rule refuses is one the door will not run.
  if (const TrustProblem problem = ctx.files.Judge(words.front()); !problem.Ok()) {
    return std::string(kRefusedFileLine) + problem.Text();
  }
  return runner.StartProblem(ctx.files.Resolve(words.front()));
}

// Tells the sysop at once, and in both entries, why the card was not charged.
void NoteForSysop(DoorContext& ctx, std::string note) {
  ctx.terminal.SysopLine(note);
  ctx.transaction.notes.push_back(std::move(note));
}

AuthoriserRunEnd RunCommand(DoorContext& ctx, AuthoriserRunner& runner) {
  const std::vector<std::string> words = CommandWords(ctx.config.ccBatch);
  AuthoriserCommand command;
  command.program = ctx.files.Resolve(words.front());
  command.arguments.assign(words.begin() + 1, words.end());
  command.directory = ctx.files.currentDirectory();
  command.timeLimit = AuthoriserLimit(ctx.environment);
  ctx.terminal.Flush();
  return runner.Run(command);
}

// A program that never ran took nothing: its request, which holds the full
// card number, goes, and the order is left to the sysop.
[[noreturn]] void EndNotStarted(DoorContext& ctx, const AuthoriserRunEnd& end, ReplyLock lock) {
  NoteForSysop(ctx, std::string(kNotStartedNote) + end.why);
  const int removed = ctx.files.RemoveFile(ctx.config.ccFile);
  if (removed != 0 && removed != kDosFileNotFound) {
    NoteForSysop(ctx, std::string(kRequestNotRemovedNote) + ctx.files.Resolve(ctx.config.ccFile));
  }
  ctx.transaction.outcome.notProcessed = true;
  ctx.terminal.NewLine();
  ApplyOrder(ctx, std::move(lock));
}

// A request file found while this door holds the request lock was left by a
// door that died before its authoriser took it (a live door holds the lock
// until its order is reported): it is kept aside for the sysop, and this
// order goes on with its own request.
void KeepStaleRequestAside(DoorContext& ctx) {
  SealForKeeping(ctx, ctx.config.ccFile);
  const AsideResult aside =
      MoveFileAside(ctx.files, ctx.config.ccFile, kStaleRequestTag, ctx.clock.Now());
  if (aside.error == kDosFileNotFound) return;
  Check(ctx, aside.error);
  ctx.transaction.notes.push_back(std::string(kStaleRequestNote) + aside.name);
}

// The request, the run and the reply, tried again while the authoriser
// reports that it could not reach the card processor.
[[noreturn]] void RunRequest(DoorContext& ctx, AuthoriserRunner& runner, ReplyLock lock) {
  Terminal& t = ctx.terminal;
  Transaction& order = ctx.transaction;
  OrderOutcome& outcome = order.outcome;
  ShowAttempt(ctx);
  // What the caller has been sent goes out before the request exists; from
  // here the order runs to its end whatever the line does.
  t.Flush();
  t.Suspend();
  // No charge is made that could not be reported.
  OpenEntryFiles(ctx);
  // A reply of an earlier run must not answer this order; nor may it be lost.
  KeepUnaccountedReply(ctx);
  // From the request on the card may be charged: whatever stops the door,
  // the order's record is on disk first.
  JournalOrderUnderWay(ctx);
  for (;;) {
    WriteRequest(ctx);
    const AuthoriserRunEnd end = RunCommand(ctx, runner);
    if (end.how == AuthoriserRunEnd::How::NotStarted) EndNotStarted(ctx, end, std::move(lock));
    if (end.how == AuthoriserRunEnd::How::Stopped) {
      // Whatever the stopped program left is no answer; the sysop must
      // find out from the card processor whether the card was charged.
      order.notes.emplace_back(kAuthoriserStoppedNote);
      outcome.notProcessed = true;
      t.NewLine();
      ApplyOrder(ctx, std::move(lock));
    }
    order.ownReplyReadable = true;
    if (!ctx.files.Exists(ctx.config.ccReply)) {
      outcome.notProcessed = true;
      ApplyOrder(ctx, std::move(lock));
    }
    const ReadResult reply =
        ctx.files.ReadFile(ctx.config.ccReply, kReplyReadLimit, Links::Guarded);
    if (reply.error != 0) {
      // The card may have been charged: the order is left to the sysop and
      // reported, with the reply left where the authoriser put it.
      if (!ctx.files.RefusedFile().empty()) {
        t.SysopLine(std::string(kRefusedFileLine) + ctx.files.RefusedFile());
        order.notes.push_back(std::string(kRefusedFileLine) + ctx.files.RefusedFile());
      }
      order.ownReplyReadable = false;
      outcome.notProcessed = true;
      ApplyOrder(ctx, std::move(lock));
    }
    // A reply without a line is an answer without a result word.
    outcome.replyLine = NormalizeReplyLine(FirstReplyLine(reply.bytes).value_or(""));
    if (!IsRetryStatus(outcome.replyLine)) break;
    ShowAttempt(ctx);
    t.PauseSeconds(kRetryPauseSeconds);
    if (outcome.attempt > kMaxAuthorizerRuns) {
      outcome.notProcessed = true;
      t.NewLine();
      break;
    }
    Check(ctx, ctx.files.RemoveFile(ctx.config.ccReply));
  }
  Classify(ctx, std::move(lock));
}

}  // namespace

void AuthorizeOrder(DoorContext& ctx) {
  ProcessAuthoriserRunner runner;
  AuthorizeOrder(ctx, runner);
}

void AuthorizeOrder(DoorContext& ctx, AuthoriserRunner& runner) {
  Terminal& t = ctx.terminal;
  const DoorConfig& config = ctx.config;
  Transaction& order = ctx.transaction;
  t.ClearScreen();
  t.NewLine();

  const std::vector<std::string> words = CommandWords(config.ccBatch);
  const bool installed = !words.empty() && ctx.files.Exists(words.front());
  // An authoriser that cannot run is found before the caller is told that
  // the card is being dialled and before a request holds the card number:
  // the order is deferred like one with no authoriser at all.
  const std::string cannotRun = installed ? CannotRun(ctx, runner) : std::string();
  if (!installed || !cannotRun.empty()) {
    if (!cannotRun.empty()) NoteForSysop(ctx, std::string(kCannotRunNote) + cannotRun);
    RefuseIfListed(ctx);
    t.SetColour(Colour::Green);
    t.SendLine(DeferredLine(order.card.cardTypeName));
    // Decided only once the caller has been told: a hang-up before that
    // leaves an order that nobody is to charge.
    t.Flush();
    order.outcome.notProcessed = true;
    ApplyOrder(ctx);
  }

  t.SetColour(Colour::Green);
  t.SendLine(ProcessingLine(order.card.cardTypeName));
  t.SetColour(Colour::Green);
  t.SendLine(kPleaseWaitLine);
  order.outcome.attempt = 0;

  RefuseIfListed(ctx);

  t.NewLine();
  t.SetColour(Colour::Cyan);
  t.SendText(kDialingText);
  auto lock = std::make_unique<FileLock>(ctx.files, config.ccFile, FileLock::Wait::Try);
  // Only another node's request is waited out; a lock file the file
  // services refused would send every order down the busy path unseen.
  if (!lock->held() && !lock->contended()) FileErrorExit(ctx, lock->error());
  if (!lock->held()) {
    lock.reset();
    WaitAsBusy(ctx);
  }
  if (ctx.files.Exists(config.ccFile)) KeepStaleRequestAside(ctx);
  RunRequest(ctx, runner, std::move(lock));
}

}  // namespace meridane
