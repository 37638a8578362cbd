// `meridane --check` of a remote call's connection: what the serial set-up
// would make of the environment the node's wrapper sets, and the devices it
// would open (the caller's serial device, the sysop's console).
#pragma once

#include <functional>
#include <string>

#include "core/node_facts.h"
#include "core/node_findings.h"
#include "hostdata/environment.h"

namespace meridane {

// What the check asks of a device name outside the file services (a serial
// device, the sysop's console): an empty text when it is a character device,
// else what is wrong with it.
using DeviceProblem = std::function<std::string(const std::string& hostPath)>;

// The device as the system has it: missing, not a character device, or good.
std::string SystemDeviceProblem(const std::string& hostPath);

// Whether the door's account may open a device for reading and writing.
using DeviceAccess = std::function<bool(const std::string& hostPath)>;
bool SystemDeviceAccess(const std::string& hostPath);

// The port of the call DOOR.SYS describes, as the serial set-up would open
// it. REQUIRES: facts.haveConfig and facts.haveCaller.
void CheckConnection(const NodeFacts& facts, const DeviceProblem& deviceProblem,
                     NodeFindings& findings);

// The terminal a remote call is shown on (MERIDANE_CONSOLE), when one is set:
// a device, one the door's account may open, and a TERM the terminal database
// can draw with. The door goes on without showing the call when it cannot.
void CheckConsole(const Environment& environment, const DeviceProblem& deviceProblem,
                  const DeviceAccess& mayOpen, NodeFindings& findings);

}  // namespace meridane
