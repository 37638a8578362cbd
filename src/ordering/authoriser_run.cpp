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

#include "hostdata/dos_error.h"
#include "hostdata/environment_settings.h"

extern char** environ;

namespace meridane {
namespace {

constexpr const char* kShell = "/bin/sh";
// The child's descriptor on which a failed start is told to the door.
constexpr int kStartReportFd = 3;

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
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

  int failure = 0;
  if (::chdir(directory) != 0) {
    failure = errno;
  } else {
    if (directArgv != nullptr) ::execve(program, directArgv, environ);
    // An executable text without a "#!" line is a script for the shell too.
    if (directArgv == nullptr || errno == ENOEXEC) ::execve(kShell, shellArgv, environ);
    failure = errno;
  }
  [[maybe_unused]] const ssize_t told = ::write(kStartReportFd, &failure, sizeof failure);
  ::_exit(127);
}

// The errno value of a start that failed in the child, or 0 once the
// program runs (the report descriptor closed on exec without a word).
int StartFailure(int readFd) {
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(readFd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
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

int ProcessAuthoriserRunner::Run(const AuthoriserCommand& command) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> direct{command.program};
  direct.insert(direct.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> byShell{kShell, command.program};
  byShell.insert(byShell.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> directArgv = ArgumentVector(direct);
  std::vector<char*> shellArgv = ArgumentVector(byShell);
  const bool runDirectly = IsExecutableFile(command.program);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return DosErrorFromErrno(errno, false);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    StartInChild(report[1], command.directory.c_str(), command.program.c_str(),
                 runDirectly ? directArgv.data() : nullptr, shellArgv.data());
  }
  const int forkError = pid < 0 ? errno : 0;
  ::close(report[1]);
  if (forkError != 0) {
    ::close(report[0]);
    return DosErrorFromErrno(forkError, false);
  }
  // Also here: the group exists before the door might signal it.
  ::setpgid(pid, pid);
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const int failure = StartFailure(report[0]);
  ::close(report[0]);
  bool ended = WaitForChild(pid, pidFd, command.timeLimit);
  if (!ended) StopGroup(pid, pidFd, command.stopGrace);
  if (pidFd >= 0) ::close(pidFd);
  if (failure != 0) return DosErrorFromErrno(failure, false);
  return ended ? 0 : kAuthoriserStopped;
}

}  // namespace meridane
