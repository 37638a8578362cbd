#include "core/ready_to_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "core/door_exit.h"
#include "hostdata/account_names.h"
#include "hostdata/dos_error.h"
#include "hostdata/file_lock.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

// A file the record needs that could not be had, and why.
struct Unusable {
  std::string hostPath;
  int error = 0;
};

std::string OwnerAndMode(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + AccountName(info.st_uid) + ", group " + GroupName(info.st_gid) + ", mode " +
         mode;
}

std::optional<Unusable> TryAppend(const DosFiles& files, const std::string& name, bool ownerOnly) {
  if (const int error = files.AppendEntry(name, {}, ownerOnly)) {
    return Unusable{files.Resolve(name), error};
  }
  return std::nullopt;
}

std::optional<Unusable> TryLock(const DosFiles& files, const std::string& name) {
  const FileLock lock(files, name, FileLock::Wait::Block);
  if (!lock.held()) return Unusable{files.Resolve(name + ".LCK"), lock.error()};
  return std::nullopt;
}

// Whether the order will go to the authoriser: CCBATCH= names a program
// that is there and that the trust rule lets the door run (what the
// authorisation step asks before it takes the request's lock).
bool AuthorisedOnline(const DoorContext& ctx) {
  const std::string_view command = ctx.config.ccBatch;
  const std::size_t start = command.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string program(command.substr(start, command.find(' ', start) - start));
  return ctx.files.Exists(program) && ctx.files.Judge(program).Ok();
}

// The request's lock is only tried: another node's request is the busy
// path, not a fault. A lock file the file services refuse is one.
std::optional<Unusable> TryRequestLock(const DosFiles& files, const std::string& name) {
  const FileLock lock(files, name, FileLock::Wait::Try);
  if (!lock.held() && !lock.contended()) {
    return Unusable{files.Resolve(name + ".LCK"), lock.error()};
  }
  return std::nullopt;
}

// A reply left from an earlier order is read (and kept aside) before this
// order's request goes out: one the door may not read would end the order
// after the card, so it is opened here as it will be then.
std::optional<Unusable> TryLeftReply(const DosFiles& files, const std::string& name) {
  if (name.empty() || !files.Exists(name)) return std::nullopt;
  const int error = files.ForEachBlock(
      name, [](std::string_view) { return false; }, 4096, Links::Guarded);
  if (error != 0) return Unusable{files.Resolve(name), error};
  return std::nullopt;
}

std::optional<Unusable> FirstUnusable(DoorContext& ctx, Recording recording,
                                      std::string_view listPath) {
  const DosFiles& files = ctx.files;
  const DoorConfig& config = ctx.config;
  if (auto failed = TryLock(files, config.reportPath)) return failed;
  if (auto failed = TryAppend(files, config.reportPath, true)) return failed;
  if (auto failed = TryAppend(files, config.logPath, false)) return failed;
  if (recording == Recording::Order && !config.ccFile.empty() && AuthorisedOnline(ctx)) {
    if (auto failed = TryRequestLock(files, config.ccFile)) return failed;
    if (auto failed = TryLeftReply(files, config.ccReply)) return failed;
  }
  if (!listPath.empty() && files.Exists(listPath)) {
    const std::string list(listPath);
    if (auto failed = TryLock(files, list)) return failed;
    if (auto failed = TryAppend(files, list, false)) return failed;
  }
  return std::nullopt;
}

// Whether `failed` is the report's or its lock's (then the report is not
// written to), or the log's.
bool IsFileOrItsLock(const DoorContext& ctx, const std::string& name, const Unusable& failed) {
  const std::string path = ctx.files.Resolve(name);
  return failed.hostPath == path || failed.hostPath == path + ".LCK";
}

}  // namespace

std::string UnusableFileLine(const std::string& hostPath) {
  std::string line = "The door's account " + AccountName(::geteuid()) + " cannot use " + hostPath;
  struct stat info {};
  if (::lstat(hostPath.c_str(), &info) == 0) return line + " (" + OwnerAndMode(info) + ")";
  const std::size_t slash = hostPath.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : hostPath.substr(0, slash);
  if (::stat(directory.c_str(), &info) == 0) {
    return line + " (not there; its directory " + OwnerAndMode(info) + ")";
  }
  return line + " (not there, nor its directory)";
}

void RequireRecordable(DoorContext& ctx, Recording recording, std::string_view listPath) {
  DefaultReportPaths(ctx.config);
  const bool order = recording == Recording::Order;
  const std::optional<Unusable> failed =
      FirstUnusable(ctx, recording, order ? std::string_view{} : listPath);
  if (!failed) return;

  // A file refused by the link rule is named as the error trap names it;
  // the entries written below would make the file services forget it.
  const std::string refused = ctx.files.RefusedFile();

  Terminal& t = ctx.terminal;
  t.NewLine();
  t.SetColour(Colour::Yellow);
  t.SendLine(order ? kOrdersUnavailableLine : kUpgradesUnavailableLine);
  const std::string why = UnusableFileLine(failed->hostPath);
  t.SysopLine("");
  t.SysopLine(why);
  if (failed->error == kDosAccessDenied && !refused.empty()) {
    t.SysopLine(std::string(kRefusedFileLine) + refused);
  }
  // Nothing was started: the entry below is the call's record, and an ending
  // that follows (a hang-up in the error trap's pause) writes no other.
  ctx.transaction.reported = true;
  const std::string entry = FatalErrorEntry(
      ctx.clock.Now(), ctx.user.Line(kNameEntry),
      std::string(order ? "No order could be taken. " : "No upgrade could be taken. ") + why);
  t.Flush();
  if (!IsFileOrItsLock(ctx, ctx.config.reportPath, *failed)) {
    [[maybe_unused]] const int ignored = AppendReportEntry(ctx.files, ctx.config.reportPath, entry);
  }
  if (!IsFileOrItsLock(ctx, ctx.config.logPath, *failed)) {
    [[maybe_unused]] const int ignored = ctx.files.AppendEntry(ctx.config.logPath, entry, false);
  }
  const int trap = TrapNumberForDosError(failed->error);
  if (trap != 0) ErrorExit(ctx, trap, 0);
  ErrorExit(ctx, 0, failed->error);
}

}  // namespace meridane
