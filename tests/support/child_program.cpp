/*
 * Starts a program by fork and execve with its descriptors placed as a Launch asks, then drives it
 * by polling its output. The constructor makes the pipes or the connection, prepares the strings
 * the child needs and forks; the child arranges its descriptors with Place while the test keeps
 * typing_ and screen_. WaitFor, Type and Wait move output through Pump, which lets ReadAvailable
 * append it to screen_text_. Wait sets end_ once the pid has been collected, and Kill and the
 * destructor check it before sending a signal. RunProgram wraps one such child whose output goes
 * to files.
 */
#include "support/child_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace meridane::testing {
namespace {

void MakePipe(int fds[2]) {
  int raw[2];
  // Close-on-exec matters for end of file: a write end leaking into another program the test
  // starts would keep the reader waiting after this child has gone.
  if (::pipe2(raw, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Above the standard numbers, whatever the test program has open.
  fds[0] = ::fcntl(raw[0], F_DUPFD_CLOEXEC, 10);
  fds[1] = ::fcntl(raw[1], F_DUPFD_CLOEXEC, 10);
  ::close(raw[0]);
  ::close(raw[1]);
}

// A connected pair over the loopback: the child's end in in[0] and out[1]
// (one socket twice), the test's in in[1] and out[0].
void MakeConnection(int in[2], int out[2]) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free one; getsockname then writes it back into `address`,
  // where connect finds it.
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
  // The listener's backlog completes the connection before accept is called, so one thread can do
  // both in turn without blocking.
  if (::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect over the loopback");
  }
  const int door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (door < 0) throw std::runtime_error("accept failed");
  // Each side gets two descriptors of its socket, so that input and output can be closed one by
  // one, just like the ends of two pipes.
  in[0] = ::fcntl(door, F_DUPFD_CLOEXEC, 10);
  out[1] = ::fcntl(door, F_DUPFD_CLOEXEC, 10);
  in[1] = ::fcntl(caller, F_DUPFD_CLOEXEC, 10);
  out[0] = ::fcntl(caller, F_DUPFD_CLOEXEC, 10);
  ::close(door);
  ::close(caller);
}

// In the child (only async-signal-safe calls): descriptor `fd` as the launch
// wants it. `source` is the pipe's end or the given descriptor, already
// moved above the standard numbers.
void Place(int fd, Standard how, int source, const std::string& file, int flags) {
  switch (how) {
    case Standard::Pipe:
      break;
    case Standard::Given:
      if (source < 0) source = ::open("/dev/null", O_RDWR | O_CLOEXEC);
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
  // The copy dup2 makes carries no close-on-exec flag, so it outlives execve while the source does
  // not. The child leaves by _exit so that it runs no exit handlers and flushes no buffers of the
  // test; 125 stands for a failed placement, 126 for the directory, 127 for execve.
  if (source < 0 || ::dup2(source, fd) < 0) ::_exit(125);
}

// A descriptor of the test, moved above the standard numbers so that placing
// one cannot overwrite another that is still to be placed; -1 stays -1.
int Lifted(int fd) {
  // The result is a duplicate that the constructor closes after the fork; the test's own
  // descriptor stays open.
  return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 10) : -1;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void RemoveStaleClockSemaphores() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    std::size_t digits = 0;
    // `digits` becomes the offset of the pid in the name: "sem.faketime_sem_812" matches a prefix
    // of 17 characters, and atol reads 812 from there. It stays 0 for files of other programs,
    // which are left alone.
    for (std::string_view prefix : {"sem.faketime_sem_", "faketime_shm_"}) {
      if (name.starts_with(prefix)) digits = prefix.size();
    }
    if (digits == 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + digits));
    // Signal 0 sends nothing and just asks whether the pid exists. ESRCH alone means it is gone;
    // EPERM would mean a live process of another user. A name without digits gives pid 0, which
    // kill would take as the test's own group.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

void SpeedUpClock(std::vector<std::string>& environment, int rate) {
  for (const char* library : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                              "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                              "/usr/lib/faketime/libfaketime.so.1"}) {
    if (::access(library, R_OK) != 0) continue;
    environment.push_back(std::string("LD_PRELOAD=") + library);
    environment.push_back("FAKETIME=+0 x" + std::to_string(rate));
    // A sanitized door accepts a library loaded ahead of its runtime.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // An entry already there is extended and moved to the end, so the variable appears once:
    // "ASAN_OPTIONS=a=1" becomes "ASAN_OPTIONS=a=1:verify_asan_link_order=0". The loop must stop
    // after erase, which invalidates `it`.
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

std::string FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    // With "/usr/bin:/bin" the first colon is at 8, and the next round sees "/bin" with no colon,
    // which makes it the last entry. An empty entry yields the bare name, looked up in the current
    // directory.
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(std::string(rest.substr(0, colon))) / std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

ChildProgram::ChildProgram(const Launch& launch) {
  // Orphans of the call (an authoriser whose door was killed) come to us,
  // so they can be waited for and never linger as zombies.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // A child that has gone makes our writes fail, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (launch.tcp) {
    MakeConnection(in, out);
  } else {
    if (launch.input == Standard::Pipe) MakePipe(in);
    if (launch.output == Standard::Pipe) MakePipe(out);
  }
  int given[4] = {launch.input == Standard::Given ? Lifted(launch.givenInput) : -1,
                  launch.output == Standard::Given ? Lifted(launch.givenOutput) : -1,
                  launch.error == Standard::Given ? Lifted(launch.givenError) : -1,
                  Lifted(launch.handle)};

  // The prefix comes first, so its first word is what execve runs, with the program as one of its
  // arguments. execve does not search PATH, so that word has to be a path, such as FindProgram
  // returns.
  std::vector<std::string> words = launch.prefix;
  if (!launch.program.empty()) {
    words.push_back(launch.program);
  } else {
    words.push_back(launch.clockRate > 1 ? MERIDANE_DYNAMIC_BINARY : MERIDANE_BINARY);
  }
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // argv and envp point into `words` and `environment`; neither vector may change from here until
  // the fork.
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
  // Converted before the fork because path::string() may allocate, which the child must not do:
  // another thread could hold the allocator's lock at that moment.
  const std::string inputFile = launch.inputFile.string();
  const std::string outputFile = launch.outputFile.string();
  const std::string errorFile = launch.errorFile.string();
  const std::string directory = launch.directory.string();
  // With tcp set, the launch's input and output settings are overridden, so Place takes the
  // socket's descriptors from in[0] and out[1].
  const Standard input = launch.tcp ? Standard::Pipe : launch.input;
  const Standard output = launch.tcp ? Standard::Pipe : launch.output;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    // A blocked signal mask and an ignored SIGPIPE both survive execve, so they are reset here;
    // otherwise the program would start with the test's signal settings.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // The directory and the umask come before Place, since relative file names are opened from
    // that directory and new files get mode 0600 less the umask.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (launch.umask) ::umask(*launch.umask);
    Place(0, input, input == Standard::Given ? given[0] : in[0], inputFile, O_RDONLY);
    Place(1, output, output == Standard::Given ? given[1] : out[1], outputFile,
          O_WRONLY | O_CREAT | O_TRUNC);
    // No pipe is made for standard error: Standard::Pipe here would find source -1 and end the
    // child with 125.
    Place(2, launch.error, given[2], errorFile, O_WRONLY | O_CREAT | O_TRUNC);
    if (given[3] >= 0) Place(3, Standard::Given, given[3], "", 0);
    // Every other descriptor of the test is closed, as a BBS would close its own.
    ::syscall(SYS_close_range, given[3] >= 0 ? 4U : 3U, ~0U, 0U);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);  // also here: the group exists before anything is sent
  for (int fd : given) {
    if (fd >= 0) ::close(fd);
  }
  // The test must drop its copies of the child's ends, or it would never see the output close when
  // the child ends.
  if (in[0] >= 0) ::close(in[0]);
  if (out[1] >= 0) ::close(out[1]);
  typing_ = in[1];
  screen_ = out[0];
  // Non-blocking mode lets ReadAvailable drain until nothing is left and lets Type write as much
  // as fits. The child's ends are separate open files and stay blocking.
  if (screen_ >= 0) ::fcntl(screen_, F_SETFL, O_NONBLOCK);
  if (typing_ >= 0) ::fcntl(typing_, F_SETFL, O_NONBLOCK);
}

ChildProgram::~ChildProgram() {
  if (!end_) {
    ::kill(-pid_, SIGKILL);
    Wait(milliseconds(30000));
  }
  CloseTyping();
  if (screen_ >= 0) ::close(screen_);
}

bool ChildProgram::WaitFor(std::string_view text, milliseconds limit, std::size_t from) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (screen_text_.find(text, from) == std::string::npos) {
    // Searching again after a failed Pump catches text that came with the last read. Each search
    // restarts at `from`, so text split over two reads is found too.
    if (!Pump(until, false)) return screen_text_.find(text, from) != std::string::npos;
  }
  return true;
}

bool ChildProgram::Type(std::string_view keys, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!keys.empty()) {
    if (typing_ < 0) return false;
    // A write may take part of the keys; the rest goes in later rounds. When there is no room,
    // Pump waits for it and reads output meanwhile, and its failure at the deadline also makes
    // Type return false.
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

void ChildProgram::CloseTyping() {
  // Over TCP, screen_ is another descriptor of the same socket, so close alone would not send the
  // end of input; shutdown does. On a pipe shutdown merely fails and close does the work.
  if (typing_ >= 0) {
    ::shutdown(typing_, SHUT_WR);  // a connection: the end goes out now
    ::close(typing_);
  }
  typing_ = -1;
}

void ChildProgram::Kill(int signal) const {
  // Signals the child alone, not its group as the destructor does. After Wait has collected it,
  // the pid may belong to another process.
  if (!end_) ::kill(pid_, signal);
}

long ChildProgram::PeakMemoryKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number follows the 6 characters of the label: "VmHWM:   5120 kB" gives 5120. An ended
    // child not yet collected has no such line, which gives 0.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool ChildProgram::Ended() const {
  if (end_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be collected by Wait. While it still runs, waitid also returns 0
  // but leaves si_pid at 0, hence the comparison.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

std::optional<ChildEnd> ChildProgram::Wait(milliseconds limit) {
  if (end_) return end_;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t got = ::wait4(pid_, &status, WNOHANG, &usage);
    if (got == pid_) {
      ChildEnd end;
      end.exited = WIFEXITED(status);
      end.code = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
      end_ = end;
      // The microsecond sums may pass a million: 1.7 s user and 0.6 s system give 1 s + 1300000
      // us, which is 2300000 us.
      cpuTime_ = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    // Slices of at most 20 ms make sure the child's end is noticed even when it prints nothing.
    // The short sleep keeps the loop from spinning once the output is closed and Pump returns at
    // once.
    if (!Pump(std::min(until, std::chrono::steady_clock::now() + milliseconds(20)), false)) {
      std::this_thread::sleep_for(milliseconds(2));
    }
  }
  // The rest of the call's processes (an authoriser still running).
  while (::waitpid(-pid_, nullptr, WNOHANG) >= 0 || errno == EINTR) {
    // waitpid gives 0 while members of the group still run, and fails with ECHILD when none is
    // left. Past the limit the leftovers are killed and collected, and the child's own end is
    // still returned.
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(-pid_, nullptr, 0) >= 0) {
      }
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  // Output written before the end may still be in the pipe; a deadline of now takes what is there
  // without waiting.
  while (Pump(std::chrono::steady_clock::now(), false)) {
  }
  return end_;
}

// One round of reading the child's output (and, when `writable`, waiting for
// room to type). False when nothing more can come before `until`.
bool ChildProgram::Pump(std::chrono::steady_clock::time_point until, bool writable) {
  pollfd fds[2];
  nfds_t count = 0;
  if (screen_ >= 0) fds[count++] = {screen_, POLLIN, 0};
  if (writable && typing_ >= 0) fds[count++] = {typing_, POLLOUT, 0};
  if (count == 0) return false;
  const auto left =
      std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
  if (left.count() <= 0 && !ReadAvailable()) return false;
  // Clamped to 0 because poll takes a negative timeout as waiting without limit.
  const int ready = ::poll(fds, count, static_cast<int>(std::max<long long>(0, left.count())));
  if (ready <= 0) return false;
  if (screen_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    // A hang-up can be reported while data is still unread, so it counts only when a read brought
    // nothing.
    if (!ReadAvailable() && (fds[0].revents & (POLLHUP | POLLERR))) {
      ::close(screen_);
      screen_ = -1;
      // A child that closed its output may still read its input, so Type can go on.
      return writable && typing_ >= 0;
    }
  }
  // The typing descriptor is added last, so it is at count - 1 whether or not the screen is
  // polled.
  if (writable && typing_ >= 0 && (fds[count - 1].revents & (POLLERR | POLLHUP))) {
    CloseTyping();
    return false;
  }
  return true;
}

// Reads what is there without waiting; true when something was read.
bool ChildProgram::ReadAvailable() {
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

ProgramRun RunProgram(Launch launch, milliseconds limit) {
  static std::atomic<int> serial = 0;  // runs may come from several threads
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("meridane-run-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  if (launch.input != Standard::File) launch.input = Standard::Null;
  launch.output = Standard::File;
  launch.error = Standard::File;
  launch.outputFile = base.string() + ".out";
  launch.errorFile = base.string() + ".err";
  ProgramRun run;
  {
    // The inner block ends the child before its files are read: if Wait ran out of time, the
    // destructor kills the group here and run.code stays -1.
    ChildProgram child(launch);
    if (const std::optional<ChildEnd> end = child.Wait(limit)) run.code = end->Status();
  }
  run.out = ReadWhole(launch.outputFile);
  run.err = ReadWhole(launch.errorFile);
  std::filesystem::remove(launch.outputFile);
  std::filesystem::remove(launch.errorFile);
  return run;
}

}  // namespace meridane::testing
