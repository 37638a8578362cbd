// Checking a node directory for everything a call would meet, without a
// caller (`meridane --check [CONFIG]`), in the order a call meets it: what
// start-up checks (core/start_check.h); for a remote call the connection
// (core/connection_check.h); the door's settings in the environment
// (core/settings_check.h); an order or upgrade an earlier call left
// unfinished; then the steps of the dialogues, which the subsystems above
// the core check themselves and hand in as NodeChecks (the order's prices,
// amounts and authoriser, the upgrade list); last the files every ending
// writes (core/ending_files_check.h).
//
// Unlike start-up, the check does not stop at the first problem: it lists
// every one it finds, each with the setting or file it concerns and, for a
// file, its DOS name and the Linux path tried (core/node_findings.h). A
// missing directory is said once, not once per file in it. It only reads: no
// file is created or changed, no report or log entry is written, no port or
// device is opened.
#pragma once

#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "core/connection_check.h"
#include "core/file_write_check.h"
#include "core/node_facts.h"
#include "core/node_findings.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"

namespace meridane {

struct NodeCheckOptions {
  DeviceProblem deviceProblem = SystemDeviceProblem;
  WriteAccess mayWrite = SystemWriteAccess;
  ReadAccess mayRead = SystemReadAccess;
  // Whether the door's account may open a device for reading and writing.
  DeviceAccess mayOpenDevice = SystemDeviceAccess;
  // The checks of the dialogues above the core, in the order a call meets
  // them (main() hands in the order's and the upgrade's); run after the
  // core's checks of start-up and before those of the endings' files.
  std::vector<NodeCheck> moreChecks;
};

// Every problem and warning of the node in `files`' current directory, in
// the order a call would meet them. `commandLine` names the configuration as
// for a call. The connection is checked only when DOOR.SYS makes the call
// remote.
std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const NodeCheckOptions& options = {});

}  // namespace meridane
