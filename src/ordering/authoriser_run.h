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
// group and others from writing what it creates. Only a file the door's
// account may execute is run; an executable text without a "#!" line is read
// by /bin/sh, as a shell would. A file without its execute permission is not
// run by the shell instead: a script is often not a shell's, and the sysop
// learns of the slip from --check and the order's entries rather than from
// orders that silently go wrong.
//
// What would keep the program from starting is looked at before a request is
// written (StartProblem), so that an order never hands a card number to a
// program that cannot take it.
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

// How a run ended. How the program itself ended is its own affair: its
// reply file tells the door.
struct AuthoriserRunEnd {
  enum class How {
    Ended,       // it ran and ended in time
    Stopped,     // it was stopped at its time limit
    NotStarted,  // it never ran
  };
  How how = How::Ended;
  // NotStarted: the file services' error number, and what stood in the way
  // in a line of the door's own for the sysop.
  int error = 0;
  std::string why;
};

// Why the program at `hostPath` cannot be started, in a line of the door's
// own for the sysop; empty when nothing is seen in the way. Looks where the
// system would when it starts the program: that it is a file the door's
// account may execute, and for a script the interpreter its "#!" line names.
// A program the door's account cannot read is taken to be able to start.
std::string ProgramStartProblem(const std::string& hostPath);

// The first line of a script as the system reads it to start the script.
struct InterpreterLine {
  bool present = false;         // the bytes begin "#!"
  std::string interpreter;      // the first word after "#!"
  bool carriageReturn = false;  // a CR in the line: it was saved with DOS line ends
};
// `head` is the file's first bytes.
InterpreterLine ReadInterpreterLine(std::string_view head);

class AuthoriserRunner {
 public:
  virtual ~AuthoriserRunner() = default;
  // ProgramStartProblem() of the program, asked before a request is written.
  virtual std::string StartProblem(const std::string& program) = 0;
  // Runs the command and waits until it has ended or its time limit has
  // passed.
  virtual AuthoriserRunEnd Run(const AuthoriserCommand& command) = 0;
};

// Runs the command as a child process of the door.
class ProcessAuthoriserRunner final : public AuthoriserRunner {
 public:
  std::string StartProblem(const std::string& program) override;
  AuthoriserRunEnd Run(const AuthoriserCommand& command) override;
};

}  // namespace meridane
