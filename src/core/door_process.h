// The door as a process: the command line, the standard descriptors, the
// sysop's console, and the one call of RunDoor. main() hands in the order and
// upgrade functions that sit above the door core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/door_context.h"

namespace meridane {

// What the arguments ask for: the title and version (-V, --version), the
// usage (-h, --help), a check of the node (--check, with --strict before or
// after it; the configuration named by the arguments after them), or a call
// with the configuration they name (joined by one blank each). A first
// argument that begins with "-" and is none of these is a usage error, with
// its one line in `error`.
struct DoorArguments {
  enum class Action { Call, Version, Help, Check, UsageError };
  Action action = Action::Call;
  std::string commandLine;
  bool strict = false;
  std::string error;
};
DoorArguments ParseArguments(const std::vector<std::string_view>& arguments);

std::string VersionText();
std::string UsageText();

// Runs the door for one call in the current directory and returns 0, the
// exit code the host expects on every path of a call. The options return
// their own: 0 for --version and --help, the check's status for --check, 2
// for a usage error (nothing else is done: no file is read or written).
int DoorProcessMain(int argc, char** argv, DoorFunctions functions);

}  // namespace meridane
