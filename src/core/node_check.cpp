#include "core/node_check.h"

#include <filesystem>
#include <system_error>

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/door_exit.h"
#include "core/drop_file.h"
#include "core/start_up.h"
#include "hostdata/dos_error.h"
#include "hostdata/host_config.h"
#include "hostdata/text_helpers.h"
#include "hostdata/user_record.h"
#include "serial/port_open.h"
#include "serial/serial_setup.h"
#include "terminal/console_model.h"

namespace meridane {
namespace {

// The checks' own texts, for what start-up lets pass but a call would trip
// over.
constexpr std::string_view kBatchNamesNothing =
    "No file matches the command: every card order would be left for the sysop to charge.";
constexpr std::string_view kBatchIsDirectory = "The command names a directory, not a program.";
constexpr std::string_view kNoRequestName =
    "The authorisation program is run, but no request file is named.";
constexpr std::string_view kNoReplyName =
    "The authorisation program is run, but no reply file is named.";
constexpr std::string_view kNoPortNumber =
    "Port number 0 opens no port: a remote caller would be sent nothing.";

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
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

class Problems {
 public:
  void Add(std::string_view subject, std::string_view message) {
    list_.push_back({std::string(subject), Trimmed(message)});
  }
  void Add(std::string_view subject, const StartProblem& problem) {
    if (!problem.Ok()) list_.push_back({std::string(subject), ProblemText(problem)});
  }
  std::vector<NodeProblem> Take() { return std::move(list_); }

 private:
  std::vector<NodeProblem> list_;
};

// The configuration, as far as it can be read; false when there is none to
// go on with.
bool CheckConfig(const DosFiles& files, std::string_view commandLine, DoorConfig& config,
                 Problems& problems) {
  const LocatedConfig located = LocateConfig(files, commandLine);
  if (!located.problem.Ok()) {
    problems.Add(ConfigNameOf(commandLine), located.problem);
    return false;
  }
  config.configPath = located.path;
  const ReadResult read = files.ReadFile(located.path);
  if (read.error != 0) {
    problems.Add(located.path, StartProblem::FileError(read.error));
    return false;
  }
  const ConfigProblemSink collect = [&](const ConfigProblem& found) {
    problems.Add(found.subject, found.problem);
    return true;
  };
  ParseConfigEach(read.bytes, config, collect);
  ValidateConfigEach(
      config, [&](std::string_view name) { return files.Exists(name); }, collect);
  return true;
}

// The authorisation command: validation has checked its format when its
// program exists; a call also needs the program to be one and the request and
// reply files to be named.
void CheckBatch(const DosFiles& files, const DoorConfig& config, Problems& problems) {
  if (!config.creditMode || TrimBlanks(config.ccBatch).empty()) return;
  const std::string_view program = CommandWord(config.ccBatch);
  if (!files.Exists(program)) {
    problems.Add("CCBATCH=", kBatchNamesNothing);
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(files.Resolve(program), error)) {
    problems.Add("CCBATCH=", kBatchIsDirectory);
  }
  if (config.ccFile.empty()) problems.Add("CCFILE=", kNoRequestName);
  if (config.ccReply.empty()) problems.Add("CCREPLY=", kNoReplyName);
}

// What the serial set-up would make of the environment for this call.
void CheckConnection(const DoorConfig& config, const CallerInfo& caller,
                     const Environment& environment, const Clock& clock,
                     const DeviceProblem& deviceProblem, Problems& problems) {
  SerialSettings settings;
  settings.lineMode = caller.lineMode;
  settings.dataBits = caller.dataBits;
  settings.parityCode = caller.parityCode;
  settings.portSpeed = caller.portSpeed;
  settings.ctsCheckMode = static_cast<std::int16_t>(config.ctsCheckMode);
  settings.useFossil = config.useFossil;

  // The set-up's own warnings, from a set-up that opens nothing.
  SerialSettings local = settings;
  local.lineMode = "LOCAL";
  ConsoleModel scratch;
  SerialSetup(local, environment, clock, scratch, [&](std::string_view line) {
    if (line.empty()) return;
    problems.Add(line.find("WCPORTID") != std::string_view::npos ? "WCPORTID" : "WCIRQID", line);
  });

  std::int16_t irqNumber = 0;
  const PortOpenValues values = OpenValuesFor(settings, environment, irqNumber);
  if (values.fossilFlag == 1) {
    if (values.portNumber <= 0) problems.Add("WCPORTID", kFossilFailureMessage);
    return;
  }
  if (values.portNumber == 0) {
    problems.Add("WCPORTID", kNoPortNumber);
    return;
  }
  const std::string variable = "MERIDANE_COM" + std::to_string(values.portNumber);
  const std::string device = SerialDevicePath(values.portNumber, environment);
  const std::string wrong = device.empty()
                                ? "port " + std::to_string(values.portNumber) + " names no device"
                                : deviceProblem(device);
  if (!wrong.empty()) {
    problems.Add(variable, std::string(Trimmed(kComPortFailure)) + " (" + wrong + ")");
  }
}

// The terminal a remote call is shown on.
void CheckConsole(const Environment& environment, const DeviceProblem& deviceProblem,
                  Problems& problems) {
  const std::string console = environment.GetOrEmpty("MERIDANE_CONSOLE");
  if (console.empty()) return;
  const std::string wrong = deviceProblem(console);
  if (!wrong.empty()) problems.Add("MERIDANE_CONSOLE", "The call cannot be shown there: " + wrong);
}

}  // namespace

std::string SystemDeviceProblem(const std::string& hostPath) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(hostPath, error);
  if (!std::filesystem::exists(status)) return hostPath + " does not exist";
  if (!std::filesystem::is_character_file(status)) return hostPath + " is not a device";
  return "";
}

std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const DeviceProblem& deviceProblem) {
  Problems problems;

  DoorConfig config;
  const bool haveConfig = CheckConfig(files, commandLine, config, problems);
  if (haveConfig) CheckBatch(files, config, problems);

  bool haveCaller = false;
  CallerInfo caller;
  if (!files.Exists(kDropFileName)) {
    problems.Add(kDropFileName, kNoDropFileMessage);
  } else {
    DropFileResult read = ReadDropFile(files, clock.Now());
    problems.Add(kDropFileName, read.problem);
    haveCaller = read.problem.Ok();
    caller = std::move(read.caller);
  }

  const HostConfigLoad host = LoadHostConfig(files);
  if (!host.failureMessage.empty()) problems.Add(kHostConfigFileName, host.failureMessage);
  if (host.dosError != 0) {
    problems.Add(host.fullName.empty() ? std::string(kHostConfigFileName) : host.fullName,
                 StartProblem::FileError(host.dosError));
  }

  const UserFileLocation user = LocateUserFile(files);
  if (user.path.empty()) {
    problems.Add("USERREC.BIN", kNoUserFileMessage);
  } else if (user.error != 0) {
    problems.Add(user.path, StartProblem::Dos(user.error));
  } else if (host.Ok()) {
    const UserRecordRead read = ReadUserRecord(files, user.path, host.config.version);
    problems.Add(user.path, StartProblem::FileError(read.error));
  }

  if (haveConfig && host.Ok()) {
    const LongProfiles longProfiles = FindLongProfiles(config, host.config.version);
    if (longProfiles.newSubSec) problems.Add("NEWSUBSEC=", kLongProfileMessage);
    if (longProfiles.upgradeSec) problems.Add("UPGRADESEC=", kLongProfileMessage);
  }

  if (haveConfig && haveCaller && caller.lineMode != "LOCAL") {
    CheckConnection(config, caller, environment, clock, deviceProblem, problems);
    CheckConsole(environment, deviceProblem, problems);
  }
  return problems.Take();
}

std::string NodeProblemLine(const NodeProblem& problem) {
  return problem.subject + ": " + problem.message;
}

int ReportNodeCheck(const std::vector<NodeProblem>& problems, std::FILE* out) {
  for (const NodeProblem& problem : problems) {
    std::fputs((NodeProblemLine(problem) + "\n").c_str(), out);
  }
  std::fflush(out);
  return problems.empty() ? 0 : 1;
}

}  // namespace meridane
