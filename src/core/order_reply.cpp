#include "core/order_reply.h"

#include "core/door_exit.h"
#include "core/transaction_log.h"
#include "hostdata/file_aside.h"
#include "order_rules/authorization_rules.h"
#include "order_rules/card_masking.h"
#include "order_rules/card_seal.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

constexpr std::string_view kOrphanTag = "ORPHAN";

}  // namespace

std::optional<std::string> TakeOwnReply(DoorContext& ctx) {
  Transaction& t = ctx.transaction;
  const std::string& reply = ctx.config.ccReply;
  if (!t.kind || !IsCardOrder(*t.kind) || !t.ownReplyReadable || reply.empty() ||
      !ctx.files.Exists(reply)) {
    return {};
  }
  // The authoriser may have left its reply unflushed: it is made durable
  // before the journal (or the entries) that account for it, so a power loss
  // never leaves the journal holding a reply the disk has lost part of, nor
  // the reply's name without its bytes.
  if (int error = ctx.files.FlushFile(reply)) FileErrorExit(ctx, error);
  ReadResult read = ctx.files.ReadFile(reply, SIZE_MAX, Links::Guarded);
  if (read.error != 0) FileErrorExit(ctx, read.error);
  t.outcome.authorizationResponse = AuthorizationResponse(read.bytes);
  return std::move(read.bytes);
}

void RemoveOwnReply(DoorContext& ctx) {
  // Durably: a reply that came back after a power loss, beside entries that
  // hold it and no journal, would be reported a second time.
  if (int error = ctx.files.RemoveFileDurably(ctx.config.ccReply)) FileErrorExit(ctx, error);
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
  AppendToReportAndLog(ctx, entry, entry);
  SealForKeeping(ctx, reply);
  if (int error = MoveFileAside(ctx.files, reply, kOrphanTag, now).error) {
    FileErrorExit(ctx, error);
  }
}

void SealForKeeping(DoorContext& ctx, std::string_view name) {
  if (!ctx.files.Exists(name)) return;
  const ReadResult read = ctx.files.ReadFile(name, SIZE_MAX, Links::Guarded);
  if (read.error != 0) FileErrorExit(ctx, read.error);
  const std::string kept = ctx.config.sealKey.empty()
                               ? MaskLongDigitRuns(read.bytes)
                               : SealedKeptFile(ctx.config.sealKey, read.bytes);
  if (kept == read.bytes) return;
  if (int error = ctx.files.ReplaceFile(name, kept, true, Links::Guarded)) {
    FileErrorExit(ctx, error);
  }
}

}  // namespace meridane
