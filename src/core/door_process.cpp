/*
 * Turns the command line into one action and carries it out: printing the version or usage,
 * checking the node, or running one call. DoorProcessMain fills closed standard descriptors before
 * anything else, then lets ParseArguments decide, and the action picks the exit code. A check
 * needs just files, environment and clock. A call also chooses the local screen from a first look
 * at the drop file, wraps it in a Terminal, gathers these parts in a DoorContext and hands over to
 * RunDoor.
 */
#include "core/door_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/drop_file.h"
#include "core/node_check.h"
#include "core/start_up.h"
#include "terminal/local_console.h"

namespace meridane {
namespace {

// A closed standard descriptor would be taken by the next file the door
// opens, and output meant for the screen would land in that file.
void OpenMissingStandardDescriptors() {
  // Counting upwards matters: open() returns the lowest free descriptor, so with the lower ones
  // already filled a gap at fd gets fd itself. With 0 and 2 closed, the first pass opens 0, the
  // second finds 1 in use and the third opens 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);
  }
}

// The error_code overload keeps a vanished or unreadable directory from throwing; the relative
// name "." stands in for it.
std::string CurrentHostDirectory() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

// Read only to choose where the local screen is shown; the drop file is read
// in full later, in its place in start-up.
constexpr std::size_t kFirstLineLimit = 256;

constexpr const char* kShortUsage = "meridane [CONFIG] | --check [--strict] [CONFIG] | -V | -h";

}  // namespace

DoorArguments ParseArguments(const std::vector<std::string_view>& arguments) {
  DoorArguments result;
  auto usageError = [&](std::string problem) {
    result.action = DoorArguments::Action::UsageError;
    result.error = "meridane: " + problem + "; usage: " + kShortUsage;
    return result;
  };
  auto join = [&](std::size_t first) {
    for (std::size_t i = first; i < arguments.size(); ++i) {
      if (i > first) result.commandLine += ' ';
      result.commandLine += arguments[i];
    }
  };
  if (arguments.empty() || !arguments[0].starts_with("-")) {
    join(0);
    return result;
  }
  const std::string_view first = arguments[0];
  if (first == "-V" || first == "--version" || first == "-h" || first == "--help") {
    if (arguments.size() > 1) return usageError(std::string(first) + " takes no argument");
    result.action = first == "-V" || first == "--version" ? DoorArguments::Action::Version
                                                          : DoorArguments::Action::Help;
    return result;
  }
  // Starts again at the first argument, so --check and --strict may come in either order; -V or -h
  // after one of them is an unknown option.
  std::size_t next = 0;
  bool check = false;
  for (; next < arguments.size() && arguments[next].starts_with("-"); ++next) {
    if (arguments[next] == "--check") {
      check = true;
    } else if (arguments[next] == "--strict") {
      result.strict = true;
    } else {
      return usageError("unknown option " + std::string(arguments[next]));
    }
  }
  if (!check) return usageError("--strict goes with --check");
  result.action = DoorArguments::Action::Check;
  // `next` is now the first argument that is no option, or the end of the list, in which case the
  // command line stays empty.
  join(next);
  return result;
}

std::string VersionText() {
  return std::string("MERIDANE, ") + kDoorTitle + ", version " + kDoorVersion + "\n";
}

std::string UsageText() {
  return VersionText() +
         "\n"
         "usage: meridane [CONFIG]\n"
         "       meridane --check [--strict] [CONFIG]\n"
         "       meridane -V | --version\n"
         "       meridane -h | --help\n"
         "\n"
         "Run by the BBS in the node's directory (DOOR.SYS, MAKEWILD.DAT and the\n"
         "caller's user file are read there). CONFIG names the configuration file\n"
         "(the arguments joined by blanks, upper-cased); without it MERIDANE.CFG is\n"
         "used. A name not found as given is looked for along PATH.\n"
         "\n"
         "--check checks the node for everything a call would meet, without a caller,\n"
         "and lists every problem and warning it finds; it changes nothing. Run it as\n"
         "the door's account, with the environment the node's wrapper sets. --strict\n"
         "makes a warning count as a problem.\n"
         "\n"
         "Environment:\n"
         "  MERIDANE_DRIVE_X  host directory of DOS drive X: (A to Z); default /\n"
         "  PATH              where the configuration and MAKEWILD.DAT are looked for\n"
         "  WCPORTID          the caller's port number (COM1 is 1)\n"
         "  WCIRQID           the port's interrupt line, kept for the port set-up\n"
         "  COMBASE           a port number that replaces WCPORTID when above 0\n"
         "  MERIDANE_HANDLE   descriptor of the connection the BBS hands over\n"
         "                    (FOSSIL=Y); default standard input and output\n"
         "  MERIDANE_COMn     serial device of port n; default /dev/ttyS0-3 for 1-4\n"
         "  MERIDANE_CONSOLE  terminal device showing a remote call to the sysop\n"
         "  MERIDANE_CHARSET  CP437 (bytes unchanged, the default), UTF-8, or AUTO\n"
         "                    (asked of the caller's terminal)\n"
         "  MERIDANE_IDLE     minutes without a key before the call ends; default 5,\n"
         "                    0 for no limit\n"
         "  MERIDANE_STALL    seconds the caller's side may take no output before the\n"
         "                    call ends as a hang-up; default 60\n"
         "  MERIDANE_CCBATCH_LIMIT  seconds one run of the CCBATCH= command may take;\n"
         "                    default 600\n"
         "  MERIDANE_SEAL_KEY the file of a public key (meridane-sysop keygen): the full\n"
         "                    card number of an order left to charge is kept only sealed\n"
         "\n"
         "A call always exits with 0; --check exits with 1 when it finds a problem\n"
         "(with --strict, also a warning); a usage error exits with 2.\n";
}

int DoorProcessMain(int argc, char** argv, DoorFunctions functions) {
  OpenMissingStandardDescriptors();
  // With an argc of 0 there is no program name to skip and the range is empty. The views point
  // into argv; join copies the text it keeps.
  const DoorArguments arguments =
      ParseArguments(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (arguments.action == DoorArguments::Action::Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  if (arguments.action == DoorArguments::Action::Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (arguments.action == DoorArguments::Action::UsageError) {
    std::fputs((arguments.error + "\n").c_str(), stderr);
    return 2;
  }
  if (arguments.action == DoorArguments::Action::Check) {
    ProcessEnvironment environment;
    SystemClock clock;
    DosFiles files(CurrentHostDirectory(), environment);
    NodeCheckOptions options;
    options.moreChecks = functions.nodeChecks;
    return ReportNodeCheck(CheckNode(files, environment, clock, arguments.commandLine, options),
                           arguments.strict, stdout);
  }
  try {
    // Destruction runs backwards through these declarations. DoorContext holds references to the
    // terminal, files, clock and environment, so it must come after them.
    ProcessEnvironment environment;
    SystemClock clock;
    DosFiles files(CurrentHostDirectory(), environment);

    // Bytes with no first line, as from an empty file, count as a remote call.
    const bool localCall = DropFileSaysLocal(files.ReadFile(kDropFileName, kFirstLineLimit).bytes);
    LocalConsoleChoice choice = OpenLocalConsole(localCall, environment);
    // Must come before the next line, which moves the console out of `choice`; afterwards it is
    // reached through terminal.Console().
    if (SysopCopyWanted(!localCall, *choice.console)) choice.console->SetSysopCopy(STDERR_FILENO);
    Terminal terminal(std::move(choice.console), clock);
    ConsoleRescue rescue(terminal.Console());
    if (!choice.warning.empty()) terminal.SysopLine(choice.warning);

    DoorContext ctx(terminal, files, clock, environment, std::move(functions));
    // DoorEnded is not a std::exception, so the handler below would not stop it; RunDoor has to
    // catch it itself.
    RunDoor(ctx, arguments.commandLine);
  } catch (const std::exception& failure) {
    // Not one of the door's own endings; the host still gets its 0.
    std::fprintf(stderr, "meridane: %s\n", failure.what());
  }
  // Reached after a caught failure too, since the host expects 0 on every path of a call.
  return 0;
}

}  // namespace meridane
