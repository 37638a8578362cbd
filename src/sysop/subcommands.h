// The subcommands of meridane-sysop (sysop/sysop_program.h), each with its
// help text; and what they share: the node's files found from the command
// line's --node and --config, and the messages on standard error.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "sysop/command_line.h"
#include "sysop/node_files.h"
#include "sysop/sysop_program.h"

namespace meridane {

// Options every subcommand takes: --node DIR, --config NAME.
void AddNodeOptions(KnownOptions& known);

// The node the command line names, with its DosFiles.
struct SysopNode {
  std::unique_ptr<DosFiles> files;
  NodeFiles paths;
};

// The node's files; prints the problem and gives nothing when the
// configuration names none.
std::unique_ptr<SysopNode> OpenNode(const CommandLine& line, const SysopSeams& seams);
// The same, with the exit status its problem calls for in `status`.
std::unique_ptr<SysopNode> OpenNode(const CommandLine& line, const SysopSeams& seams, int& status);

// The raw secret key in the key file `name` (a --key option, named from the
// current directory); prints the problem and gives nothing when the file is
// not a secret key of 'meridane-sysop keygen'.
// `status`, when given, is the exit status its problem calls for.
std::optional<std::string> ReadSecretKey(const SysopSeams& seams, const std::string& name,
                                         int* status = nullptr);

// "meridane-sysop: " + message on standard error; returns kSysopFailed.
int Fail(const SysopSeams& seams, std::string_view message);
// A file that could not be used, told by FileProblemText with `after`
// behind it; returns kSysopRefused when the trust rule refused it, else
// kSysopFailed.
int FileFail(const SysopSeams& seams, const DosFiles& files, const std::string& shown, int error,
             std::string_view after = "");
// The usage problem and where the help is; returns kSysopUsage.
int UsageProblem(const SysopSeams& seams, std::string_view command, std::string_view problem);
// What every subcommand answers first: the command line's problem, or its
// help (`help`, exit status kSysopDone) when asked for; nothing otherwise.
std::optional<int> ProblemOrHelp(const CommandLine& line, const SysopSeams& seams,
                                 std::string_view command, std::string_view help);

int RunPending(const std::vector<std::string>& args, const SysopSeams& seams);
int RunCharged(const std::vector<std::string>& args, const SysopSeams& seams);
int RunOrders(const std::vector<std::string>& args, const SysopSeams& seams);
int RunCodes(const std::vector<std::string>& args, const SysopSeams& seams);
int RunKeygen(const std::vector<std::string>& args, const SysopSeams& seams);
int RunUnseal(const std::vector<std::string>& args, const SysopSeams& seams);

}  // namespace meridane
