// meridane-sysop, the sysop's tool beside the door: the day's charging of
// deferred orders from the report, the sealing keys, and the upgrade codes of
// MERIDANE.LST, as subcommands in the manner of git (`meridane-sysop pending`,
// `meridane-sysop charged ID --result ACCEPTED`). Every subcommand finds the
// node's files through MERIDANE.CFG as the door does, and takes the same
// locks as the door before it changes a shared file.
//
// Exit status: 0 done; 1 the work could not be done, with a message on
// standard error and no file changed; 2 a command line that is not
// understood. `pending` answers as grep does instead: 0 something listed, 1
// nothing, 2 trouble.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "calendar/clock.h"
#include "hostdata/environment.h"

namespace meridane {

// Everything the tool takes from outside.
struct SysopSeams {
  const Environment& environment;
  const Clock& clock;
  std::ostream& out;
  std::ostream& err;
  std::string workingDirectory;  // a host path: the node directory by default
  std::string account;           // the name of the account that runs the tool
  std::istream* in = nullptr;    // standard input (--key -); none reads as empty
};

// Runs the command line `args` (without the program's name).
int RunSysop(const std::vector<std::string>& args, const SysopSeams& seams);

// The process: its environment, the system clock, the current directory.
int SysopMain(int argc, char** argv);

inline constexpr int kSysopDone = 0;
inline constexpr int kSysopFailed = 1;
inline constexpr int kSysopUsage = 2;
// A file the trust rule refused (another account's, one others may write, a
// stranger's link, a FIFO): trouble the sysop must mend, not a failed step.
inline constexpr int kSysopRefused = 2;

}  // namespace meridane
