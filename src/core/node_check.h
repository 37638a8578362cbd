// Checking a node directory for everything a call would meet, without a
// caller (`meridane --check [CONFIG]`): first what start-up checks (the
// configuration, found as start-up finds it, read and validated; the screens
// its modes need; DOOR.SYS, MAKEWILD.DAT, the caller's user file, the
// profiles written into a version-4 record; for a remote call the connection
// settings of the environment), then what a later step of a call would trip
// over (prices, amounts, the upgrade list, the report and the log, the
// authorisation program and its files), and lines of the configuration that
// start-up passes over or reads otherwise than they look.
//
// Unlike start-up, the check does not stop at the first problem: it lists
// every one it finds, each with the setting or file it concerns and, for a
// file, its DOS name and the Linux path tried. A missing directory is said
// once, not once per file in it. It only reads: no file is created or
// changed, no report or log entry is written, no port or device is opened.
//
// A problem is something a call would fail on; a warning is something that
// looks like a mistake but leaves a call working.
#pragma once

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "core/door_config.h"
#include "core/drop_file.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "hostdata/host_config.h"
#include "hostdata/user_record.h"

namespace meridane {

struct NodeProblem {
  // The setting ("TEXTPATH=", "WCPORTID") or file ("DOOR.SYS") concerned.
  std::string subject;
  // The door's own text for it, without leading blanks.
  std::string message;
  // The file or directory concerned, as the configuration names it and as
  // the Linux path it was looked for at; both empty when there is none.
  std::string dosName;
  std::string hostPath;
  bool warning = false;
  bool operator==(const NodeProblem&) const = default;
};

// What the check asks of a device name outside the file services (a serial
// device, the sysop's console): an empty text when it is a character device,
// else what is wrong with it.
using DeviceProblem = std::function<std::string(const std::string& hostPath)>;

// The device as the system has it: missing, not a character device, or good.
std::string SystemDeviceProblem(const std::string& hostPath);

// Whether the door's account (the one running the check) may write at a host
// path that exists: a file, or the directory a new file is made in.
using WriteAccess = std::function<bool(const std::string& hostPath)>;
bool SystemWriteAccess(const std::string& hostPath);

// What the start-up part of the check has read, for the checks of the later
// steps. A `have` flag is false when that file could not be read; the
// configuration is then as far as it was read and validated.
struct NodeFacts {
  NodeFacts(const DosFiles& filesIn, const Environment& environmentIn, const Clock& clockIn)
      : files(filesIn), environment(environmentIn), clock(clockIn) {}
  const DosFiles& files;
  const Environment& environment;
  const Clock& clock;
  DoorConfig config;
  bool haveConfig = false;
  CallerInfo caller;
  bool haveCaller = false;
  HostConfig host;
  bool haveHost = false;
  UserRecord user;
  bool haveUser = false;
};

// Where the checks put what they find.
class NodeFindings {
 public:
  explicit NodeFindings(const DosFiles& files) : files_(files) {}

  void Problem(std::string_view subject, std::string_view message, std::string_view dosName = {});
  void Warning(std::string_view subject, std::string_view message, std::string_view dosName = {});

  // Whether the directory of `dosName` (a file's name, or a directory's
  // ending in a separator) is missing; the first time a missing directory is
  // met it is reported as a problem of `subject`. A check of a file in it
  // then says nothing more about the file.
  bool DirectoryMissing(std::string_view subject, std::string_view dosName);

  const DosFiles& files() const { return files_; }
  std::vector<NodeProblem> Take() { return std::move(list_); }

 private:
  void Add(std::string_view subject, std::string_view message, std::string_view dosName,
           bool warning);
  const DosFiles& files_;
  std::vector<NodeProblem> list_;
  std::set<std::string> missingDirectories_;
};

// One check of what a call meets after start-up. The door's own are listed
// in node_check.cpp, in the order a call meets them; a subsystem above the
// core hands its own in through NodeCheckOptions.
using NodeCheck = std::function<void(const NodeFacts&, NodeFindings&)>;

struct NodeCheckOptions {
  DeviceProblem deviceProblem = SystemDeviceProblem;
  WriteAccess mayWrite = SystemWriteAccess;
  // Run after the door core's own checks of the later steps.
  std::vector<NodeCheck> moreChecks;
};

// Every problem and warning of the node in `files`' current directory, in
// the order a call would meet them. `commandLine` names the configuration as
// for a call. The connection is checked only when DOOR.SYS makes the call
// remote.
std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const NodeCheckOptions& options = {});

// "TEXTPATH=: Unable to locate RENEW.TXT file. (DOS name "TEXT\RENEW.TXT",
// Linux path "/srv/bbs/node1/TEXT/RENEW.TXT")"; a warning begins "warning: ".
std::string NodeProblemLine(const NodeProblem& problem);

// Writes one line per finding to `out`; the exit status of the check: 1 when
// there is a problem (or, when `strict`, a warning), else 0.
int ReportNodeCheck(const std::vector<NodeProblem>& problems, bool strict, std::FILE* out);

}  // namespace meridane
