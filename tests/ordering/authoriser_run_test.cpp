/*
 * Tests how an outside authoriser program is started for the door: its command line is split, a
 * script's "#!" line is read, set-up slips are named, and the program is run, waited for and
 * stopped at a time limit. The run tests start real shell scripts in temporary directories, and
 * the files those scripts leave behind show what happened in the child. The check before a run and
 * the run itself are expected to give the same words for the same slip. DoorLikeProcess gives the
 * parent signal settings and a descriptor that must not reach the child.
 */
#include "ordering/authoriser_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/dos_error.h"
#include "order_rules/card_details.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;
using How = AuthoriserRunEnd::How;

// Quotes, semicolons and pipes are ordinary characters here: 'two words' comes out as the two
// words "'two" and "words'", each keeping its quote mark. Runs of blanks count as one separator,
// and a line of blanks alone gives no words.
TEST(CommandWordsTest, SplitsAtBlanksOnly) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"AUTH.BAT", {"AUTH.BAT"}},
      {"  C:\\AUTH\\RUN.BAT  REQ.DAT   X ", {"C:\\AUTH\\RUN.BAT", "REQ.DAT", "X"}},
      {"A.SH 'two words' \"q\";B|C", {"A.SH", "'two", "words'", "\"q\";B|C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandWords(c.line), c.words) << c.line;
  }
}

// Compared as a whole string, both in the table of slips and after a refused run, so a change of
// wording in the program has to be made here too.
constexpr std::string_view kNotExecutable =
    "The program is not executable: the door's account may not run it (its execute permission "
    "is not set).";

// The carriage return is looked for in the whole first line but not beyond it. In "#!/bin/sh\r\n"
// it becomes part of the interpreter's name; in "#!/usr/bin/env sh\r\n" the name is clean and only
// the flag tells; in the python3 case it stands on the second line and does not count.
TEST(InterpreterLineTest, TheFirstWordAfterTheMarkAndACarriageReturnAnywhereInTheLine) {
  const struct {
    std::string_view head;
    bool present;
    const char* interpreter;
    bool carriageReturn;
  } cases[] = {
      {"", false, "", false},
      {"echo hi\n", false, "", false},
      {"\x7f"
       "ELF\x02\x01",
       false, "", false},
      {"#!/bin/sh\n", true, "/bin/sh", false},
      {"#!  /usr/bin/env  python3 -u\nprint()\r\n", true, "/usr/bin/env", false},
      {"#!/bin/sh\r\necho\r\n", true, "/bin/sh\r", true},
      {"#!/usr/bin/env sh\r\n", true, "/usr/bin/env", true},
      {"#!\t/bin/sh", true, "/bin/sh", false},
      {"#!\n", true, "", false},
  };
  for (const auto& c : cases) {
    const InterpreterLine line = ReadInterpreterLine(c.head);
    EXPECT_EQ(line.present, c.present) << c.head;
    EXPECT_EQ(line.interpreter, c.interpreter) << c.head;
    EXPECT_EQ(line.carriageReturn, c.carriageReturn) << c.head;
  }
}

// Set-up slips of a real authoriser script: each is named before a run, and a
// run tried anyway does not start and names the same reason.
TEST(ProgramStartProblemTest, EachSlipIsNamedAndNothingRuns) {
  ScopedTempDir dir;
  // Exists but has no execute permission, so naming it as an interpreter gives the "not a program
  // the door's account may run" case rather than the "not there" one.
  const auto plainFile = dir.Write("not-a-program", "data\n");
  ::chmod(plainFile.c_str(), 0600);
  const struct {
    const char* name;
    std::string body;  // empty: a directory of that name
    mode_t mode;
    std::string problem;
  } cases[] = {
      {"good.sh", "#!/bin/sh\necho ran > ran\n", 0700, ""},
      {"options.sh", "#! /bin/sh -e\necho ran > ran\n", 0700, ""},
      {"plain.bat", "echo ran > ran\n", 0700, ""},
      {"dos.sh", "#!/bin/sh\r\necho ran > ran\r\n", 0700,
       "The program's \"#!\" line ends in a carriage return (the script was saved with DOS line "
       "ends): the system cannot start it."},
      {"no-x.sh", "#!/bin/sh\necho ran > ran\n", 0600, std::string(kNotExecutable)},
      {"no-interpreter.py", "#!/usr/bin/no-such-python\nprint()\n", 0700,
       "The interpreter /usr/bin/no-such-python that the program's \"#!\" line names is not "
       "there."},
      {"data-interpreter.sh", "#!" + plainFile.string() + "\necho ran > ran\n", 0700,
       "The interpreter " + plainFile.string() +
           " that the program's \"#!\" line names is not a program the door's account may run."},
      {"AUTH", "", 0700, "The command names a directory, not a program."},
  };
  ProcessAuthoriserRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / c.name;
    if (c.body.empty()) {
      std::filesystem::create_directory(path);
    } else {
      dir.Write(c.name, c.body);
    }
    ::chmod(path.c_str(), c.mode);
    EXPECT_EQ(ProgramStartProblem(path.string()), c.problem);
    EXPECT_EQ(runner.StartProblem(path.string()), c.problem);

    // The scripts write "ran" into their working directory, which is the temporary directory
    // passed here, so that file's presence tells whether the body was really executed.
    const AuthoriserRunEnd end = runner.Run({path.string(), {}, dir.str()});
    EXPECT_EQ(end.how, c.problem.empty() ? How::Ended : How::NotStarted);
    EXPECT_EQ(end.why, c.problem);
    EXPECT_EQ(dir.Exists("ran"), c.problem.empty());
    // All cases share one directory, so a "ran" left by a good script would make the next, refused
    // one look as if it had run. Removing a file that is not there is no error.
    std::filesystem::remove(dir.path() / "ran");
  }
  EXPECT_EQ(ProgramStartProblem((dir.path() / "gone.sh").string()), "The program is not there.");
  EXPECT_EQ(ProgramStartProblem("/bin/true"), "");
}

// The child writes down what it was started with. The signal state is read
// first and with the shell's own builtins: while the shell starts a command
// it blocks every signal for a moment, which a command reading the shell's
// status at that moment would see.
constexpr const char* kInspector =
    "#!/bin/sh\n"
    "while read -r line; do case $line in Sig[BI][lg][kn]:*) echo \"$line\";; esac; done "
    "< /proc/$$/status > signals\n"
    "pwd > cwd\n"
    "for word in \"$@\"; do echo \"$word\"; done > args\n"
    "stdio=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
    "echo \"$stdio\" > stdio\n"
    "for fd in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && echo $fd; done > fds\n";

// Blocks SIGUSR1 and ignores SIGPIPE in this thread for the test's span, as
// a door with its own signal handling would, and opens a descriptor that
// is not close-on-exec.
class DoorLikeProcess {
 public:
  // The descriptor is opened without O_CLOEXEC, so an exec would hand it on unless the runner
  // closes it. The old mask and the old SIGPIPE handler are kept for the destructor.
  DoorLikeProcess() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &savedMask_);
    savedPipe_ = std::signal(SIGPIPE, SIG_IGN);
    leaked_ = ::open("/dev/null", O_RDONLY);
  }
  // The SIGPIPE setting belongs to the whole process, so without this later tests, and the
  // programs they start, would inherit it.
  ~DoorLikeProcess() {
    ::close(leaked_);
    std::signal(SIGPIPE, savedPipe_);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  // A copy would close the same descriptor and restore the signal state a second time.
  DoorLikeProcess(const DoorLikeProcess&) = delete;
  DoorLikeProcess& operator=(const DoorLikeProcess&) = delete;
  int leaked() const { return leaked_; }

 private:
  sigset_t savedMask_{};
  void (*savedPipe_)(int) = SIG_DFL;
  int leaked_ = -1;
};

class AuthoriserRunTest : public ::testing::Test {
 protected:
  // Writing a file into "place" is what brings that directory into being; Command() names it as
  // the working directory and Read() looks there for what the scripts wrote.
  AuthoriserRunTest() { node_.Write("place/keep", ""); }

  std::string Script(std::string_view name, bool executable) {
    const auto path = node_.Write(name, kInspector);
    ::chmod(path.c_str(), executable ? 0700 : 0600);
    return path.string();
  }
  // No time limit is set here; tests of the limit set their own and use the directory above
  // "place" instead.
  AuthoriserCommand Command(std::string program, std::vector<std::string> arguments) {
    return {std::move(program), std::move(arguments), (node_.path() / "place").string()};
  }
  std::string Read(std::string_view name) const {
    return node_.Read(std::string("place/") + std::string(name));
  }

  ScopedTempDir node_;
  ProcessAuthoriserRunner runner_;
};

TEST_F(AuthoriserRunTest, TheChildGetsNothingOfTheDoorButItsDirectoryAndArguments) {
  const DoorLikeProcess door;
  const std::string script = Script("auth.sh", true);
  // Each argument holds something a shell would act on: "$HOME" would be expanded, ";" would end
  // the command and "*" would become file names. They have to come back unchanged, one to a line.
  ASSERT_EQ(runner_.Run(Command(script, {"ONE", "$HOME;TWO", "*"})).how, How::Ended);

  EXPECT_EQ(Read("cwd"), (node_.path() / "place").string() + "\n");
  EXPECT_EQ(Read("args"), "ONE\n$HOME;TWO\n*\n");
  EXPECT_EQ(Read("stdio"), "/dev/null\n/dev/null\n/dev/null\n");
  // Nothing open beyond 0, 1 and 2 (the shell keeps its script higher up).
  ASSERT_LT(door.leaked(), 10);
  EXPECT_EQ(Read("fds"), "");
  // Each signal has one bit in these masks. Where SIGUSR1 is 10 and SIGPIPE is 13, as on x86
  // Linux, an inherited state would show as 200 in SigBlk and 1000 in SigIgn.
  EXPECT_EQ(Read("signals"),
            "SigBlk:\t0000000000000000\n"
            "SigIgn:\t0000000000000000\n");
}

// The inspector script would write "args" if a shell were given the file despite its mode, so the
// missing file shows that no such fallback took place.
TEST_F(AuthoriserRunTest, AFileThatIsNotExecutableIsNotRunByTheShellInstead) {
  const std::string script = Script("auth.txt", false);
  const AuthoriserRunEnd end = runner_.Run(Command(script, {"A"}));
  EXPECT_EQ(end.how, How::NotStarted);
  EXPECT_EQ(end.error, kDosAccessDenied);
  EXPECT_EQ(end.why, std::string(kNotExecutable));
  EXPECT_FALSE(node_.Exists("place/args"));
}

// The kernel does not execute text without a "#!" line by itself (exec fails with ENOEXEC), so
// this passes only if the runner hands the file to a shell.
TEST_F(AuthoriserRunTest, AnExecutableTextWithoutAnInterpreterLineRunsThroughTheShell) {
  const auto path = node_.Write("plain.bat", "echo ran > ran\n");
  ::chmod(path.c_str(), 0700);
  ASSERT_EQ(runner_.Run(Command(path.string(), {})).how, How::Ended);
  EXPECT_EQ(Read("ran"), "ran\n");
}

// "done" is read straight after Run() returns, with no polling; a runner that returned at the
// start of the program would find it missing during the 0.2 seconds of sleep.
TEST_F(AuthoriserRunTest, TheDoorWaitsForTheEnd) {
  const auto path = node_.Write("slow.sh", "#!/bin/sh\nsleep 0.2\necho done > done\n");
  ::chmod(path.c_str(), 0700);
  ASSERT_EQ(runner_.Run(Command(path.string(), {})).how, How::Ended);
  EXPECT_EQ(Read("done"), "done\n");
}

// The program itself is fine, so the reason comes from the failed start and not from the check of
// the program: it names the directory and ends in the system's text for the error.
TEST_F(AuthoriserRunTest, ADirectoryThatIsGoneIsAFailureToStart) {
  const std::string script = Script("auth.sh", true);
  AuthoriserCommand command = Command(script, {});
  command.directory = (node_.path() / "missing").string();
  const AuthoriserRunEnd end = runner_.Run(command);
  EXPECT_EQ(end.how, How::NotStarted);
  EXPECT_EQ(end.why, "The program could not be started in " + command.directory +
                         ": No such file or directory");
}

// Signal 0 sends nothing and only asks whether the process exists. A killed process still counts
// as existing until it is reaped, hence the polling: 200 tries of 10 ms, about two seconds.
bool Gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    ::usleep(10000);
  }
  return false;
}

// A program that ignores SIGTERM, and a child it started that ignores it too:
// both are gone once the run has been stopped.
TEST_F(AuthoriserRunTest, AProgramPastItsLimitIsStoppedWithEverythingItStarted) {
  const auto path = node_.Write("stubborn.sh",
                                "#!/bin/sh\n"
                                "trap '' TERM\n"
                                "sleep 60 &\n"
                                "echo $! > child\n"
                                "echo $$ > self\n"
                                "wait\n");
  ::chmod(path.c_str(), 0700);
  AuthoriserCommand command = Command(path.string(), {});
  command.directory = node_.str();
  // 300 ms until the limit and 200 ms of grace make about half a second. The three seconds allowed
  // below leave room for a slow machine, yet stay far under the script's 60-second sleep.
  command.timeLimit = std::chrono::milliseconds(300);
  command.stopGrace = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runner_.Run(command).how, How::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const std::string self = node_.Read("self");
  const std::string child = node_.Read("child");
  // An empty file would mean the script was stopped before it wrote its process ids, and std::stoi
  // would throw on it.
  ASSERT_FALSE(self.empty());
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Gone(std::stoi(self)));
  EXPECT_TRUE(Gone(std::stoi(child)));
}

TEST_F(AuthoriserRunTest, AProgramThatEndsInTimeIsNotStopped) {
  const auto path = node_.Write("quick.sh", "#!/bin/sh\nsleep 0.2\necho done > done\n");
  ::chmod(path.c_str(), 0700);
  AuthoriserCommand command = Command(path.string(), {});
  command.directory = node_.str();
  command.timeLimit = std::chrono::seconds(20);
  EXPECT_EQ(runner_.Run(command).how, How::Ended);
  EXPECT_EQ(node_.Read("done"), "done\n");
}

// The shipped example approves a request of every card length the door
// takes, and only those.
TEST(ExampleAuthoriserTest, ApprovesEveryLengthTheDoorTakes) {
  const std::string example =
      (std::filesystem::path(MERIDANE_SOURCE_DIR) / "examples/authorizer/approve-all.sh").string();
  ASSERT_EQ(ProgramStartProblem(example), "");
  ProcessAuthoriserRunner runner;
  // Runs from one digit below the shortest length to one above the longest, so both refused
  // neighbours are tried along with every length between them.
  for (std::size_t digits = kMinimumCardDigits - 1; digits <= kMaximumCardDigits + 1; ++digits) {
    SCOPED_TRACE(digits);
    ScopedTempDir dir;
    const std::string card = "4" + std::string(digits - 1, '1');
    dir.Write("REQUEST.DAT", card + ",0727,25.00\r\n");
    ASSERT_EQ(runner.Run({example, {"REQUEST.DAT", "REPLY.DAT"}, dir.str()}).how, How::Ended);
    EXPECT_FALSE(dir.Exists("REQUEST.DAT"));
    const std::string reply = dir.Read("REPLY.DAT");
    const bool taken = digits >= kMinimumCardDigits && digits <= kMaximumCardDigits;
    EXPECT_EQ(reply.starts_with("APPROVED "), taken) << reply;
    if (taken) {
      EXPECT_NE(reply.find("AMOUNT 25.00, CARD ENDING 1111, EXPIRES 0727\r\n"), std::string::npos);
      // The reply may show the last four digits, 1111, but the full number must not appear in it.
      EXPECT_EQ(reply.find(card), std::string::npos);
    } else {
      EXPECT_EQ(reply, "NOT APPROVED - UNREADABLE REQUEST\r\n");
    }
  }
}

// Only a plain positive count of seconds is taken. Zero, a negative number, a trailing letter and
// a number too large to hold all fall back to ten minutes, as does an empty value; nullptr stands
// for a variable that is not set at all.
TEST(AuthoriserLimitTest, TheSettingGivesSecondsAndTenMinutesOtherwise) {
  using std::chrono::seconds;
  const struct {
    const char* value;
    std::chrono::milliseconds limit;
  } cases[] = {{nullptr, std::chrono::minutes(10)},
               {"", std::chrono::minutes(10)},
               {"90", seconds(90)},
               {"1", seconds(1)},
               {"0", std::chrono::minutes(10)},
               {"-5", std::chrono::minutes(10)},
               {"5m", std::chrono::minutes(10)},
               {"99999999999999999999", std::chrono::minutes(10)}};
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (c.value != nullptr) environment.Set("MERIDANE_CCBATCH_LIMIT", c.value);
    EXPECT_EQ(AuthoriserLimit(environment), c.limit) << (c.value ? c.value : "(not set)");
  }
}

}  // namespace
}  // namespace meridane
