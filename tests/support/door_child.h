// build/meridane run as a child process the way a BBS (or inetd) runs a door:
// in a node directory, with an environment of its own and the caller's
// connection as its standard input and output or as a handle. The test holds
// the other end of the connection.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace meridane::testing {

struct DoorChildStart {
  std::filesystem::path directory;
  // "NAME=value" entries: the door's whole environment.
  std::vector<std::string> environment;
  // Descriptors of the test that become the door's 0, 1 and 2; -1 gives
  // /dev/null.
  int input = -1;
  int output = -1;
  int error = -1;
  // A descriptor the door gets as its descriptor 3 (for MERIDANE_HANDLE=3);
  // -1 for none.
  int handle = -1;
};

class DoorChild {
 public:
  explicit DoorChild(const DoorChildStart& start);
  // Kills the door when it is still running.
  ~DoorChild();
  DoorChild(const DoorChild&) = delete;
  DoorChild& operator=(const DoorChild&) = delete;

  void Signal(int signal) const;
  // The exit code once the door has ended within `limit` (128 + the signal
  // when a signal ended it); nothing when it is still running then.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // The processor time (user and system) the door used; known after exit.
  std::chrono::microseconds CpuTime() const { return cpuTime_; }

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;
  std::optional<int> exitCode_;
  std::chrono::microseconds cpuTime_{0};
};

}  // namespace meridane::testing
