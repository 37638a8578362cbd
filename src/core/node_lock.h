// One call per node. A door holds an exclusive lock on the node's lock file,
// MERIDANE.NOD in the node directory, for its whole call; a second door
// started in the same directory (two nodes' wrappers pointing at one
// directory) finds the lock held and refuses its call before it reads or
// changes anything. The lock is the kernel's (flock), so it goes with the
// process however the process ends. The file stays, empty: the holder's
// process id is the kernel's word (/proc/locks), never a stale one written
// down by a door that has ended.
//
// The file is opened by the trust rule (hostdata/trust_rule.h) and created
// for the door's account alone, so that no other account can hold the node:
// a lock file the rule refuses stops the start as any distrusted file does.
#pragma once

#include <string>
#include <string_view>

#include "core/node_findings.h"
#include "hostdata/dos_files.h"

namespace meridane {

inline constexpr std::string_view kNodeLockName = "MERIDANE.NOD";

class NodeLock {
 public:
  // Tries once, without waiting.
  explicit NodeLock(const DosFiles& files);
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // The file services' error number when the lock file could not be opened
  // or locked for another reason than another holder; 0 otherwise.
  int error() const { return error_; }
  // Another door holds the node.
  bool taken() const { return taken_; }
  // When taken: the holder's process id, 0 when it could not be found.
  long holder() const { return holder_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool taken_ = false;
  long holder_ = 0;
};

// Whether a door holds the node now, read from the kernel's table of locks
// without taking the lock (which would turn away a door starting in that
// instant) or creating the file; the holder's process id as holder(). Only
// where the table cannot be read is the lock tried, for an instant.
struct NodeHolder {
  bool live = false;
  long pid = 0;
};
NodeHolder LiveNodeHolder(const DosFiles& files);

// `meridane --check`: a door holding the node now is a problem, since a call
// started here meanwhile is refused; two nodes must not share a directory.
void CheckNodeHolder(const DosFiles& files, NodeFindings& findings);

// " Node in use by another door (process 1234) - check your configuration.";
// without the process when it is not known. Short enough for one row of the
// sysop's screen.
std::string NodeInUseLine(long pid);

}  // namespace meridane
