/*
 * Takes the tool from its process arguments to one subcommand, and holds the helpers the
 * subcommands share. SysopMain gathers the real streams, environment, clock and directory into one
 * SysopSeams, and RunSysop picks the command and hands the seams on, so the code below it reaches
 * the streams through them. A subcommand registers the node options before parsing, answers a
 * usage problem or a help request, and then opens its node. The helpers print their own problem as
 * they fail, so a caller has only to return a status.
 */
#include "sysop/sysop_program.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/door_version.h"
#include "hostdata/account_names.h"
#include "order_rules/card_seal.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop [--node DIR] [--config NAME] COMMAND [ARGS]\n"
    "\n"
    "The sysop's work on a node of the Coinvale Door:\n"
    "  pending    list the card orders to be charged, and those held back\n"
    "  charged    record the charge of a pending order and mask its card number\n"
    "  orders     the books: every order and upgrade, where it stands, and the totals\n"
    "  codes      add, list and remove upgrade codes in MERIDANE.LST\n"
    "  keygen     write a key pair for sealed card numbers\n"
    "  unseal     open a file the door kept aside with its card numbers sealed\n"
    "\n"
    "  --node DIR     the node directory (default: the current directory)\n"
    "  --config NAME  the configuration, named as for the door (default: MERIDANE.CFG)\n"
    "  -V, --version  the version\n"
    "\n"
    "'meridane-sysop COMMAND --help' tells more; the manual is meridane-sysop(1).\n";

// The name of the account that runs the tool; its number when /etc/passwd
// does not name it.
std::string ToolAccount() {
  const std::string name = AccountName(::getuid());
  const std::string number = std::to_string(::getuid());
  return name == number ? "uid " + number : name;
}

}  // namespace

void AddNodeOptions(KnownOptions& known) {
  known.withValue.insert("--node");
  known.withValue.insert("--config");
}

std::unique_ptr<SysopNode> OpenNode(const CommandLine& line, const SysopSeams& seams) {
  // For callers that treat each failure alike: the finer status is dropped.
  int status = kSysopFailed;
  return OpenNode(line, seams, status);
}

std::unique_ptr<SysopNode> OpenNode(const CommandLine& line, const SysopSeams& seams, int& status) {
  status = kSysopFailed;
  std::filesystem::path directory = seams.workingDirectory;
  if (line.Has("--node")) {
    std::error_code error;
    // A relative --node is taken from the seams' working directory, while an absolute one replaces
    // it, as path's operator/ does. Normalising works on the text alone: "/bbs/x/../node1" becomes
    // "/bbs/node1" without a look at the disk.
    directory =
        std::filesystem::absolute(directory / line.Value("--node"), error).lexically_normal();
    if (!std::filesystem::is_directory(directory, error)) {
      Fail(seams, "no node directory " + line.Value("--node"));
      return nullptr;
    }
  }
  // lexically_normal keeps a trailing slash, so "/bbs/node1/" is cut to "/bbs/node1" here; the
  // size test leaves the root "/" as it is.
  std::string path = directory.string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto node = std::make_unique<SysopNode>();
  node->files = std::make_unique<DosFiles>(path, seams.environment);
  node->paths = FindNodeFiles(*node->files, line.Value("--config"));
  if (!node->paths.problem.empty()) {
    Fail(seams, node->paths.problem);
    // Only a refusal changes the status; other problems keep the kSysopFailed set at the start.
    if (node->paths.refused) status = kSysopRefused;
    return nullptr;
  }
  return node;
}

std::optional<std::string> ReadSecretKey(const SysopSeams& seams, const std::string& name,
                                         int* status) {
  constexpr std::size_t kKeyFileLimit = 4096;
  // Set before anything is read, so each failure below has its status; only FileFail's result
  // replaces it.
  if (status != nullptr) *status = kSysopFailed;
  ReadResult read;
  std::string shown = name;
  if (name == "-" || name == "/dev/stdin" || name.starts_with("/dev/fd/")) {
    // The key kept in the sysop's own account and handed to a tool run as
    // the door's account, which cannot read it itself: a pipe, a
    // redirection, a descriptor.
    shown = name == "-" ? "standard input" : name;
    std::ifstream descriptor;
    std::istream* source = seams.in;
    // A numbered descriptor is opened by its name, but "-" and "/dev/stdin" read the stream in the
    // seams, which may be null.
    if (name.starts_with("/dev/fd/")) {
      descriptor.open(name, std::ios::binary);
      source = &descriptor;
    }
    if (source == nullptr || !*source) {
      Fail(seams, "cannot read the key from " + shown);
      return std::nullopt;
    }
    char block[kKeyFileLimit];
    // A key file is shorter than the block, so this read normally ends at end of file with the
    // stream in a failed state. The count from gcount is what tells how much arrived, not the
    // stream's state; nothing past the first 4096 bytes is taken.
    source->read(block, sizeof block);
    read.bytes.assign(block, static_cast<std::size_t>(source->gcount()));
  } else {
    // A DosFiles on the working directory, not the node's: --node has no effect on where a key
    // file is looked for.
    const DosFiles here(seams.workingDirectory, seams.environment);
    shown = here.Resolve(name);
    if (!here.Exists(name)) {
      Fail(seams, "no key file " + shown);
      return std::nullopt;
    }
    read = here.ReadFile(name, kKeyFileLimit);
    if (read.error != 0) {
      const int failed = FileFail(seams, here, shown, read.error);
      if (status != nullptr) *status = failed;
      return std::nullopt;
    }
  }
  // Tried first so that mixing up the two halves of a pair gets a message of its own; the secret
  // kind's test would only say that the file is no secret key.
  if (KeyFromFileText(read.bytes, kPublicKeyKind)) {
    Fail(seams, shown + " is the public key: give the secret one");
    return std::nullopt;
  }
  std::optional<std::string> key = KeyFromFileText(read.bytes, kSecretKeyKind);
  if (!key) Fail(seams, shown + " is not a secret key of meridane-sysop keygen");
  return key;
}

// The status is returned so that a caller can report and leave in one statement; callers with a
// status of their own ignore it.
int Fail(const SysopSeams& seams, std::string_view message) {
  seams.err << "meridane-sysop: " << message << "\n";
  return kSysopFailed;
}

int FileFail(const SysopSeams& seams, const DosFiles& files, const std::string& shown, int error,
             std::string_view after) {
  Fail(seams, FileProblemText(files, shown, error) + std::string(after));
  return TrustRefused(files, error) ? kSysopRefused : kSysopFailed;
}

int UsageProblem(const SysopSeams& seams, std::string_view command, std::string_view problem) {
  seams.err << "meridane-sysop: " << problem << "\n";
  // With "pending" the hint reads "Try 'meridane-sysop pending --help'."; an empty command, used
  // before one is known, adds no second space.
  seams.err << "Try 'meridane-sysop " << command << (command.empty() ? "" : " ") << "--help'.\n";
  return kSysopUsage;
}

std::optional<int> ProblemOrHelp(const CommandLine& line, const SysopSeams& seams,
                                 std::string_view command, std::string_view help) {
  // A faulty command line is reported even when --help is on it too.
  if (!line.problem.empty()) return UsageProblem(seams, command, line.problem);
  if (!line.Has("--help")) return std::nullopt;
  seams.out << help;
  return kSysopDone;
}

int RunSysop(const std::vector<std::string>& args, const SysopSeams& seams) {
  // Node options may stand before the command; they are handed on to it.
  std::vector<std::string> global;
  std::size_t at = 0;
  // Each option takes the next argument as its value, whatever it looks like, and the loop stops
  // at the first argument that is neither option. That one is the command.
  while (at < args.size() && (args[at] == "--node" || args[at] == "--config")) {
    if (at + 1 >= args.size())
      return UsageProblem(seams, "", "option " + args[at] + " needs a value");
    global.push_back(args[at]);
    global.push_back(args[at + 1]);
    at += 2;
  }
  if (at >= args.size()) return UsageProblem(seams, "", "no command given");
  const std::string command = args[at];
  // Reached only when help is asked for in the command's place; in "pending --help" the option
  // travels on to the subcommand.
  if (command == "--help" || command == "-h" || command == "help") {
    seams.out << kHelp;
    return kSysopDone;
  }
  if (command == "--version" || command == "-V") {
    seams.out << "meridane-sysop " << kDoorVersion << "\n";
    return kSysopDone;
  }
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  // The node options go ahead of the command's own arguments: "--node /bbs pending --card" runs
  // RunPending with "--node /bbs --card". The command's name itself is left out.
  rest.insert(rest.begin(), global.begin(), global.end());
  if (command == "pending") return RunPending(rest, seams);
  if (command == "charged") return RunCharged(rest, seams);
  if (command == "orders") return RunOrders(rest, seams);
  if (command == "codes") return RunCodes(rest, seams);
  if (command == "keygen") return RunKeygen(rest, seams);
  if (command == "unseal") return RunUnseal(rest, seams);
  return UsageProblem(seams, "", "unknown command " + command);
}

int SysopMain(int argc, char** argv) {
  // The tool writes through the streams alone: kept in step with C's stdio,
  // every piece of a listing of a large report went through a locked fwrite.
  // (Standard error stays tied to the output, so their order holds.)
  std::ios::sync_with_stdio(false);
  const ProcessEnvironment environment;
  const SystemClock clock;
  std::error_code error;
  // The overload with an error code does not throw when the directory has been removed. It must be
  // checked before the path is used, since relative names are resolved from it.
  std::string here = std::filesystem::current_path(error).string();
  if (error) {
    std::cerr << "meridane-sysop: the current directory is gone\n";
    return kSysopFailed;
  }
  const SysopSeams seams{environment, clock, std::cout, std::cerr, here, ToolAccount(), &std::cin};
  return RunSysop(std::vector<std::string>(argv + 1, argv + argc), seams);
}

}  // namespace meridane
