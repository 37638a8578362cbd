/*
 * Runs the same readers a call's start-up uses, but turns what they return into findings instead
 * of exits. CheckStartUp calls one helper per file, and each stores its result in the shared
 * NodeFacts with a flag saying whether it can be relied on. The order matters: the drop file's
 * length is weighed by the configuration's renewal settings, and the user record is read by the
 * host version, so MAKEWILD.DAT must come before it.
 */
#include "core/start_check.h"

#include <string>

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/door_exit.h"
#include "core/start_up.h"
#include "hostdata/dos_error.h"
#include "hostdata/dos_text_lines.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
}

// A start-up problem in the words the door uses for it.
std::string ProblemText(const StartProblem& problem) {
  // A ready message wins, then a trap number. A file services' number is first turned into its
  // trap number, and only one without a trap number reaches the Ecode line at the end.
  if (!problem.fatalMessage.empty()) return Trimmed(problem.fatalMessage);
  int trap = problem.trapError;
  if (trap == 0) trap = TrapNumberForDosError(problem.dosError);
  if (trap != 0) {
    // A trap number that has no message of its own is told by its error type line.
    const std::string_view message = ErrorMessage(trap);
    return message.empty() ? Trimmed(ErrorTypeLine(trap)) : std::string(message);
  }
  return Trimmed(EcodeLine(problem.dosError));
}

void AddStartProblem(NodeFindings& findings, std::string_view subject, const StartProblem& problem,
                     std::string_view dosName = {}) {
  // A problem that is Ok adds nothing, so callers pass on a reader's result without testing it.
  if (!problem.Ok()) findings.Problem(subject, ProblemText(problem), dosName);
}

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
  // Set before the read, so the path is kept even when the file cannot be read.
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
    // A subject ending in '=' is a configuration keyword: "NEWSUBSEC=" is reported under itself,
    // while a file name goes under TEXTPATH= with the file as its DOS name. The empty test comes
    // first because back() on an empty string is undefined.
    const bool isFile = !found.subject.empty() && found.subject.back() != '=';
    if (!isFile) {
      AddStartProblem(findings, found.subject, found.problem);
    } else if (!findings.DirectoryMissing("TEXTPATH=", found.subject)) {
      // A missing screen; its directory is there.
      AddStartProblem(findings, "TEXTPATH=", found.problem, found.subject);
    }
    return true;
  };
  // Validation works on the fields this parse fills, so it must follow; both passes report through
  // the same sink.
  ParseConfigEach(read.bytes, config, collect);
  ValidateConfigEach(
      config, [&](std::string_view name) { return files.Exists(name); }, collect);
  // True means the file was read, not that it is free of problems: haveConfig can be set beside
  // findings from either pass.
  return true;
}

// A short drop file reads as empty lines, which the door takes as they come:
// the BBS is writing a shorter form of DOOR.SYS than the door reads.
void CheckDropFileLength(const NodeFacts& facts, NodeFindings& findings) {
  const ReadResult read = facts.files.ReadFile(kDropFileName);
  // No finding here: the caller has just read the same file and reported its problem.
  if (read.error != 0) return;
  const std::size_t lines = SplitDosTextLines(read.bytes).size();
  // A file of exactly kExpirationDateLine lines still holds the date, so only a shorter one goes
  // on.
  if (lines >= kExpirationDateLine) return;
  const std::string said = "The drop file has " + std::to_string(lines) +
                           " lines; the caller's subscription expiration date is line " +
                           std::to_string(kExpirationDateLine) + ", read as empty";
  // A renewing member would be sold a new subscription counted from today,
  // losing the days the subscription had left.
  if (facts.haveConfig && facts.config.creditMode && !TrimBlanks(facts.config.renewSec).empty()) {
    findings.Problem(kDropFileName, said +
                                        ": a renewing member would be treated as a new "
                                        "subscriber. Set the BBS to write the full DOOR.SYS.");
  } else {
    findings.Warning(kDropFileName, said + ". Set the BBS to write the full DOOR.SYS.");
  }
}

void CheckDropFile(NodeFacts& facts, NodeFindings& findings) {
  if (!facts.files.Exists(kDropFileName)) {
    findings.Problem(kDropFileName, kNoDropFileMessage);
    return;
  }
  DropFileResult read = ReadDropFile(facts.files, facts.clock.Now());
  AddStartProblem(findings, kDropFileName, read.problem);
  facts.haveCaller = read.problem.Ok();
  // Moved in even after a problem; haveCaller, not the contents, tells later checks whether to use
  // it.
  facts.caller = std::move(read.caller);
  if (!facts.haveCaller) return;
  CheckDropFileLength(facts, findings);
  // No time limit is set then; a local call is the sysop's own.
  if (facts.caller.lineMode != "LOCAL" && facts.caller.minutesLeft <= 0) {
    findings.Warning(kDropFileName,
                     "Line 19 gives the caller " + std::to_string(facts.caller.minutesLeft) +
                         " minutes left: the door sets no time limit, and the call is not "
                         "ended when the caller's time runs out.");
  }
}

void CheckHostConfig(NodeFacts& facts, NodeFindings& findings) {
  HostConfigLoad host = LoadHostConfig(facts.files);
  // The message and the error number are tested separately, so a load that carries both gives two
  // findings.
  if (!host.failureMessage.empty()) findings.Problem(kHostConfigFileName, host.failureMessage);
  if (host.dosError != 0) {
    const std::string name =
        host.fullName.empty() ? std::string(kHostConfigFileName) : host.fullName;
    AddStartProblem(findings, name, StartProblem::FileError(host.dosError), name);
  }
  facts.haveHost = host.Ok();
  facts.host = std::move(host.config);
}

void CheckUserRecord(NodeFacts& facts, NodeFindings& findings) {
  const UserFileLocation user = LocateUserFile(facts.files);
  if (user.path.empty()) {
    findings.Problem("USERREC.BIN", kNoUserFileMessage);
  } else if (user.error != 0) {
    AddStartProblem(findings, user.path, StartProblem::Dos(user.error));
  } else if (facts.haveHost) {
    // Stored as ReadUserFile does for a call. Without a host version the record's layout is
    // unknown, so this branch is skipped and haveUser is not set.
    facts.config.userFilePath = user.path;
    UserRecordRead read = ReadUserRecord(facts.files, user.path, facts.host.version);
    AddStartProblem(findings, user.path, StartProblem::FileError(read.error), user.path);
    facts.haveUser = read.error == 0;
    facts.user = std::move(read.record);
    // A cut record reads as zeros: no name and no profile, which an order
    // or upgrade would write back and enter as they are.
    const std::size_t size = facts.host.version == 4 && facts.haveUser
                                 ? facts.files.ReadFile(user.path, kUserRecordSize).bytes.size()
                                 : kUserRecordWriteSize;
    // For other versions, or after a failed read, size is kUserRecordWriteSize itself, so this can
    // hold only for a version-4 record that was read.
    if (size < kUserRecordWriteSize) {
      // C:\BBS\NODE1\USERREC.BIN becomes USERREC.BIN; without a backslash, npos + 1 wraps to 0 and
      // the whole path is kept.
      const std::string name = user.path.substr(user.path.find_last_of('\\') + 1);
      findings.Problem(name,
                       "The user file holds " + std::to_string(size) + " bytes, less than one " +
                           std::to_string(kUserRecordWriteSize) +
                           "-byte record: the caller's name and profile would read as empty, and "
                           "an order or upgrade would write an entry with no caller.");
    }
  }
}

}  // namespace

void CheckStartUp(std::string_view commandLine, NodeFacts& facts, NodeFindings& findings) {
  facts.haveConfig = CheckConfig(facts.files, commandLine, facts.config, findings);
  CheckDropFile(facts, findings);
  CheckHostConfig(facts, findings);
  CheckUserRecord(facts, findings);
  // Needs the profiles from one file and the version from the other. On a version-4 host a trimmed
  // upgrade profile of 10 characters fits and one of 11 is reported, if upgrades are on.
  if (facts.haveConfig && facts.haveHost) {
    const LongProfiles longProfiles = FindLongProfiles(facts.config, facts.host.version);
    if (longProfiles.newSubSec) findings.Problem("NEWSUBSEC=", kLongProfileMessage);
    if (longProfiles.upgradeSec) findings.Problem("UPGRADESEC=", kLongProfileMessage);
  }
}

}  // namespace meridane
