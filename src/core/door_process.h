// The door as a process: the command line, the standard descriptors, the
// sysop's console, and the one call of RunDoor. main() hands in the order and
// upgrade functions that sit above the door core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/door_context.h"

namespace meridane {

// What the arguments ask for: the title and version, the usage, a check of
// the node (--check, the configuration named by the arguments after it), or a
// call with the configuration they name (joined by one blank each).
struct DoorArguments {
  enum class Action { Call, Version, Help, Check };
  Action action = Action::Call;
  std::string commandLine;
};
DoorArguments ParseArguments(const std::vector<std::string_view>& arguments);

std::string VersionText();
std::string UsageText();

// Runs the door for one call in the current directory. Always returns 0, the
// exit code the host expects on every path.
int DoorProcessMain(int argc, char** argv, DoorFunctions functions);

}  // namespace meridane
