// A built program (the door by default, or the sysop's tool) run as a child
// process the way a BBS, inetd or a sysop's shell starts it: in a directory,
// with an environment of its own, each standard descriptor where the launch
// says (a pipe or a loopback connection the test holds, a file, a descriptor
// of the test, /dev/null, or closed), and optionally under other programs
// (strace for fault injection, faketime for a faster clock). The child runs
// in a process group of its own, and the test process adopts whatever the
// child leaves running (the authoriser after the door was killed), so that
// the files are only looked at once every process of the call has ended.
// The one way the tests run a program of this project, but where a launch
// cannot give what the test needs: a pseudo-terminal as the door's
// controlling terminal (core/door_binary_test.cpp), and the kernel's count of
// the sysop tool's peak memory at its end (sysop/large_report_test.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridane::testing {

using std::chrono::milliseconds;

// Where one of the child's standard descriptors goes.
enum class Standard {
  Pipe,    // held by the test: typed into (0) or read (1)
  File,    // the file named in the launch
  Given,   // a descriptor of the test, named in the launch
  Null,    // /dev/null
  Closed,  // not open at all when the child starts
};

struct Launch {
  std::filesystem::path directory;
  std::vector<std::string> environment;  // "NAME=value": the child's whole environment
  std::vector<std::string> prefix;       // programs the child is run under, with their options
  // The program; empty: the built door.
  std::string program;
  std::vector<std::string> arguments;  // the program's command line
  Standard input = Standard::Pipe;
  Standard output = Standard::Pipe;
  Standard error = Standard::File;
  std::filesystem::path inputFile;
  std::filesystem::path outputFile;
  std::filesystem::path errorFile;
  // For Standard::Given: the test's descriptors that become 0, 1 and 2
  // (-1: /dev/null).
  int givenInput = -1;
  int givenOutput = -1;
  int givenError = -1;
  // A descriptor of the test the child gets as its descriptor 3 (for
  // MERIDANE_HANDLE=3); -1 for none.
  int handle = -1;
  // Instead of the two pipes: one TCP connection over the loopback as
  // standard input and output, as inetd hands it over (the door then speaks
  // telnet on it).
  bool tcp = false;
  // The umask the child starts with, when not the test's own.
  std::optional<mode_t> umask;
  // Above 1: the door's clock runs this many times as fast, under libfaketime
  // (in the dynamically linked build of the door, which loads it).
  int clockRate = 1;
};

// libfaketime gives every process it is loaded in a semaphore and a shared
// memory segment in /dev/shm named after the process's pid, and removes them
// when the process exits. A door the tests kill leaves its semaphore behind,
// and a later process given the same pid then takes a longer way through
// sem_open: more system calls at its start, which shifts the ordinals the
// sweeps aim their kills and faults at. Removes the ones whose process is
// gone.
void RemoveStaleClockSemaphores();

// Runs the clock of a door started with `environment` `rate` times as fast.
// Throws when libfaketime is not on the machine (tools/deps installs it): a
// test that asks for a fast clock never silently waits in real time.
void SpeedUpClock(std::vector<std::string>& environment, int rate);

// The program's full name along the test's own PATH, or "" when it is not there.
std::string FindProgram(std::string_view name);

struct ChildEnd {
  bool exited = false;  // false: ended by a signal (or not ended in time)
  int code = -1;        // exit code, or the signal's number
  bool killedBy(int signal) const { return !exited && code == signal; }
  bool exitedWith(int exitCode) const { return exited && code == exitCode; }
  // The exit code, or 128 + the signal's number as a shell gives it.
  int Status() const { return exited ? code : 128 + code; }
};

class ChildProgram {
 public:
  explicit ChildProgram(const Launch& launch);
  // Kills the child's whole group when it is still running.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Everything the child has sent to the caller so far.
  const std::string& Screen() const { return screen_text_; }
  // Reads what the child sent until `text` has appeared after `from` (an
  // offset in Screen()), the child closed its side, or `limit` passed.
  bool WaitFor(std::string_view text, milliseconds limit, std::size_t from = 0);
  // Types `keys`, reading what the child sends meanwhile so that neither side
  // blocks. False when the child stopped reading (it ended or closed its side).
  bool Type(std::string_view keys, milliseconds limit = milliseconds(60000));
  // The caller hangs up: the child reads the end of its input.
  void CloseTyping();
  void Kill(int signal = SIGKILL) const;
  // The most memory the running child has held so far (its peak resident
  // size), 0 when it is not running. Measured from the child's own process:
  // what the kernel counts for a child after it ends also holds the test
  // program's memory, copied into the child before it became the door.
  long PeakMemoryKb() const;

  // Whether the child has ended (it is not waited for yet).
  bool Ended() const;

  // Waits for the child (reading its output meanwhile) and then for every
  // process it left in its group; nothing when the child is still running
  // after `limit` (it is then left running).
  std::optional<ChildEnd> Wait(milliseconds limit);
  // The processor time (user and system) the child used; known after Wait.
  std::chrono::microseconds CpuTime() const { return cpuTime_; }

 private:
  bool Pump(std::chrono::steady_clock::time_point until, bool writable);
  bool ReadAvailable();

  pid_t pid_ = -1;
  int typing_ = -1;
  int screen_ = -1;
  std::string screen_text_;
  std::optional<ChildEnd> end_;
  std::chrono::microseconds cpuTime_{0};
};

// What a program run to its end left: its exit status (128 + n when signal
// n ended it, -1 when it did not end in time) and its standard output and
// error.
struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `launch` to its end, its standard input /dev/null (or its input file,
// when the launch names one as Standard::File) and its standard
// output and error caught in files beside nothing of the test's.
ProgramRun RunProgram(Launch launch, milliseconds limit = milliseconds(60000));

}  // namespace meridane::testing
