// The built door as a child process, started the way a BBS starts it, for the
// reliability tests: in a node directory, with an environment of its own, the
// caller's side of the connection held by the test through pipes, and
// optionally under other programs (strace for fault injection, faketime for a
// faster clock). The door runs in a process group of its own, and the test
// process adopts whatever the door leaves running (the authoriser after the
// door was killed), so that the files are only looked at once every process
// of the call has ended.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace meridane::reliability {

using std::chrono::milliseconds;

// Where one of the door's standard descriptors goes.
enum class Standard {
  Pipe,    // held by the test: typed into (0) or read (1)
  File,    // the file named in the launch (1, 2)
  Null,    // /dev/null
  Closed,  // not open at all when the door starts
};

struct Launch {
  std::filesystem::path directory;
  std::vector<std::string> environment;  // "NAME=value": the door's whole environment
  std::vector<std::string> prefix;       // programs the door is run under, with their options
  std::vector<std::string> arguments;    // the door's command line
  Standard input = Standard::Pipe;
  Standard output = Standard::Pipe;
  // Instead of the two pipes: one TCP connection over the loopback as
  // standard input and output, as inetd hands it over (the door then speaks
  // telnet on it).
  bool tcp = false;
  // The umask the door starts with, when not the test's own.
  std::optional<mode_t> umask;
  Standard error = Standard::File;
  std::filesystem::path outputFile;
  std::filesystem::path errorFile;
  // Above 1: the door's clock runs this many times as fast, under libfaketime
  // (in the dynamically linked build of the door, which loads it).
  int clockRate = 1;
};

// libfaketime gives every process it is loaded in a semaphore and a shared
// memory segment in /dev/shm named after the process's pid, and removes them
// when the process exits. A door
// the tests kill leaves its semaphore behind, and a later process given the
// same pid then takes a longer way through sem_open: more system calls at its
// start, which shifts the ordinals the sweeps aim their kills and faults at.
// Removes the ones whose process is gone.
inline void RemoveStaleClockSemaphores() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    std::size_t digits = 0;
    for (std::string_view prefix : {"sem.faketime_sem_", "faketime_shm_"}) {
      if (name.starts_with(prefix)) digits = prefix.size();
    }
    if (digits == 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + digits));
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

// Runs the clock of a door started with `environment` `rate` times as fast.
// Throws when libfaketime is not on the machine (tools/deps installs it): a
// test that asks for a fast clock never silently waits in real time.
inline void SpeedUpClock(std::vector<std::string>& environment, int rate) {
  for (const char* library : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                              "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                              "/usr/lib/faketime/libfaketime.so.1"}) {
    if (::access(library, R_OK) != 0) continue;
    environment.push_back(std::string("LD_PRELOAD=") + library);
    environment.push_back("FAKETIME=+0 x" + std::to_string(rate));
    // A sanitized door accepts a library loaded ahead of its runtime.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (auto it = environment.begin(); it != environment.end(); ++it) {
      if (it->starts_with("ASAN_OPTIONS=")) {
        asan = *it + ":verify_asan_link_order=0";
        environment.erase(it);
        break;
      }
    }
    environment.push_back(asan);
    return;
  }
  throw std::runtime_error("a fast clock needs libfaketime (tools/deps installs it)");
}

struct DoorEnd {
  bool exited = false;  // false: ended by a signal (or not ended in time)
  int code = -1;        // exit code, or the signal's number
  bool killedBy(int signal) const { return !exited && code == signal; }
  bool exitedWith(int exitCode) const { return exited && code == exitCode; }
};

// The program's full name along the test's own PATH, or "" when it is not there.
inline std::string FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(std::string(rest.substr(0, colon))) / std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

class DoorProcess {
 public:
  explicit DoorProcess(const Launch& launch) {
    // Orphans of the call (an authoriser whose door was killed) come to us,
    // so they can be waited for and never linger as zombies.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A door that has gone makes our writes fail, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (launch.tcp) {
      MakeConnection(in, out);
    } else {
      if (launch.input == Standard::Pipe) MakePipe(in);
      if (launch.output == Standard::Pipe) MakePipe(out);
    }

    std::vector<std::string> words = launch.prefix;
    words.push_back(launch.clockRate > 1 ? MERIDANE_DYNAMIC_BINARY : MERIDANE_BINARY);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = launch.environment;
    if (launch.clockRate > 1) {
      SpeedUpClock(environment, launch.clockRate);
      RemoveStaleClockSemaphores();
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string outputFile = launch.outputFile.string();
    const std::string errorFile = launch.errorFile.string();
    const std::string directory = launch.directory.string();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::signal(SIGPIPE, SIG_DFL);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      if (launch.umask) ::umask(*launch.umask);
      Place(0, launch.tcp ? Standard::Pipe : launch.input, in[0], "", O_RDONLY);
      Place(1, launch.tcp ? Standard::Pipe : launch.output, out[1], outputFile,
            O_WRONLY | O_CREAT | O_TRUNC);
      Place(2, launch.error, -1, errorFile, O_WRONLY | O_CREAT | O_TRUNC);
      ::syscall(SYS_close_range, 3U, ~0U, 0U);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);  // also here: the group exists before anything is sent
    if (in[0] >= 0) ::close(in[0]);
    if (out[1] >= 0) ::close(out[1]);
    typing_ = in[1];
    screen_ = out[0];
    if (screen_ >= 0) ::fcntl(screen_, F_SETFL, O_NONBLOCK);
    if (typing_ >= 0) ::fcntl(typing_, F_SETFL, O_NONBLOCK);
  }

  ~DoorProcess() {
    if (!end_) {
      ::kill(-pid_, SIGKILL);
      Wait(milliseconds(30000));
    }
    CloseTyping();
    if (screen_ >= 0) ::close(screen_);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Everything the door has sent to the caller so far.
  const std::string& Screen() const { return screen_text_; }
  // Reads what the door sent until `text` has appeared after `from` (an
  // offset in Screen()), the door closed its side, or `limit` passed.
  bool WaitFor(std::string_view text, milliseconds limit, std::size_t from = 0) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (screen_text_.find(text, from) == std::string::npos) {
      if (!Pump(until, false)) return screen_text_.find(text, from) != std::string::npos;
    }
    return true;
  }
  // Types `keys`, reading what the door sends meanwhile so that neither side
  // blocks. False when the door stopped reading (it ended or closed its side).
  bool Type(std::string_view keys, milliseconds limit = milliseconds(60000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!keys.empty()) {
      if (typing_ < 0) return false;
      const ssize_t n = ::write(typing_, keys.data(), keys.size());
      if (n > 0) {
        keys.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        CloseTyping();
        return false;
      } else if (!Pump(until, true)) {
        return false;
      }
    }
    return true;
  }
  // The caller hangs up: the door reads the end of its input.
  void CloseTyping() {
    if (typing_ >= 0) {
      ::shutdown(typing_, SHUT_WR);  // a connection: the end goes out now
      ::close(typing_);
    }
    typing_ = -1;
  }
  void Kill(int signal = SIGKILL) const { ::kill(pid_, signal); }
  // The most memory the running door has held so far (its peak resident
  // size), 0 when it is not running. Measured from the door's own process:
  // what the kernel counts for a child after it ends also holds the test
  // program's memory, copied into the child before it became the door.
  long PeakMemoryKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
  }

  // Whether the door has ended (it is not waited for yet).
  bool Ended() const {
    if (end_) return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Waits for the door (reading its output meanwhile) and then for every
  // process it left in its group; nothing when the door is still running
  // after `limit` (it is then left running).
  std::optional<DoorEnd> Wait(milliseconds limit) {
    if (end_) return end_;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        DoorEnd end;
        end.exited = WIFEXITED(status);
        end.code = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        end_ = end;
        break;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      if (!Pump(std::min(until, std::chrono::steady_clock::now() + milliseconds(20)), false)) {
        std::this_thread::sleep_for(milliseconds(2));
      }
    }
    // The rest of the call's processes (an authoriser still running).
    while (::waitpid(-pid_, nullptr, WNOHANG) >= 0 || errno == EINTR) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(-pid_, SIGKILL);
        while (::waitpid(-pid_, nullptr, 0) >= 0) {
        }
        break;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    while (Pump(std::chrono::steady_clock::now(), false)) {
    }
    return end_;
  }

 private:
  static void MakePipe(int fds[2]) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Above the standard numbers, whatever the test program has open.
    fds[0] = ::fcntl(raw[0], F_DUPFD_CLOEXEC, 10);
    fds[1] = ::fcntl(raw[1], F_DUPFD_CLOEXEC, 10);
    ::close(raw[0]);
    ::close(raw[1]);
  }

  // A connected pair over the loopback: the door's end in in[0] and out[1]
  // (one socket twice), the test's in in[1] and out[0].
  static void MakeConnection(int in[2], int out[2]) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect over the loopback");
    }
    const int door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (door < 0) throw std::runtime_error("accept failed");
    in[0] = ::fcntl(door, F_DUPFD_CLOEXEC, 10);
    out[1] = ::fcntl(door, F_DUPFD_CLOEXEC, 10);
    in[1] = ::fcntl(caller, F_DUPFD_CLOEXEC, 10);
    out[0] = ::fcntl(caller, F_DUPFD_CLOEXEC, 10);
    ::close(door);
    ::close(caller);
  }

  // In the child: descriptor `fd` as the launch wants it.
  static void Place(int fd, Standard how, int pipeEnd, const std::string& file, int flags) {
    int source = -1;
    switch (how) {
      case Standard::Pipe:
        source = pipeEnd;
        break;
      case Standard::File:
        source = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
        break;
      case Standard::Null:
        source = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        break;
      case Standard::Closed:
        ::close(fd);
        return;
    }
    if (source < 0 || ::dup2(source, fd) < 0) ::_exit(125);
  }

  // One round of reading the door's output (and, when `writable`, waiting
  // for room to type). False when nothing more can come before `until`.
  bool Pump(std::chrono::steady_clock::time_point until, bool writable) {
    pollfd fds[2];
    nfds_t count = 0;
    if (screen_ >= 0) fds[count++] = {screen_, POLLIN, 0};
    if (writable && typing_ >= 0) fds[count++] = {typing_, POLLOUT, 0};
    if (count == 0) return false;
    const auto left =
        std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !ReadAvailable()) return false;
    const int ready = ::poll(fds, count, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready <= 0) return false;
    if (screen_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!ReadAvailable() && (fds[0].revents & (POLLHUP | POLLERR))) {
        ::close(screen_);
        screen_ = -1;
        return writable && typing_ >= 0;
      }
    }
    if (writable && typing_ >= 0 && (fds[count - 1].revents & (POLLERR | POLLHUP))) {
      CloseTyping();
      return false;
    }
    return true;
  }

  // Reads what is there without waiting; true when something was read.
  bool ReadAvailable() {
    bool any = false;
    char buffer[65536];
    while (screen_ >= 0) {
      const ssize_t n = ::read(screen_, buffer, sizeof buffer);
      if (n > 0) {
        screen_text_.append(buffer, static_cast<std::size_t>(n));
        any = true;
      } else if (n == 0) {
        ::close(screen_);
        screen_ = -1;
      } else {
        break;
      }
    }
    return any;
  }

  pid_t pid_ = -1;
  int typing_ = -1;
  int screen_ = -1;
  std::string screen_text_;
  std::optional<DoorEnd> end_;
};

}  // namespace meridane::reliability
