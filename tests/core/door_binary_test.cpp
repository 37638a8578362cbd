// The door itself, run as a sysop runs it for a local call: build/meridane
// in a copy of the example node, on a pseudo-terminal, its screen read back
// by a terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/caller_line.h"
#include "support/caller_screen.h"
#include "support/child_program.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;

class DoorOnTerminal {
 public:
  // Starts the door in `directory` with only the environment a sysop's shell
  // would need.
  explicit DoorOnTerminal(const std::filesystem::path& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_ = forkpty(&master, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      char term[] = "TERM=xterm";  // eight colours: the bright ones are drawn bold
      char path[] = "PATH=/nonexistent";
      char* environment[] = {term, path, nullptr};
      execle(MERIDANE_BINARY, MERIDANE_BINARY, static_cast<char*>(nullptr), environment);
      _exit(127);
    }
    terminal_ = testing::UniqueFd(master);
  }
  ~DoorOnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Reads what the door draws until the screen shows `text` or `limit` passes.
  bool WaitForText(std::string_view text, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (screen.Text().find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd ready{terminal_.get(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(terminal_.get(), buffer, sizeof buffer);
      if (got <= 0) return screen.Text().find(text) != std::string::npos;
      screen.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    return true;
  }

  void Type(std::string_view keys) { testing::WriteAll(terminal_.get(), keys); }

  // The exit status once the door has ended within `limit`; -1 otherwise.
  int ExitStatus(std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // Keep draining the screen so the door never blocks on a full terminal.
      WaitForText("\x01never\x01", 50ms);
    }
    return -1;
  }

  testing::CallerScreen screen;

 private:
  pid_t pid_ = -1;
  testing::UniqueFd terminal_;
};

TEST(DoorBinaryTest, ALocalCallOnTheExampleNodeFromWelcomeToGoodbye) {
  testing::ScopedTempDir node;
  std::filesystem::copy(std::filesystem::path(MERIDANE_SOURCE_DIR) / "examples/node", node.path(),
                        std::filesystem::copy_options::recursive);
  DoorOnTerminal door(node.path());

  ASSERT_TRUE(door.WaitForText("Your choice:")) << door.screen.Text();
  // The screen may reach the terminal in more than one piece: the status rows
  // can follow the menu.
  ASSERT_TRUE(door.WaitForText("Security: MEMBER")) << door.screen.Text();
  const std::string text = door.screen.Text();
  EXPECT_NE(text.find(" Welcome, John, to the Coinvale Door"), std::string::npos) << text;
  EXPECT_NE(text.find(" Version 4.26"), std::string::npos);
  EXPECT_NE(text.find("    [R] - Menu of RENEWAL options"), std::string::npos);
  EXPECT_NE(text.find("    [T] - Menu of other possible transactions"), std::string::npos);
  EXPECT_NE(text.find("    [U] - Enter the upgrade code you received by mail"), std::string::npos);
  EXPECT_NE(text.find("    [X] Return to the BBS Main Menu"), std::string::npos);
  EXPECT_NE(door.screen.Row(24).find("the Coinvale Door"), std::string::npos)
      << door.screen.Row(24);
  EXPECT_NE(door.screen.Row(24).find("LOCAL MODE entered at "), std::string::npos);
  EXPECT_NE(door.screen.Row(25).find("JOHN SMITH authorized until "), std::string::npos);
  EXPECT_NE(door.screen.Row(25).find("Security: MEMBER"), std::string::npos);

  // Colours as the sysop sees them: the welcome in bright white, the menu in
  // light cyan, the prompt in yellow.
  for (int row = 1; row <= 23; ++row) {
    const std::string line = door.screen.Row(row);
    if (line.find("Welcome") != std::string::npos) {
      EXPECT_EQ(door.screen.Colour(row, 2), 15);
    }
    if (line.find("[R]") != std::string::npos) {
      EXPECT_EQ(door.screen.Colour(row, 5), 14);
    }
    if (line.find("Your choice") != std::string::npos) {
      EXPECT_EQ(door.screen.Colour(row, 24), 11);
    }
  }

  door.Type("x");
  ASSERT_TRUE(door.WaitForText("  Returning to main menu.")) << door.screen.Text();
  EXPECT_EQ(door.ExitStatus(), 0);
  // The example node itself stays as it was: the call ran on a copy.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(MERIDANE_SOURCE_DIR) /
                                       "examples/node/MERIDANE.RPT"));
}

TEST(DoorBinaryTest, AStartUpProblemStaysOnTheTerminalAfterTheDoorEnds) {
  // A local call without a configuration: the message and the goodbye are
  // drawn on curses' screen, which the terminal leaves at the end.
  testing::ScopedTempDir node;
  node.Write("DOOR.SYS", "COM0:\r\n");
  DoorOnTerminal door(node.path());
  door.screen.EnableAlternateScreen();
  EXPECT_EQ(door.ExitStatus(), 0);
  const std::string text = door.screen.Text();
  EXPECT_NE(text.find(" Unable to locate MERIDANE.CFG file."), std::string::npos) << text;
  EXPECT_NE(text.find("  Returning to main menu."), std::string::npos) << text;
}

TEST(DoorBinaryTest, TheSysopsConsoleKeepsAStartUpProblemUntilAKey) {
  // A remote call watched on MERIDANE_CONSOLE, stopped at start-up.
  testing::ScopedTempDir node;
  node.Write("DOOR.SYS", "COM1:\r\n");
  testing::PtyPair console = testing::OpenPty();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(console.master.get(), TIOCSWINSZ, &size);
  testing::Launch launch;
  launch.directory = node.path();
  launch.environment = {"TERM=xterm", "PATH=/nonexistent", "MERIDANE_CONSOLE=" + console.slavePath};
  launch.input = testing::Standard::Null;
  launch.output = testing::Standard::Null;
  launch.error = testing::Standard::Null;
  testing::ChildProgram door(launch);
  testing::CallerScreen screen;
  screen.EnableAlternateScreen();
  auto read = [&](std::chrono::milliseconds limit) {
    screen.Feed(testing::ReadAtLeast(console.master.get(), 1, limit));
  };
  const auto started = std::chrono::steady_clock::now();
  while (screen.Text().find(" Unable to locate MERIDANE.CFG file.") == std::string::npos &&
         std::chrono::steady_clock::now() - started < 10s) {
    read(100ms);
  }
  ASSERT_NE(screen.Text().find(" Unable to locate MERIDANE.CFG file."), std::string::npos)
      << screen.Text();
  // The door waits with the problem in sight, until the sysop presses a key.
  for (int i = 0; i < 10; ++i) read(100ms);
  EXPECT_FALSE(door.Ended());
  testing::WriteAll(console.master.get(), "x");
  const auto keyed = std::chrono::steady_clock::now();
  while (!door.Ended() && std::chrono::steady_clock::now() - keyed < 10s) read(50ms);
  EXPECT_LT(std::chrono::steady_clock::now() - keyed, 3s);
  const std::optional<testing::ChildEnd> end = door.Wait(1s);
  EXPECT_TRUE(end && end->exitedWith(0));
  for (int i = 0; i < 3; ++i) read(50ms);
  // Still there once the door has left the console.
  EXPECT_NE(screen.Text().find(" Unable to locate MERIDANE.CFG file."), std::string::npos)
      << screen.Text();
}

// The built door run in `directory` with `arguments` (split at blanks), its
// standard input /dev/null, its output and error caught, and nothing in its
// environment but a PATH.
testing::ProgramRun RunDoorIn(const testing::ScopedTempDir& directory,
                              std::string_view arguments = "") {
  testing::Launch launch;
  launch.directory = directory.path();
  launch.environment = {"PATH=/usr/bin:/bin"};
  for (std::size_t at = 0; at < arguments.size();) {
    const std::size_t blank = std::min(arguments.find(' ', at), arguments.size());
    if (blank > at) launch.arguments.emplace_back(arguments.substr(at, blank - at));
    at = blank + 1;
  }
  return testing::RunProgram(std::move(launch));
}

TEST(DoorBinaryTest, VersionAndHelpEndAtOnceWithZero) {
  for (const char* option : {"--version", "--help"}) {
    testing::ScopedTempDir directory;
    const testing::ProgramRun run = RunDoorIn(directory, option);
    EXPECT_EQ(run.code, 0) << option;
    const std::string& text = run.out;
    EXPECT_EQ(text.rfind("MERIDANE, the Coinvale Door, version 4.26\n", 0), 0u) << text;
    if (std::string_view(option) == "--help") {
      for (const char* name : {"MERIDANE_DRIVE_", "MERIDANE_CONSOLE", "WCPORTID", "PATH",
                               "MERIDANE_STALL", "MERIDANE_CCBATCH_LIMIT"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
      }
    }
  }
}

TEST(DoorBinaryTest, OptionsAsLinuxProgramsTakeThem) {
  struct Case {
    const char* arguments;
    int status;
    const char* outputStart;  // standard output begins with this
  } cases[] = {
      {"-V", 0, "MERIDANE, the Coinvale Door, version 4.26\n"},
      {"--version", 0, "MERIDANE, the Coinvale Door, version 4.26\n"},
      {"-h", 0, "MERIDANE, the Coinvale Door, version 4.26\n\nusage: meridane [CONFIG]\n"},
      {"--help", 0, "MERIDANE, the Coinvale Door, version 4.26\n\nusage: meridane [CONFIG]\n"},
      // A node without a configuration: the check finds it, a call is not made.
      {"--check", 1, "MERIDANE.CFG: Unable to locate MERIDANE.CFG file."},
      {"--strict --check NODE.CFG", 1, "NODE.CFG: Unable to locate MERIDANE.CFG file."},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir node;
    const testing::ProgramRun run = RunDoorIn(node, c.arguments);
    EXPECT_EQ(run.code, c.status) << c.arguments;
    EXPECT_EQ(run.out.rfind(c.outputStart, 0), 0u) << c.arguments << "\n" << run.out;
    EXPECT_EQ(run.err, "") << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(node.path() / "MERIDANE.RPT")) << c.arguments;
  }
}

TEST(DoorBinaryTest, AnUnknownOptionIsAUsageErrorThatWritesNothing) {
  const char* const usage = "; usage: meridane [CONFIG] | --check [--strict] [CONFIG] | -V | -h\n";
  struct Case {
    const char* arguments;
    std::string error;
  } cases[] = {
      {"--chek", std::string("meridane: unknown option --chek") + usage},
      {"-x", std::string("meridane: unknown option -x") + usage},
      {"--version x", std::string("meridane: --version takes no argument") + usage},
      {"-h x", std::string("meridane: -h takes no argument") + usage},
      {"--check --bogus", std::string("meridane: unknown option --bogus") + usage},
      {"--strict", std::string("meridane: --strict goes with --check") + usage},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir node;
    node.Write("DOOR.SYS", "COM0:\r\n");
    const testing::ProgramRun run = RunDoorIn(node, c.arguments);
    EXPECT_EQ(run.code, 2) << c.arguments;
    EXPECT_EQ(run.err, c.error) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    // Nothing but the drop file.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(node.path())) {
      ++files;
    }
    EXPECT_EQ(files, 1) << c.arguments;
  }
}

TEST(DoorBinaryTest, WithoutAConsoleTheSysopReadsTheProblemOnStandardError) {
  // No DOOR.SYS: the screen is not shown anywhere, so the sysop's lines also
  // go to standard error, which is not the caller's connection.
  testing::ScopedTempDir empty;
  const testing::ProgramRun run = RunDoorIn(empty);
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find(" Unable to locate MERIDANE.CFG file.\n"), std::string::npos) << run.err;
  EXPECT_NE(empty.Read("MERIDANE.RPT").find("ERROR:  Unable to locate MERIDANE.CFG file.\r\n"),
            std::string::npos);
}

// A journal the door could not read is named on standard error too, where a
// door started by a service leaves its lines for the sysop.
TEST(DoorBinaryTest, AJournalThatCannotBeReadIsNamedOnStandardError) {
  testing::ScopedTempDir node;
  node.Write("MERIDANE.JNL", "MERIDANE JOURNAL 1\r\n");
  const testing::ProgramRun run = RunDoorIn(node);
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(node.Exists("MERIDANE.JNL"));
  const std::string& sysop = run.err;
  const std::string prefix =
      " Journal of an order or upgrade that could not be read, kept aside as " + node.str() +
      "/MERIDANE.JNL.UNREADABLE-";
  const std::size_t at = sysop.find(prefix);
  ASSERT_NE(at, std::string::npos) << sysop;
  const std::string kept =
      sysop.substr(at + prefix.size(), sysop.find('\n', at) - at - prefix.size());
  EXPECT_EQ(node.Read("MERIDANE.JNL.UNREADABLE-" + kept), "MERIDANE JOURNAL 1\r\n") << sysop;
  // The start then stops for want of a configuration, as it would have.
  EXPECT_NE(sysop.find(" Unable to locate MERIDANE.CFG file.\n"), std::string::npos) << sysop;
}

}  // namespace
}  // namespace meridane
