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
// default signal dispositions and an empty signal mask. An executable file is
// run directly, any other file by /bin/sh.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace meridane {

// The words of a command line: split at blanks, empty words dropped.
std::vector<std::string> CommandWords(std::string_view commandLine);

struct AuthoriserCommand {
  std::string program;                 // host path of the first word
  std::vector<std::string> arguments;  // the other words
  std::string directory;               // host path to start in
};

class AuthoriserRunner {
 public:
  virtual ~AuthoriserRunner() = default;
  // Runs the command and waits until it has ended. Returns 0, or the file
  // services' error number when the program could not be started; how the
  // program ends is its own affair (its reply file tells the door).
  virtual int Run(const AuthoriserCommand& command) = 0;
};

// Runs the command as a child process of the door.
class ProcessAuthoriserRunner final : public AuthoriserRunner {
 public:
  int Run(const AuthoriserCommand& command) override;
};

}  // namespace meridane
