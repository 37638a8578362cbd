#include "core/start_up.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/door_exit.h"
#include "core/journal_recovery.h"
#include "core/main_menu.h"
#include "core/node_lock.h"
#include "hostdata/environment_settings.h"
#include "hostdata/text_helpers.h"
#include "order_rules/card_seal.h"
#include "order_rules/report_append.h"
#include "order_rules/transaction_report.h"
#include "serial/serial_setup.h"
#include "terminal/charset_port.h"

namespace meridane {
namespace {

constexpr std::string_view kBinaryUserFile = "USERREC.BIN";
constexpr std::string_view kTextUserFile = "USERINFO.DAT";

// A file the trust rule refused stops the call as a configuration error
// does: before the caller is asked anything, with the file, its owner and
// mode and the fix on the sysop's side.
void StopIfDistrusted(DoorContext& ctx) {
  const TrustProblem& problem = ctx.files.Distrusted();
  if (!problem.Ok()) FatalConfigError(ctx, std::string(kRefusedFileLine) + problem.Text());
}

void Stop(DoorContext& ctx, const StartProblem& problem) {
  if (problem.Ok()) return;
  StopIfDistrusted(ctx);
  if (!problem.fatalMessage.empty()) FatalConfigError(ctx, problem.fatalMessage);
  ErrorExit(ctx, problem.trapError, problem.dosError);
}

// A sealing key that is named but cannot be used stops the call before
// anything is taken: the door could not keep the card number as asked.
void LoadSealingKey(DoorContext& ctx) {
  const SealKeyLoad load = LoadSealKey(ctx.files, ctx.environment);
  if (!load.problem.empty()) {
    StopIfDistrusted(ctx);
    FatalConfigError(ctx, " " + load.problem);
  }
  ctx.config.sealKey = load.publicKey;
}

void ReadCallerInfo(DoorContext& ctx) {
  if (!ctx.files.Exists(kDropFileName)) FatalConfigError(ctx, kNoDropFileMessage);
  DropFileResult read = ReadDropFile(ctx.files, ctx.clock.Now());
  Stop(ctx, read.problem);
  ctx.caller = std::move(read.caller);
  ctx.terminal.SetUpColour(ctx.caller.colorOn);
  ctx.terminal.pageLength = ctx.caller.pageLength;
  ArmTimeLimit(ctx, ctx.caller.minutesLeft);
  ArmIdleLimit(ctx, IdleMinutes(ctx.environment));
}

void ReadHostConfig(DoorContext& ctx) {
  HostConfigLoad load = LoadHostConfig(ctx.files);
  if (load.Ok()) {
    ctx.host = std::move(load.config);
    return;
  }
  StopIfDistrusted(ctx);
  if (!load.failureMessage.empty()) ctx.terminal.SysopLine(load.failureMessage);
  ErrorExit(ctx, 0, load.dosError);
}

char DriveLetter(int drive) {
  return static_cast<char>('A' + (drive >= 1 && drive <= 26 ? drive - 1 : 2));
}

void ReadUserFile(DoorContext& ctx, const UserFileLocation& location) {
  if (location.path.empty()) FatalConfigError(ctx, kNoUserFileMessage);
  if (location.error != 0) ErrorExit(ctx, 0, location.error);
  ctx.config.userFilePath = location.path;

  UserRecordRead read = ReadUserRecord(ctx.files, ctx.config.userFilePath, ctx.host.version);
  if (read.error != 0) {
    StopIfDistrusted(ctx);
    if (ctx.host.version == 4) ErrorExit(ctx, 0, read.error);
    FileErrorExit(ctx, read.error);
  }
  ctx.user = std::move(read.record);
}

void CheckProfileLengths(DoorContext& ctx) {
  if (FindLongProfiles(ctx.config, ctx.host.version).Any()) {
    FatalConfigError(ctx, kLongProfileMessage);
  }
}

void SetUpConnection(DoorContext& ctx) {
  SerialSettings settings;
  settings.lineMode = ctx.caller.lineMode;
  settings.dataBits = ctx.caller.dataBits;
  settings.parityCode = ctx.caller.parityCode;
  settings.portSpeed = ctx.caller.portSpeed;
  settings.ctsCheckMode = static_cast<std::int16_t>(ctx.config.ctsCheckMode);
  settings.useFossil = ctx.config.useFossil;
  StatusRowsText& status = settings.status;
  status.doorTitle = ctx.config.doorTitle;
  status.portName = ctx.caller.portName;
  status.baudRate = ctx.caller.baudRate;
  status.userName = ctx.caller.userName;
  status.endTime = ctx.caller.endTime;
  status.profileName = ctx.user.Line(kProfileEntry);
  status.securityLevel = ctx.caller.securityLevel;

  Terminal& t = ctx.terminal;
  SerialSetupResult result = ctx.serialSetup
                                 ? ctx.serialSetup(ctx, settings)
                                 : SerialSetup(settings, ctx.environment, ctx.clock, t.Screen(),
                                               [&t](std::string_view line) { t.SysopLine(line); });
  if (result.fossilInitFailed || !result.failure.empty()) {
    // Nothing more goes to the port: the caller is local from here.
    result.port->Close();
    FatalConfigError(ctx, result.fossilInitFailed ? kFossilFailureMessage : result.failure);
  }
  std::unique_ptr<SerialPort> port = std::move(result.port);
  if (result.portNumber != 0) {
    port = PortForCharset(std::move(port), CharsetSettingOf(ctx.environment), ctx.caller.colorOn,
                          ctx.clock);
  }
  t.AttachPort(std::move(port), result.portNumber);
  if (result.armCarrierLost) ArmCarrierLost(ctx);
}

// What start-up kept aside of a stopped transaction's journal, for the
// report and the log.
struct KeptJournal {
  std::string path;      // "" for none
  std::string mismatch;  // why one that could be read was kept, "" when it could not be
};

// A transaction whose door stopped before its entries were written is
// finished first, before anything of this call can change the node, and
// only into the files the configuration just read names (`config`; null
// when it could not be read: a journal that cannot be read is still kept
// aside, a whole one waits).
KeptJournal FinishStoppedTransaction(DoorContext& ctx, const DoorConfig* config) {
  const JournalRecovery recovery = RecoverJournal(ctx.files, ctx.clock.Now(), config);
  if (recovery.error != 0) {
    StopIfDistrusted(ctx);
    FileErrorExit(ctx, recovery.error);
  }
  KeptJournal kept{recovery.keptAside, recovery.mismatch ? recovery.mismatch->Text() : ""};
  if (!kept.path.empty()) {
    // The welcome that follows clears the screen: the sysop gets time to
    // read the line there, as after the error trap's.
    if (recovery.mismatch) {
      ctx.terminal.SysopLine(std::string(kMismatchedJournalMessage) + kept.path + ": " +
                             kept.mismatch);
    } else {
      ctx.terminal.SysopLine(std::string(kUnreadableJournalMessage) + kept.path);
    }
    ctx.terminal.PauseSeconds(3);
  }
  return kept;
}

// The report and the log say where a journal kept aside is.
void ReportKeptJournal(DoorContext& ctx, const KeptJournal& kept) {
  if (kept.path.empty()) return;
  DefaultReportPaths(ctx.config);
  const std::string entry = kept.mismatch.empty()
                                ? UnreadableJournalEntry(ctx.clock.Now(), kept.path)
                                : MismatchedJournalEntry(ctx.clock.Now(), kept.path, kept.mismatch);
  if (int error = AppendReportEntry(ctx.files, ctx.config.reportPath, entry)) {
    FileErrorExit(ctx, error);
  }
  if (int error = ctx.files.AppendEntry(ctx.config.logPath, entry, false)) {
    FileErrorExit(ctx, error);
  }
}

// The hidden new files of a replacement whose door died before its rename
// (one beside the request holds a card number) are not left for ever.
void RemoveLeftReplacements(DoorContext& ctx, std::initializer_list<std::string> names) {
  std::vector<std::string> named;
  for (const std::string& name : names) {
    if (!name.empty()) named.push_back(name);
  }
  if (!named.empty()) ctx.files.RemoveLeftReplacements(named);
}

// The node's lock, tried again a few times while it is held: a look that
// could only take the lock for an instant (--check where the kernel's table
// of locks cannot be read) must not turn the call away.
constexpr int kNodeLockTries = 4;
constexpr std::chrono::milliseconds kNodeLockRetry{50};

void TakeNode(DoorContext& ctx, std::optional<NodeLock>& node) {
  for (int attempt = 1;; ++attempt) {
    node.reset();
    node.emplace(ctx.files);
    if (!node->taken() || attempt == kNodeLockTries) return;
    ctx.clock.Wait({}, kNodeLockRetry);
  }
}

// A lock file the trust rule refuses (another account's, its link, a FIFO,
// one others may write) would let a stranger hold or share the node: the
// call stops as for any distrusted file, the entry going to the report the
// configuration names when it can be read.
void StopIfLockDistrusted(DoorContext& ctx, std::string_view commandLine) {
  const TrustProblem problem = ctx.files.Distrusted();
  if (problem.Ok()) return;
  if (!LoadConfig(ctx.files, commandLine, ctx.config).Ok()) ctx.config = DoorConfig{};
  FatalConfigError(ctx, std::string(kRefusedFileLine) + problem.Text());
}

// Another door holds this node: its call is not disturbed and this one ends
// before it has read or changed anything, telling the sysop which door it is.
// A node that cannot be locked cannot be kept to one call: the error trap.
void RefuseHeldNode(DoorContext& ctx, const NodeLock& node, std::string_view commandLine) {
  if (node.error() != 0) {
    StopIfLockDistrusted(ctx, commandLine);
    FileErrorExit(ctx, node.error());
  }
  if (!node.taken()) return;
  ctx.ending = true;
  ctx.terminal.SysopLine("");
  ctx.terminal.SysopLine(NodeInUseLine(node.holder()));
  ctx.terminal.SysopLine("");
  DoorExit(ctx);
}

}  // namespace

UserFileLocation LocateUserFile(const DosFiles& files) {
  UserFileLocation location;
  std::string_view name;
  if (files.Exists(kBinaryUserFile)) {
    name = kBinaryUserFile;
  } else if (files.Exists(kTextUserFile)) {
    name = kTextUserFile;
  } else {
    return location;
  }
  const CurrentDirectoryResult here = files.CurrentDirectory();
  location.error = here.error;
  location.path = std::string{DriveLetter(here.drive), ':', '\\'} + here.path +
                  (here.path.empty() ? "" : "\\") + std::string(name);
  return location;
}

// The version-4 record holds a profile in 10 characters; a longer one would
// not fit the field the door writes it to.
LongProfiles FindLongProfiles(const DoorConfig& config, int hostVersion) {
  LongProfiles found;
  if (hostVersion != 4) return found;
  const std::string_view newSub = TrimBlanks(config.newSubSec);
  const std::string_view upgrade = TrimBlanks(config.upgradeSec);
  found.newSubSec =
      config.creditMode && config.hasItems && newSub != "NONE" && newSub.size() > kProfileField;
  found.upgradeSec = config.upgradeMode && upgrade.size() > kProfileField;
  return found;
}

// The authorisation program is judged before the caller can order
// anything: the door runs only a program no other account could have put
// there.
void CheckAuthoriserProgram(DoorContext& ctx) {
  const std::string_view line = TrimBlanks(ctx.config.ccBatch);
  const std::string_view program = line.substr(0, line.find(' '));
  if (program.empty()) return;
  const TrustProblem problem = ctx.files.Judge(program);
  if (!problem.Ok()) FatalConfigError(ctx, std::string(kRefusedFileLine) + problem.Text());
}

void StartDoor(DoorContext& ctx, std::string_view commandLine) {
  ctx.startedAt = ctx.clock.Monotonic();
  ArmErrorTrap(ctx);
  ArmInputEnded(ctx);
  // Held for the whole call: StartDoor returns only by the door's end.
  std::optional<NodeLock> node;
  TakeNode(ctx, node);
  RefuseHeldNode(ctx, *node, commandLine);
  ctx.files.KeepNameSummary();
  // A stopped transaction's journal is judged by the configuration, so the
  // configuration is read first; one that stops the start leaves a whole
  // journal for a start that can judge it.
  const StartProblem configured = LoadConfig(ctx.files, commandLine, ctx.config);
  const KeptJournal keptJournal =
      FinishStoppedTransaction(ctx, configured.Ok() ? &ctx.config : nullptr);
  Stop(ctx, configured);
  ReportKeptJournal(ctx, keptJournal);
  CheckAuthoriserProgram(ctx);
  // The user file is found once, here: what its replacement left goes in
  // the same look at the node's directory as the request's and the list's.
  const UserFileLocation userFile = LocateUserFile(ctx.files);
  RemoveLeftReplacements(ctx, {ctx.config.ccFile, ctx.config.listFilePath, userFile.path});
  LoadSealingKey(ctx);
  ReadCallerInfo(ctx);
  ReadHostConfig(ctx);
  ReadUserFile(ctx, userFile);
  CheckProfileLengths(ctx);
  SetUpConnection(ctx);
  ShowWelcome(ctx);
}

void RunDoor(DoorContext& ctx, std::string_view commandLine) {
  try {
    StartDoor(ctx, commandLine);
  } catch (const DoorEnded&) {
    // The exit has done its steps; the door ends here.
  }
}

}  // namespace meridane
