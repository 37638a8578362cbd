#include "core/node_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/door_exit.h"
#include "core/start_up.h"
#include "core/transaction_journal.h"
#include "hostdata/dos_error.h"
#include "hostdata/environment_settings.h"
#include "hostdata/text_helpers.h"
#include "order_rules/card_seal.h"
#include "order_rules/order_item.h"
#include "serial/port_open.h"
#include "serial/serial_setup.h"
#include "terminal/console_model.h"

namespace meridane {
namespace {

// The checks' own texts, for what start-up lets pass but a call would trip
// over.
constexpr std::string_view kNoDirectory = "The directory does not exist.";
constexpr std::string_view kBatchNamesNothing =
    "No file matches the command: every card order would be left for the sysop to charge.";
constexpr std::string_view kBatchIsDirectory = "The command names a directory, not a program.";
constexpr std::string_view kNoRequestName =
    "The authorisation program is run, but no request file is named.";
constexpr std::string_view kNoReplyName =
    "The authorisation program is run, but no reply file is named.";
constexpr std::string_view kRequestWaiting =
    "A request file is there from an earlier order: the next online order keeps it aside for "
    "the sysop and goes on; see whether that earlier order was charged.";
constexpr std::string_view kLockOfAnother =
    "The lock file belongs to another account, which could hold it and keep every node waiting "
    "for it; remove it, and the door makes its own, for its account alone.";
constexpr std::string_view kLockLinkOfAnother =
    "The lock file is another account's symbolic link, which the door refuses to follow: every "
    "call that needs the lock would end in the error trap. Remove it.";
constexpr std::string_view kNoRejectList =
    "Unable to locate the bad-card list: cards would not be checked against it.";
constexpr std::string_view kNoUpgradeList =
    "Unable to locate MERIDANE.LST: every upgrade code would be refused (\"your name was not "
    "found in the upgrade list\").";
constexpr std::string_view kNoPortNumber =
    "Port number 0 opens no port: a remote caller would be sent nothing.";
constexpr std::string_view kWrapperSetsPort =
    "Environment variable WCPORTID is missing. A remote call gets it from the wrapper that "
    "starts the door: check the node with the wrapper's environment, for example "
    "WCPORTID=1 WCIRQID=0 meridane --check";
constexpr std::string_view kWrapperSetsIrq =
    "Environment variable WCIRQID is missing: the wrapper that starts the door sets WCIRQID=0.";

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
}

std::string Quoted(std::string_view text) {
  return '"' + std::string(text) + '"';
}

// A start-up problem in the words the door uses for it.
std::string ProblemText(const StartProblem& problem) {
  if (!problem.fatalMessage.empty()) return Trimmed(problem.fatalMessage);
  int trap = problem.trapError;
  if (trap == 0) trap = TrapNumberForDosError(problem.dosError);
  if (trap != 0) {
    const std::string_view message = ErrorMessage(trap);
    return message.empty() ? Trimmed(ErrorTypeLine(trap)) : std::string(message);
  }
  return Trimmed(EcodeLine(problem.dosError));
}

void AddStartProblem(NodeFindings& findings, std::string_view subject, const StartProblem& problem,
                     std::string_view dosName = {}) {
  if (!problem.Ok()) findings.Problem(subject, ProblemText(problem), dosName);
}

bool IsDirectory(const std::string& hostPath) {
  std::error_code error;
  return std::filesystem::is_directory(hostPath, error);
}

bool Exists(const std::string& hostPath) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(hostPath, error));
}

// The DOS name of the directory `dosName` is in: "TEXT\" for TEXT\X.TXT, the
// name itself for one ending in a separator, "" for a bare file name.
std::string DirectoryOf(std::string_view dosName) {
  const std::size_t last = dosName.find_last_of("\\/");
  if (last == std::string_view::npos) return "";
  return std::string(dosName.substr(0, last + 1));
}

// ---------------------------------------------------------------------------
// What start-up checks.

// The configuration, as far as it can be read; false when there is none to
// go on with.
bool CheckConfig(const DosFiles& files, std::string_view commandLine, DoorConfig& config,
                 NodeFindings& findings) {
  const LocatedConfig located = LocateConfig(files, commandLine);
  if (!located.problem.Ok()) {
    const std::string name = ConfigNameOf(commandLine);
    findings.Problem(
        name, ProblemText(located.problem) + " It was looked for as named and along PATH.", name);
    return false;
  }
  config.configPath = located.path;
  const ReadResult read = files.ReadFile(located.path);
  if (read.error != 0) {
    AddStartProblem(findings, located.path, StartProblem::FileError(read.error), located.path);
    return false;
  }
  for (const ConfigLineWarning& warning : FindConfigLineWarnings(read.bytes)) {
    findings.Warning(warning.subject, warning.message + " (line " +
                                          std::to_string(warning.lineNumber) + " of " +
                                          located.path + ")");
  }
  const ConfigProblemSink collect = [&](const ConfigProblem& found) {
    const bool isFile = !found.subject.empty() && found.subject.back() != '=';
    if (!isFile) {
      AddStartProblem(findings, found.subject, found.problem);
    } else if (!findings.DirectoryMissing("TEXTPATH=", found.subject)) {
      // A missing screen; its directory is there.
      AddStartProblem(findings, "TEXTPATH=", found.problem, found.subject);
    }
    return true;
  };
  ParseConfigEach(read.bytes, config, collect);
  ValidateConfigEach(
      config, [&](std::string_view name) { return files.Exists(name); }, collect);
  return true;
}

// What the serial set-up would make of the environment for this call.
void CheckConnection(const NodeFacts& facts, const DeviceProblem& deviceProblem,
                     NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  const CallerInfo& caller = facts.caller;
  SerialSettings settings;
  settings.lineMode = caller.lineMode;
  settings.dataBits = caller.dataBits;
  settings.parityCode = caller.parityCode;
  settings.portSpeed = caller.portSpeed;
  settings.ctsCheckMode = static_cast<std::int16_t>(config.ctsCheckMode);
  settings.useFossil = config.useFossil;

  // The variables the node's wrapper sets: without the port number nothing
  // more can be told about the port.
  const bool noPort = !facts.environment.Get("WCPORTID").has_value();
  if (noPort) findings.Problem("WCPORTID", kWrapperSetsPort);
  if (!facts.environment.Get("WCIRQID").has_value()) findings.Warning("WCIRQID", kWrapperSetsIrq);
  if (noPort && facts.environment.GetOrEmpty("COMBASE").empty()) return;

  std::int16_t irqNumber = 0;
  const PortOpenValues values = OpenValuesFor(settings, facts.environment, irqNumber);
  if (values.fossilFlag == 1) {
    if (values.portNumber <= 0) findings.Problem("WCPORTID", Trimmed(kFossilFailureMessage));
    return;
  }
  if (values.portNumber == 0) {
    findings.Problem("WCPORTID", kNoPortNumber);
    return;
  }
  const std::string variable = "MERIDANE_COM" + std::to_string(values.portNumber);
  const std::string device = SerialDevicePath(values.portNumber, facts.environment);
  const std::string wrong = device.empty()
                                ? "port " + std::to_string(values.portNumber) + " names no device"
                                : deviceProblem(device);
  if (!wrong.empty()) {
    findings.Problem(variable, Trimmed(kComPortFailure) + " (" + wrong + ")");
  }
}

// The terminal a remote call is shown on.
void CheckConsole(const Environment& environment, const DeviceProblem& deviceProblem,
                  NodeFindings& findings) {
  const std::string console = environment.GetOrEmpty("MERIDANE_CONSOLE");
  if (console.empty()) return;
  const std::string wrong = deviceProblem(console);
  if (!wrong.empty())
    findings.Problem("MERIDANE_CONSOLE", "The call cannot be shown there: " + wrong);
}

// The door's own settings in the environment: a value the door does not
// understand is passed over for the default, which the sysop would not see.
void CheckSettings(const Environment& environment, NodeFindings& findings) {
  const std::string idle = Trimmed(environment.GetOrEmpty("MERIDANE_IDLE"));
  if (!idle.empty() && !ReadIdleMinutes(idle)) {
    findings.Warning("MERIDANE_IDLE", Quoted(idle) + " is not whole minutes: the default, " +
                                          std::to_string(kDefaultIdleMinutes) +
                                          " minutes, is used.");
  }
  const std::string charset = environment.GetOrEmpty("MERIDANE_CHARSET");
  if (!Trimmed(charset).empty() && !ReadCharsetSetting(charset)) {
    std::string shown = UpperCase(charset);
    std::erase(shown, ' ');
    findings.Warning("MERIDANE_CHARSET",
                     Quoted(shown) + " is none of CP437, UTF-8 and AUTO: CP437 is used.");
  }
  for (const char* name : {"MERIDANE_STALL", "MERIDANE_CCBATCH_LIMIT"}) {
    const std::string raw = environment.GetOrEmpty(name);
    if (!raw.empty() && !SecondsSetting(environment, name)) {
      findings.Warning(name,
                       Quoted(raw) + " is not a number of seconds above 0: the default is used.");
    }
  }
}

// ---------------------------------------------------------------------------
// What a call meets after start-up, one function per step.

// The menus: a price the listing refuses ends the call there.
void CheckCatalogue(const NodeFacts& facts, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.creditMode) return;
  auto checkList = [&](std::string_view key, TransactionKind kind,
                       const std::vector<OrderItem>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      const std::string entry = "entry " + std::to_string(number) + " " + Quoted(entries[i].text);
      const ListingLine line = MakeListingLine(entries[i], number);
      const bool badPrice = line.status == ListingStatus::BadPrice ||
                            (line.status == ListingStatus::Listed && !IsOpenAmount(entries[i]) &&
                             !MakeOrderChoice(kind, number, entries[i]));
      if (badPrice) {
        findings.Problem(key, "The price of " + entry +
                                  " is not dollars with two decimals: the menu would end the call "
                                  "with \"" +
                                  Trimmed(kNoItemsMessage) + "\"");
      } else if (line.status == ListingStatus::NotListed) {
        findings.Warning(
            key, "The menu does not list " + entry + ": it needs a description after a comma.");
      }
    }
  };
  checkList("ITEM=", TransactionKind::Subscription, config.itemEntries);
  checkList("EXTRA=", TransactionKind::Extra, config.extraEntries);
}

std::string Dollars(int amount) {
  return '$' + std::to_string(amount) + ".00";
}

// An amount the caller types must lie between MINIMUM= and MAXIMUM=.
void CheckOpenAmounts(const NodeFacts& facts, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.creditMode) return;
  bool anyOpen = false;
  for (const auto* entries : {&config.itemEntries, &config.extraEntries}) {
    for (const OrderItem& item : *entries) anyOpen = anyOpen || IsOpenAmount(item);
  }
  if (!anyOpen) return;
  if (config.maximumAmount < config.minimumAmount) {
    findings.Problem("MAXIMUM=", "The " + Dollars(config.maximumAmount) + " maximum is below the " +
                                     Dollars(config.minimumAmount) +
                                     " minimum: no amount a caller types could be accepted.");
  } else if (config.maximumAmount <= 0) {
    findings.Problem("MAXIMUM=", "The " + Dollars(config.maximumAmount) +
                                     " maximum leaves no amount a caller could type.");
  }
}

// How the door writes a file: appended to or written in place (the file, or
// its directory for a new one), replaced by a new file renamed over it (the
// directory too), and whether it takes a lock file beside it (NAME.LCK).
enum class Writing { InPlace, Replaced };

// A lock file another account made: the door refuses it when it is that
// account's link, and otherwise shares it, so its owner could hold it and
// keep every node waiting for it.
void CheckLockOwner(const std::string& lock, std::string_view subject, const std::string& dosName,
                    NodeFindings& findings) {
  struct stat info {};
  if (::lstat(lock.c_str(), &info) != 0 || info.st_uid == ::geteuid() || info.st_uid == 0) return;
  if (S_ISLNK(info.st_mode)) {
    findings.Problem(subject, kLockLinkOfAnother, dosName);
  } else {
    findings.Warning(subject, kLockOfAnother, dosName);
  }
}

// A file the door writes: its directory must be there, and the door's
// account must be able to write what the writing needs.
void CheckWritable(const NodeFacts& facts, const WriteAccess& mayWrite, NodeFindings& findings,
                   std::string_view subject, const std::string& dosName, std::string_view what,
                   Writing writing, bool locked) {
  if (findings.DirectoryMissing(subject, dosName)) return;
  const std::string file = facts.files.Resolve(dosName);
  const std::string directory = std::filesystem::path(file).parent_path().string();
  const std::string lock = facts.files.Resolve(dosName + ".LCK");
  const bool fileThere = Exists(file);
  bool writable = fileThere ? mayWrite(file) : mayWrite(directory);
  if (writing == Writing::Replaced) writable = writable && mayWrite(directory);
  if (locked) writable = writable && (Exists(lock) ? mayWrite(lock) : mayWrite(directory));
  if (!writable) {
    findings.Problem(subject, "The door's account cannot write " + std::string(what) + ".",
                     dosName);
  }
  if (locked) CheckLockOwner(lock, subject, dosName + ".LCK", findings);
}

// The upgrade list: read when a caller types a code, rewritten beside itself
// (with its lock file) when one is granted.
void CheckUpgradeList(const NodeFacts& facts, const WriteAccess& mayWrite, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.upgradeMode || config.listFilePath.empty()) return;
  if (findings.DirectoryMissing("LISTPATH=", config.listFilePath)) return;
  if (!facts.files.Exists(config.listFilePath)) {
    findings.Problem("LISTPATH=", kNoUpgradeList, config.listFilePath);
    return;
  }
  CheckWritable(facts, mayWrite, findings, "LISTPATH=", config.listFilePath, "the upgrade list",
                Writing::Replaced, true);
}

// Every finished order and upgrade is appended to both.
void CheckReportAndLog(const NodeFacts& facts, const WriteAccess& mayWrite,
                       NodeFindings& findings) {
  DoorConfig config = facts.config;
  if (!facts.haveConfig) return;
  DefaultReportPaths(config);
  CheckWritable(facts, mayWrite, findings, "REPORT=", config.reportPath, "the report",
                Writing::InPlace, true);
  CheckWritable(facts, mayWrite, findings, "LOGFILE=", config.logPath, "the log", Writing::InPlace,
                false);
}

// The caller's record is written back by every order and upgrade: in place in
// a version-4 file, replaced whole beside itself in a version-3 one.
void CheckUserFile(const NodeFacts& facts, const WriteAccess& mayWrite, NodeFindings& findings) {
  if (!facts.haveUser) return;
  const std::string& name = facts.config.userFilePath;
  CheckWritable(facts, mayWrite, findings, name, name, "the user file",
                facts.host.version == 4 ? Writing::InPlace : Writing::Replaced, false);
}

// The authorisation command and the files it is given: validation has
// checked its format when its program exists; a call also needs the program
// to be one and the request and reply files to be named and writable.
void CheckAuthoriser(const NodeFacts& facts, const WriteAccess& mayWrite, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.creditMode) return;
  if (!config.ccReject.empty() && !findings.DirectoryMissing("CCREJECT=", config.ccReject) &&
      !facts.files.Exists(config.ccReject)) {
    findings.Problem("CCREJECT=", kNoRejectList, config.ccReject);
  }
  if (TrimBlanks(config.ccBatch).empty()) return;
  const std::string program(CommandWord(config.ccBatch));
  if (!facts.files.Exists(program)) {
    findings.Problem("CCBATCH=", kBatchNamesNothing, program);
    return;
  }
  if (IsDirectory(facts.files.Resolve(program))) {
    findings.Problem("CCBATCH=", kBatchIsDirectory, program);
  }
  if (config.ccFile.empty()) {
    findings.Problem("CCFILE=", kNoRequestName);
  } else {
    CheckWritable(facts, mayWrite, findings, "CCFILE=", config.ccFile, "the request file",
                  Writing::Replaced, true);
    // Left over from an earlier order whose outcome the sysop should look at.
    if (facts.files.Exists(config.ccFile)) {
      findings.Warning("CCFILE=", kRequestWaiting, config.ccFile);
    }
  }
  if (config.ccReply.empty()) {
    findings.Problem("CCREPLY=", kNoReplyName);
  } else {
    // The door removes the reply once read, which its directory must allow.
    CheckWritable(facts, mayWrite, findings, "CCREPLY=", config.ccReply, "the reply file",
                  Writing::Replaced, false);
  }
}

// The door core's checks of the later steps, in the order a call meets them.
// A new check of a later step goes here (or, from a subsystem above the core,
// into NodeCheckOptions::moreChecks).
void CheckLaterSteps(const NodeFacts& facts, const NodeCheckOptions& options,
                     NodeFindings& findings) {
  for (const WaitingTransaction& waiting :
       FindWaitingTransactions(facts.files, facts.haveConfig ? facts.config.ccReply : "")) {
    findings.Warning(waiting.subject, waiting.message, waiting.name);
  }
  if (!facts.haveConfig) return;
  CheckCatalogue(facts, findings);
  CheckOpenAmounts(facts, findings);
  CheckAuthoriser(facts, options.mayWrite, findings);
  CheckUpgradeList(facts, options.mayWrite, findings);
  CheckUserFile(facts, options.mayWrite, findings);
  CheckReportAndLog(facts, options.mayWrite, findings);
  for (const NodeCheck& check : options.moreChecks) check(facts, findings);
}

}  // namespace

void NodeFindings::Add(std::string_view subject, std::string_view message, std::string_view dosName,
                       bool warning) {
  NodeProblem problem{std::string(subject), Trimmed(message), std::string(dosName), "", warning};
  if (!dosName.empty()) problem.hostPath = files_.Resolve(dosName);
  list_.push_back(std::move(problem));
}

void NodeFindings::Problem(std::string_view subject, std::string_view message,
                           std::string_view dosName) {
  Add(subject, message, dosName, false);
}

void NodeFindings::Warning(std::string_view subject, std::string_view message,
                           std::string_view dosName) {
  Add(subject, message, dosName, true);
}

bool NodeFindings::DirectoryMissing(std::string_view subject, std::string_view dosName) {
  const std::string directory = DirectoryOf(dosName);
  if (directory.empty()) return false;
  const std::string hostPath = files_.Resolve(directory);
  if (IsDirectory(hostPath)) return false;
  if (missingDirectories_.insert(hostPath).second) Problem(subject, kNoDirectory, directory);
  return true;
}

std::string SystemDeviceProblem(const std::string& hostPath) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(hostPath, error);
  if (!std::filesystem::exists(status)) return hostPath + " does not exist";
  if (!std::filesystem::is_character_file(status)) return hostPath + " is not a device";
  return "";
}

bool SystemWriteAccess(const std::string& hostPath) {
  return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const NodeCheckOptions& options) {
  NodeFindings findings(files);
  NodeFacts facts(files, environment, clock);

  facts.haveConfig = CheckConfig(files, commandLine, facts.config, findings);

  if (!files.Exists(kDropFileName)) {
    findings.Problem(kDropFileName, kNoDropFileMessage);
  } else {
    DropFileResult read = ReadDropFile(files, clock.Now());
    AddStartProblem(findings, kDropFileName, read.problem);
    facts.haveCaller = read.problem.Ok();
    facts.caller = std::move(read.caller);
  }

  HostConfigLoad host = LoadHostConfig(files);
  if (!host.failureMessage.empty()) findings.Problem(kHostConfigFileName, host.failureMessage);
  if (host.dosError != 0) {
    const std::string name =
        host.fullName.empty() ? std::string(kHostConfigFileName) : host.fullName;
    AddStartProblem(findings, name, StartProblem::FileError(host.dosError), name);
  }
  facts.haveHost = host.Ok();
  facts.host = std::move(host.config);

  const UserFileLocation user = LocateUserFile(files);
  if (user.path.empty()) {
    findings.Problem("USERREC.BIN", kNoUserFileMessage);
  } else if (user.error != 0) {
    AddStartProblem(findings, user.path, StartProblem::Dos(user.error));
  } else if (facts.haveHost) {
    facts.config.userFilePath = user.path;
    UserRecordRead read = ReadUserRecord(files, user.path, facts.host.version);
    AddStartProblem(findings, user.path, StartProblem::FileError(read.error), user.path);
    facts.haveUser = read.error == 0;
    facts.user = std::move(read.record);
  }

  if (facts.haveConfig && facts.haveHost) {
    const LongProfiles longProfiles = FindLongProfiles(facts.config, facts.host.version);
    if (longProfiles.newSubSec) findings.Problem("NEWSUBSEC=", kLongProfileMessage);
    if (longProfiles.upgradeSec) findings.Problem("UPGRADESEC=", kLongProfileMessage);
  }

  if (facts.haveConfig && facts.haveCaller && facts.caller.lineMode != "LOCAL") {
    CheckConnection(facts, options.deviceProblem, findings);
    CheckConsole(environment, options.deviceProblem, findings);
  }

  CheckSettings(environment, findings);
  if (const SealKeyLoad seal = LoadSealKey(files, environment); !seal.problem.empty()) {
    findings.Problem(kSealKeyVariable, seal.problem);
  }

  CheckLaterSteps(facts, options, findings);
  return findings.Take();
}

std::string NodeProblemLine(const NodeProblem& problem) {
  std::string line = problem.warning ? "warning: " : "";
  line += problem.subject + ": " + problem.message;
  if (!problem.dosName.empty()) {
    line +=
        " (DOS name " + Quoted(problem.dosName) + ", Linux path " + Quoted(problem.hostPath) + ")";
  }
  return line;
}

int ReportNodeCheck(const std::vector<NodeProblem>& problems, bool strict, std::FILE* out) {
  int status = 0;
  for (const NodeProblem& problem : problems) {
    std::fputs((NodeProblemLine(problem) + "\n").c_str(), out);
    if (!problem.warning || strict) status = 1;
  }
  std::fflush(out);
  return status;
}

}  // namespace meridane
