/*
 * Starts the program at MERIDANE_BINARY as a child process with a chosen environment, directory
 * and descriptors, then lets a test signal it and wait for its end. The constructor forks and
 * keeps both a pid and a pidfd. Waiting polls the pidfd, then reaps the child and records its exit
 * code and CPU time. That recorded code marks the pid as spent, so later signals and the
 * destructor leave it alone.
 */
#include "support/door_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace meridane::testing {
namespace {

// Between fork and exec: only async-signal-safe calls.
void PlaceDescriptor(int from, int to) {
  if (from < 0) {
    const int null = open("/dev/null", O_RDWR);
    // With `to` closed, open may return that very number; closing it then would undo the
    // placement.
    if (null != to) {
      dup2(null, to);
      close(null);
    }
    return;
  }
  dup2(from, to);
}

}  // namespace

DoorChild::DoorChild(const DoorChildStart& start) {
  // Built before the fork, since allocating memory is not async-signal-safe.
  std::vector<char*> environment;
  std::vector<std::string> entries = start.environment;
  for (auto& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  const std::string directory = start.directory.string();
  std::string binary = MERIDANE_BINARY;
  char* arguments[] = {binary.data(), nullptr};

  // Descriptors are moved above 3 first so that placing one cannot overwrite
  // another that is still to be placed.
  int sources[4] = {start.input, start.output, start.error, start.handle};
  for (int& fd : sources) {
    if (fd >= 0) fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A blocked mask and ignored signals survive execve, so both are reset here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    for (int target = 0; target < 3; ++target) PlaceDescriptor(sources[target], target);
    if (sources[3] >= 0) PlaceDescriptor(sources[3], 3);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // Every other descriptor of the test is closed, as a BBS would close its own.
    syscall(SYS_close_range, sources[3] >= 0 ? 4 : 3, ~0U, 0);
    execve(MERIDANE_BINARY, arguments, environment.data());
    _exit(127);
  }
  for (int fd : sources) {
    if (fd >= 0) close(fd);
  }
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

DoorChild::~DoorChild() {
  if (!exitCode_.has_value() && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidFd_ >= 0) close(pidFd_);
}

void DoorChild::Signal(int signal) const {
  if (!exitCode_.has_value()) kill(pid_, signal);
}

std::optional<int> DoorChild::WaitForExit(std::chrono::milliseconds limit) {
  if (exitCode_.has_value()) return exitCode_;
  pollfd ended{pidFd_, POLLIN, 0};
  // The pidfd turns readable when the child ends; on a timeout nothing is reaped and the caller
  // may wait again.
  if (poll(&ended, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, 0, &usage) != pid_) return std::nullopt;
  cpuTime_ = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  // Death by signal follows the shell's convention: SIGKILL (9) gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitCode_;
}

}  // namespace meridane::testing
