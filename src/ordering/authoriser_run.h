// Running the sysop's authorisation command (CCBATCH=) and waiting for it to
// end. The command line is split at blanks and nothing else: its first word
// names the program (a DOS or host name, resolved by the file services), the
// other words are its arguments, passed as they stand; no shell reads the
// line, so nothing in it is interpreted.
//
// The program runs as a child of the door with nothing of the call: its
// standard input, output and error are /dev/null and it holds no other
// descriptor of the door (not the caller's connection, not an open file); it
// starts in the door's current directory with the door's environment, the
// default signal dispositions, an empty signal mask and a umask that keeps
// group and others from writing what it creates. An executable file is
// run directly, any other file by /bin/sh.
//
// A run has a deadline. The program runs in a process group of its own, and
// when it has not ended in time the whole group is sent SIGTERM, then, a few
// seconds later, SIGKILL, so that neither the program nor anything it
// started holds the node.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/environment.h"

namespace meridane {

// The words of a command line: split at blanks, empty words dropped.
std::vector<std::string> CommandWords(std::string_view commandLine);

inline constexpr std::chrono::milliseconds kDefaultAuthoriserLimit = std::chrono::minutes(10);
inline constexpr std::chrono::milliseconds kAuthoriserStopGrace = std::chrono::seconds(5);

struct AuthoriserCommand {
  std::string program;                 // host path of the first word
  std::vector<std::string> arguments;  // the other words
  std::string directory;               // host path to start in
  // How long the run may take before it is stopped.
  std::chrono::milliseconds timeLimit = kDefaultAuthoriserLimit;
  // How long a program told to stop (SIGTERM) has before it is killed.
  std::chrono::milliseconds stopGrace = kAuthoriserStopGrace;
};

// The time limit MERIDANE_CCBATCH_LIMIT sets, in seconds (a whole number
// above 0); kDefaultAuthoriserLimit when it is not set or not such a number.
std::chrono::milliseconds AuthoriserLimit(const Environment& environment);

// What Run() returns when the program was stopped at its time limit.
inline constexpr int kAuthoriserStopped = -1;

class AuthoriserRunner {
 public:
  virtual ~AuthoriserRunner() = default;
  // Runs the command and waits until it has ended or its time limit has
  // passed. Returns 0, kAuthoriserStopped when it was stopped at the limit, or
  // the file services' error number when the program could not be started;
  // how the program ends is otherwise its own affair (its reply file tells
  // the door).
  virtual int Run(const AuthoriserCommand& command) = 0;
};

// Runs the command as a child process of the door.
class ProcessAuthoriserRunner final : public AuthoriserRunner {
 public:
  int Run(const AuthoriserCommand& command) override;
};

}  // namespace meridane
