#include "ordering/authoriser_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "hostdata/dos_error.h"
#include "hostdata/environment_settings.h"

extern char** environ;

namespace meridane {
namespace {

constexpr const char* kShell = "/bin/sh";
// The child's descriptor on which a failed start is told to the door.
constexpr int kStartReportFd = 3;

// What the system reads of a script to find its interpreter.
constexpr std::size_t kInterpreterLineLimit = 256;

constexpr std::string_view kProgramGone = "The program is not there.";
constexpr std::string_view kProgramIsDirectory = "The command names a directory, not a program.";
constexpr std::string_view kProgramNotAFile =
    "The command names something that is not a file: it cannot be run.";
constexpr std::string_view kProgramNotExecutable =
    "The program is not executable: the door's account may not run it (its execute "
    "permission is not set).";
constexpr std::string_view kLineEndsInCarriageReturn =
    "The program's \"#!\" line ends in a carriage return (the script was saved with DOS line "
    "ends): the system cannot start it.";
// Around the interpreter's path.
constexpr std::string_view kInterpreterBefore = "The interpreter ";
constexpr std::string_view kNoInterpreter = " that the program's \"#!\" line names is not there.";
constexpr std::string_view kInterpreterNotExecutable =
    " that the program's \"#!\" line names is not a program the door's account may run.";
constexpr std::string_view kNotStartedIn = "The program could not be started in ";
constexpr std::string_view kNotStarted = "The program could not be started: ";

// Why a file, the program or its interpreter, is not one the door's account
// may execute; empty when it is.
std::string_view ExecuteProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return kProgramGone;
  if (S_ISDIR(info.st_mode)) return kProgramIsDirectory;
  if (!S_ISREG(info.st_mode)) return kProgramNotAFile;
  if (::access(path.c_str(), X_OK) != 0) return kProgramNotExecutable;
  return {};
}

// The file's first bytes, or nothing when it cannot be read.
std::string Head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string head(kInterpreterLineLimit, '\0');
  ssize_t got;
  do {
    got = ::read(fd, head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child, between fork and exec: only calls that are safe there. The
// child starts clean: nothing blocked, every signal handled by default (a
// fork keeps the door's ignored signals ignored across exec otherwise),
// /dev/null on 0, 1 and 2, no other descriptor but the one that reports a
// failed start, which closes itself on exec.
// What the child tells the door of a failed start: where it failed and the
// errno value.
struct StartReport {
  int inDirectory = 0;  // 1 when the starting directory could not be entered
  int error = 0;
};

[[noreturn]] void StartInChild(int reportFd, const char* directory, const char* program,
                               char* const* directArgv, char* const* shellArgv) {
  // A group of its own, so that the door can stop the program together with
  // everything it started.
  ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);

  // What the program writes for the door (the reply) must pass the door's
  // trust rule: never writable by group or others, whatever the umask.
  ::umask(::umask(0) | S_IWGRP | S_IWOTH);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  if (reportFd != kStartReportFd) ::dup2(reportFd, kStartReportFd);
  ::fcntl(kStartReportFd, F_SETFD, FD_CLOEXEC);
  if (::close_range(kStartReportFd + 1, ~0U, 0) != 0) {
    for (long fd = kStartReportFd + 1, last = ::sysconf(_SC_OPEN_MAX); fd < last; ++fd) {
      ::close(static_cast<int>(fd));
    }
  }

  StartReport failure;
  if (::chdir(directory) != 0) {
    failure = {1, errno};
  } else {
    ::execve(program, directArgv, environ);
    // An executable text without a "#!" line is a script for the shell.
    if (errno == ENOEXEC) ::execve(kShell, shellArgv, environ);
    failure = {0, errno};
  }
  [[maybe_unused]] const ssize_t told = ::write(kStartReportFd, &failure, sizeof failure);
  ::_exit(127);
}

// What the child told of a start that failed; error 0 once the program runs
// (the report descriptor closed on exec without a word).
StartReport StartFailure(int readFd) {
  StartReport failure;
  ssize_t got;
  do {
    got = ::read(readFd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof failure) ? failure : StartReport{};
}

AuthoriserRunEnd NotStarted(int error, std::string why) {
  return {AuthoriserRunEnd::How::NotStarted, DosErrorFromErrno(error, false), std::move(why)};
}

// Waits up to `limit` for the child to end and reaps it; false when it is
// still running then. Sleeps in the kernel on a descriptor for the process.
bool WaitForChild(pid_t pid, int pidFd, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    // ECHILD: the child has already been reaped (SIGCHLD ignored); it ended.
    if (got == pid || (got < 0 && errno == ECHILD)) return true;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A second at most per look, also without a process descriptor.
    const int timeout = static_cast<int>(std::min<long long>(left.count(), 1000));
    if (pidFd >= 0) {
      pollfd fd{pidFd, POLLIN, 0};
      ::poll(&fd, 1, timeout);
    } else {
      ::poll(nullptr, 0, std::min(timeout, 50));
    }
  }
}

// Ends the program's whole group: asked first, then forced.
void StopGroup(pid_t pid, int pidFd, std::chrono::milliseconds grace) {
  ::kill(-pid, SIGTERM);
  if (!WaitForChild(pid, pidFd, grace)) {
    ::kill(-pid, SIGKILL);
    WaitForChild(pid, pidFd, std::chrono::hours(1));
  }
  // What the program started and left behind goes too.
  ::kill(-pid, SIGKILL);
}

}  // namespace

InterpreterLine ReadInterpreterLine(std::string_view head) {
  InterpreterLine line;
  if (!head.starts_with("#!")) return line;
  line.present = true;
  std::string_view rest = head.substr(2);
  rest = rest.substr(0, rest.find('\n'));
  line.carriageReturn = rest.find('\r') != std::string_view::npos;
  const std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return line;
  rest = rest.substr(start);
  line.interpreter = std::string(rest.substr(0, rest.find_first_of(" \t")));
  return line;
}

std::string ProgramStartProblem(const std::string& hostPath) {
  if (const std::string_view problem = ExecuteProblem(hostPath); !problem.empty()) {
    return std::string(problem);
  }
  const InterpreterLine line = ReadInterpreterLine(Head(hostPath));
  if (!line.present) return {};
  if (line.carriageReturn) return std::string(kLineEndsInCarriageReturn);
  // A relative interpreter is found from wherever the program is started.
  if (!line.interpreter.starts_with('/')) return {};
  const std::string_view problem = ExecuteProblem(line.interpreter);
  if (problem.empty()) return {};
  return std::string(kInterpreterBefore) + line.interpreter +
         std::string(problem == kProgramGone ? kNoInterpreter : kInterpreterNotExecutable);
}

std::string ProcessAuthoriserRunner::StartProblem(const std::string& program) {
  return ProgramStartProblem(program);
}

std::chrono::milliseconds AuthoriserLimit(const Environment& environment) {
  const std::optional<std::chrono::seconds> limit =
      SecondsSetting(environment, "MERIDANE_CCBATCH_LIMIT");
  return limit ? std::chrono::milliseconds(*limit) : kDefaultAuthoriserLimit;
}

std::vector<std::string> CommandWords(std::string_view commandLine) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < commandLine.size()) {
    const std::size_t blank = commandLine.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? commandLine.size() : blank;
    if (end > start) words.emplace_back(commandLine.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

AuthoriserRunEnd ProcessAuthoriserRunner::Run(const AuthoriserCommand& command) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> direct{command.program};
  direct.insert(direct.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> byShell{kShell, command.program};
  byShell.insert(byShell.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> directArgv = ArgumentVector(direct);
  std::vector<char*> shellArgv = ArgumentVector(byShell);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    return NotStarted(error, std::string(kNotStarted) + std::strerror(error));
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    StartInChild(report[1], command.directory.c_str(), command.program.c_str(), directArgv.data(),
                 shellArgv.data());
  }
  const int forkError = pid < 0 ? errno : 0;
  ::close(report[1]);
  if (forkError != 0) {
    ::close(report[0]);
    return NotStarted(forkError, std::string(kNotStarted) + std::strerror(forkError));
  }
  // Also here: the group exists before the door might signal it.
  ::setpgid(pid, pid);
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const StartReport failure = StartFailure(report[0]);
  ::close(report[0]);
  bool ended = WaitForChild(pid, pidFd, command.timeLimit);
  if (!ended) StopGroup(pid, pidFd, command.stopGrace);
  if (pidFd >= 0) ::close(pidFd);
  if (failure.error != 0) {
    if (failure.inDirectory != 0) {
      return NotStarted(failure.error, std::string(kNotStartedIn) + command.directory + ": " +
                                           std::strerror(failure.error));
    }
    // What was in the way is told as the check before the run tells it, when
    // it can be seen; the system's word for it otherwise.
    std::string why = ProgramStartProblem(command.program);
    if (why.empty()) why = std::string(kNotStarted) + std::strerror(failure.error);
    return NotStarted(failure.error, std::move(why));
  }
  if (!ended) return {AuthoriserRunEnd::How::Stopped, 0, {}};
  return {};
}

}  // namespace meridane
