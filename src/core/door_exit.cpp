#include "core/door_exit.h"

#include <chrono>
#include <limits>

#include "core/transaction_log.h"
#include "hostdata/dos_error.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

// A number as the door prints it: a blank (or the minus sign) before the
// digits and one blank after them.
std::string Printed(int number) {
  return std::string(number < 0 ? "" : " ") + std::to_string(number) + ' ';
}

constexpr int kFatalErrorPauseSeconds = 5;

void BeginEnding(DoorContext& ctx) {
  ctx.ending = true;
}

}  // namespace

std::string_view ErrorMessage(int errorNumber) {
  switch (errorNumber) {
    case 52:
      return "Bad file name - check your configuration.";
    case 53:
      return "File not found - check your configuration.";
    case 57:
      return "Device I/O error - check your system.";
    case 61:
      return "Your disk is full - check your system.";
    case 64:
      return "Bad file name - check your system.";
    case 67:
      return "Out of file handles - check CONFIG.SYS.";
    case 68:
      return "Selected device not available - check your system.";
    case 70:
      return "File access denied by DOS - check your system.";
    case 71:
      return "Disk Drive not ready - check your system.";
    case 72:
      return "Disk physical error - check your system.";
    case 76:
      return "Path not found - check your configuration.";
    default:
      return {};
  }
}

std::string ErrorTypeLine(int errorNumber) {
  return "Error type:" + Printed(errorNumber) + " has occurred.";
}

std::string EcodeLine(int dosError) {
  return "Ecode error:" + Printed(dosError) + ";" + Printed(0) + Printed(0);
}

void DoorExit(DoorContext& ctx) {
  BeginEnding(ctx);
  Terminal& t = ctx.terminal;
  t.lineCount = 0;
  t.NewLine();
  t.SetColour(Colour::Green);
  t.SendLine(kGoodbyeLine);
  t.NewLine();
  if (t.PortNumber() > 0) {
    t.PauseSeconds(2);
    t.ClosePort();
  }
  ConsoleModel& screen = t.Screen();
  screen.SetWindow(1, ConsoleModel::kRows);
  t.Console().SetColour(7, 0);
  t.Flush();
  throw DoorEnded{};
}

void ErrorExit(DoorContext& ctx, int errorNumber, int dosError) {
  BeginEnding(ctx);
  Terminal& t = ctx.terminal;
  if (std::string_view message = ErrorMessage(errorNumber); !message.empty()) {
    t.SysopLine(message);
  }
  if (errorNumber != 0) {
    t.SysopLine("");
    t.SysopLine(ErrorTypeLine(errorNumber));
  }
  if (dosError != 0) {
    t.SysopLine("");
    t.SysopLine(EcodeLine(dosError));
    t.SysopLine("");
  }
  t.PauseSeconds(3);
  DoorExit(ctx);
}

namespace {

// A file refused by the trust rule or the link rule is named for the sysop.
void NameRefusedFile(DoorContext& ctx, int dosError) {
  if (dosError == kDosAccessDenied && !ctx.files.RefusedFile().empty()) {
    ctx.terminal.SysopLine(std::string(kRefusedFileLine) + ctx.files.RefusedFile());
  }
}

}  // namespace

void FileErrorExit(DoorContext& ctx, int dosError) {
  NameRefusedFile(ctx, dosError);
  const int trap = TrapNumberForDosError(dosError);
  if (trap != 0) ErrorExit(ctx, trap, 0);
  ErrorExit(ctx, 0, dosError);
}

namespace {

// The caller is no longer there to be shown anything: the port closes, the
// sysop reads `line`, a transaction under way is reported, then DoorExit.
[[noreturn]] void EndWithoutCaller(DoorContext& ctx, std::string_view line) {
  BeginEnding(ctx);
  Terminal& t = ctx.terminal;
  if (t.PortNumber() > 0) t.ClosePort();
  t.SysopLine("");
  t.SysopLine(line);
  t.SysopLine("");
  WriteTransactionReport(ctx);
  DoorExit(ctx);
}

}  // namespace

void OnCarrierLost(DoorContext& ctx) {
  EndWithoutCaller(ctx, kCarrierLostLine);
}

void OnIdleEnd(DoorContext& ctx) {
  EndWithoutCaller(ctx, kIdleEndSysopLine);
}

void FatalConfigError(DoorContext& ctx, std::string_view message) {
  BeginEnding(ctx);
  Terminal& t = ctx.terminal;
  t.NewLine();
  t.SysopLine("");
  t.SysopLine(message);
  t.SysopLine("");
  DefaultReportPaths(ctx.config);
  const std::string entry = FatalErrorEntry(ctx.clock.Now(), ctx.user.Line(kNameEntry), message);
  t.Flush();
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, entry)) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, entry, false)) {
    FileErrorExit(ctx, error);
  }
  // The sysop watching a remote call gets a moment to read it (a key ends
  // the wait); the caller is not kept waiting otherwise.
  if (t.Console().WatchesRemoteCall()) t.PauseSeconds(kFatalErrorPauseSeconds);
  DoorExit(ctx);
}

void TimeExpired(DoorContext& ctx) {
  BeginEnding(ctx);
  WriteTransactionReport(ctx);
  Terminal& t = ctx.terminal;
  t.NewLine();
  t.SetColour(Colour::Yellow);
  t.SendLine(" Sorry, " + ctx.caller.firstName + " - your time has expired for this call.");
  DoorExit(ctx);
}

void ArmErrorTrap(DoorContext& ctx) {
  // A screen that cannot be opened is an error of the door's own (53 for a
  // missing file); the file service's number is shown only when the error
  // has no trap number of its own.
  ctx.terminal.ArmErrorTrap([&ctx](int trapNumber, int dosError) {
    NameRefusedFile(ctx, dosError);
    if (trapNumber != 0) ErrorExit(ctx, trapNumber, 0);
    ErrorExit(ctx, 0, dosError);
  });
}

void ArmTimeLimit(DoorContext& ctx, std::int32_t minutes) {
  if (minutes <= 0) return;
  const auto deadline = ctx.startedAt + std::chrono::minutes(minutes);
  ctx.terminal.SetTimeLimit(std::chrono::duration_cast<std::chrono::milliseconds>(deadline),
                            [&ctx] {
                              // Once an exit has begun it runs to its end.
                              if (!ctx.ending) TimeExpired(ctx);
                            });
}

void ArmIdleLimit(DoorContext& ctx, int minutes) {
  if (minutes <= 0) return;
  ctx.terminal.SetIdleLimit(std::chrono::minutes(minutes), [&ctx] {
    // Once an exit has begun it runs to its end.
    if (!ctx.ending) OnIdleEnd(ctx);
  });
}

void ArmCarrierLost(DoorContext& ctx) {
  ctx.terminal.ArmCarrierLost([&ctx] { OnCarrierLost(ctx); });
}

void ArmInputEnded(DoorContext& ctx) {
  ctx.terminal.ArmInputEnded([&ctx] { OnCarrierLost(ctx); });
}

}  // namespace meridane
