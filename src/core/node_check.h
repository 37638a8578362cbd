// Checking a node directory as start-up would, without a caller
// (`meridane --check [CONFIG]`): the configuration (found as start-up finds
// it, read and validated), the screens its modes need, DOOR.SYS, MAKEWILD.DAT,
// the caller's user file, the profiles the door would write into a version-4
// record, the CCBATCH= command and its CCFORMAT=, and, for a remote call, the
// connection settings of the environment.
//
// Unlike start-up, the check does not stop at the first problem: it lists
// every one it finds, each with the setting or file it concerns. It only
// reads: no file is created or changed, no report or log entry is written,
// no port or device is opened.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"

namespace meridane {

struct NodeProblem {
  // The setting ("MODE=", "WCPORTID") or file ("DOOR.SYS", "TEXT\SUBINFO.TXT")
  // the problem concerns.
  std::string subject;
  // The door's own text for it, without leading blanks.
  std::string message;
  bool operator==(const NodeProblem&) const = default;
};

// What the check asks of a device name outside the file services (a serial
// device, the sysop's console): an empty text when it is a character device,
// else what is wrong with it.
using DeviceProblem = std::function<std::string(const std::string& hostPath)>;

// The device as the system has it: missing, not a character device, or good.
std::string SystemDeviceProblem(const std::string& hostPath);

// Every problem of the node in `files`' current directory, in the order
// start-up would meet them. `commandLine` names the configuration as for a
// call. The connection is checked only when DOOR.SYS makes the call remote.
std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const DeviceProblem& deviceProblem = SystemDeviceProblem);

// "MODE=: Config file doesn't include MODE information."
std::string NodeProblemLine(const NodeProblem& problem);

// Writes one line per problem to `out`; the exit status of the check: 0 when
// there is none, else 1.
int ReportNodeCheck(const std::vector<NodeProblem>& problems, std::FILE* out);

}  // namespace meridane
