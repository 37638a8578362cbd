// What the start-up part of `meridane --check` has read of the node, handed
// to the checks of the later steps of a call: the core's own and those the
// subsystems above the core hand in (NodeCheck).
#pragma once

#include <functional>
#include <string>

#include "calendar/clock.h"
#include "core/door_config.h"
#include "core/drop_file.h"
#include "core/file_write_check.h"
#include "core/node_findings.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "hostdata/host_config.h"
#include "hostdata/user_record.h"

namespace meridane {

// Whether the door's account may read a file at a host path that exists.
using ReadAccess = std::function<bool(const std::string& hostPath)>;
bool SystemReadAccess(const std::string& hostPath);

// A `have` flag is false when that file could not be read; the configuration
// is then as far as it was read and validated. The seams are the check's:
// they outlive the facts.
struct NodeFacts {
  NodeFacts(const DosFiles& filesIn, const Environment& environmentIn, const Clock& clockIn)
      : files(filesIn), environment(environmentIn), clock(clockIn) {}
  const DosFiles& files;
  const Environment& environment;
  const Clock& clock;
  // Asked whether the door's account may write where a call writes.
  WriteAccess mayWrite = SystemWriteAccess;
  // Asked whether the door's account may read what a call shows.
  ReadAccess mayRead = SystemReadAccess;
  DoorConfig config;
  bool haveConfig = false;
  CallerInfo caller;
  bool haveCaller = false;
  HostConfig host;
  bool haveHost = false;
  UserRecord user;
  bool haveUser = false;
};

// One check of what a call meets after start-up. It only reads, and puts
// what it finds into the findings in the order a call would meet it.
using NodeCheck = std::function<void(const NodeFacts&, NodeFindings&)>;

}  // namespace meridane
