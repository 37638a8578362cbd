// The caller's end of one whole call, for bench/run: starts a program (the
// door, or a reference) in a node directory with a pipe as its standard input
// and another as its standard output, the way a BBS hands a remote caller to
// the door, then plays a script of steps against what arrives and times it.
//
//   caller --dir DIR [--env NAME=VALUE]... [STEP]... -- PROGRAM [ARGUMENT]...
//
// Steps (texts take \r, \n, \e, \\ and \xNN):
//   expect:TEXT   waits until TEXT has arrived (after the previous match)
//   send:TEXT     sends TEXT
//   sleep:MS      waits MS milliseconds, reading what arrives meanwhile
//   mark:NAME     prints NAME=<microseconds from the start to the arrival of
//                 the read that completed the last match>
//   first:NAME    prints NAME=<microseconds from the start to the arrival of
//                 the read that held the start of the last match>
//   reply:NAME    prints NAME=<microseconds from the last send to the first
//                 byte that arrived after it>
//   begin         the saved stretch starts at the start of the last match
//   save:FILE     writes the bytes from `begin` to the end of the last match
//   eof           waits until the program has closed its output
// At the end the caller waits for the program to end and prints wall_us (from
// the start to its end), cpu_us (user and system time of the program and the
// children it waited for), maxrss_kb (its peak resident size) and status. Every wait gives up after
// a minute; the caller then fails.
//
// The caller keeps only what the script needs, so that its own small memory
// is what a forked child starts with (a child's peak resident size counts the
// image it was forked from).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPatienceMs = 60'000;

std::int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "caller: %s\n", message.c_str());
  std::exit(1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes.push_back(text[i]);
      continue;
    }
    const char code = text[++i];
    switch (code) {
      case 'r':
        bytes.push_back('\r');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 'e':
        bytes.push_back('\x1b');
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) Fail("bad \\x escape in " + std::string(text));
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        bytes.push_back(code);
        break;
    }
  }
  return bytes;
}

// What the program has sent: the bytes still of interest and when each read
// arrived. Bytes before `keepFrom` are dropped as the script moves on.
class Received {
 public:
  // Offset (in the whole output) where the unmatched part begins.
  std::uint64_t scan = 0;
  // Offset of the saved stretch's start, or -1 when nothing is being saved.
  std::int64_t saveFrom = -1;

  void Add(const char* data, std::size_t size, std::int64_t when) {
    bytes_.append(data, size);
    total_ += size;
    arrivals_.push_back({total_, when});
    if (firstAfterSend_ < 0) firstAfterSend_ = when;
  }
  void Sent(std::int64_t when) {
    lastSend_ = when;
    firstAfterSend_ = -1;
  }
  std::int64_t ReplyDelay() const { return firstAfterSend_ < 0 ? -1 : firstAfterSend_ - lastSend_; }

  // Looks for `text` from `scan`; on a match moves `scan` past it and returns
  // true, recording the match.
  bool Match(std::string_view text) {
    const std::uint64_t base = total_ - bytes_.size();
    const std::size_t from = static_cast<std::size_t>(std::max(scan, base) - base);
    const std::size_t at = bytes_.find(text, from);
    if (at == std::string::npos) {
      // Only a text still arriving can begin in the last bytes.
      scan = std::max(scan, total_ - std::min<std::uint64_t>(total_, text.size()));
      Trim(scan);
      return false;
    }
    matchStart_ = base + at;
    matchEnd_ = matchStart_ + text.size();
    startArrival_ = ArrivalOf(matchStart_);
    endArrival_ = ArrivalOf(matchEnd_ - 1);
    scan = matchEnd_;
    Trim(matchEnd_);
    return true;
  }

  std::uint64_t MatchStart() const { return matchStart_; }
  // When the reads that held the first and the last byte of the last match
  // arrived.
  std::int64_t StartArrival() const { return startArrival_; }
  std::int64_t EndArrival() const { return endArrival_; }

  std::string_view Saved() const {
    const std::uint64_t base = total_ - bytes_.size();
    if (saveFrom < 0 || static_cast<std::uint64_t>(saveFrom) < base) Fail("saved bytes lost");
    return std::string_view(bytes_).substr(static_cast<std::size_t>(saveFrom - base),
                                           static_cast<std::size_t>(matchEnd_ - saveFrom));
  }

 private:
  struct Arrival {
    std::uint64_t end;  // offset just past the read's last byte
    std::int64_t when;
  };

  std::int64_t ArrivalOf(std::uint64_t offset) const {
    for (const Arrival& arrival : arrivals_) {
      if (arrival.end > offset) return arrival.when;
    }
    return -1;
  }

  // Drops the bytes before `keep` unless a stretch is being saved, and the
  // arrivals that no longer matter.
  void Trim(std::uint64_t keep) {
    if (saveFrom >= 0) return;
    const std::uint64_t base = total_ - bytes_.size();
    if (keep > base + 65536) {
      bytes_.erase(0, static_cast<std::size_t>(keep - base));
      std::erase_if(arrivals_, [keep](const Arrival& a) { return a.end <= keep; });
    }
  }

  std::string bytes_;
  std::uint64_t total_ = 0;
  std::vector<Arrival> arrivals_;
  std::uint64_t matchStart_ = 0;
  std::uint64_t matchEnd_ = 0;
  std::int64_t startArrival_ = -1;
  std::int64_t endArrival_ = -1;
  std::int64_t lastSend_ = 0;
  std::int64_t firstAfterSend_ = -1;
};

class Call {
 public:
  Call(const std::string& directory, const std::vector<std::string>& environment,
       const std::vector<std::string>& program) {
    int toProgram[2];
    int fromProgram[2];
    if (pipe2(toProgram, O_CLOEXEC) != 0 || pipe2(fromProgram, O_CLOEXEC) != 0) Fail("pipe");
    std::vector<std::string> entries = environment;
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = program;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    start_ = NowUs();
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
      dup2(toProgram[0], 0);
      dup2(fromProgram[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(toProgram[0]);
    close(fromProgram[1]);
    input_ = toProgram[1];
    output_ = fromProgram[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
  }

  ~Call() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::int64_t Start() const { return start_; }
  Received& Output() { return received_; }

  void Send(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(input_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("the program stopped reading");
      done += static_cast<std::size_t>(n);
    }
    received_.Sent(NowUs());
  }

  // Reads what arrives until `until` (microseconds, monotonic) or the end of
  // the output; true at the end of the output.
  bool ReadUntil(std::int64_t until) {
    char buffer[65536];
    for (;;) {
      const std::int64_t left = until - NowUs();
      if (left <= 0 || ended_) return ended_;
      pollfd fd{output_, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>((left + 999) / 1000));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return ended_;
      // At most a mebibyte a round, so that what is no longer needed is
      // dropped between rounds even while a huge screen pours in.
      for (std::size_t round = 0; round < (1U << 20);) {
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n > 0) {
          received_.Add(buffer, static_cast<std::size_t>(n), NowUs());
          round += static_cast<std::size_t>(n);
          continue;
        }
        if (n == 0) ended_ = true;
        break;
      }
      return ended_;
    }
  }

  void Expect(std::string_view text) {
    const std::int64_t limit = NowUs() + kPatienceMs * 1000LL;
    while (!received_.Match(text)) {
      if (ended_) Fail("the output ended before " + std::string(text));
      if (NowUs() >= limit) Fail("nothing like " + std::string(text) + " arrived");
      ReadUntil(std::min(limit, NowUs() + 100'000));
    }
  }

  void Sleep(int milliseconds) { ReadUntil(NowUs() + milliseconds * 1000LL); }

  void WaitForEnd() {
    const std::int64_t limit = NowUs() + kPatienceMs * 1000LL;
    while (!ReadUntil(limit)) {
      if (NowUs() >= limit) Fail("the program did not end");
    }
  }

  // Waits for the program to end and prints what it used.
  void Finish() {
    WaitForEnd();
    close(input_);
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) Fail("wait4");
    const std::int64_t wall = NowUs() - start_;
    pid_ = -1;
    const long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L +
                     usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    std::printf("wall_us=%lld\ncpu_us=%ld\nmaxrss_kb=%ld\nstatus=%d\n",
                static_cast<long long>(wall), cpu, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool ended_ = false;
  std::int64_t start_ = 0;
  Received received_;
};

void WriteFile(const std::string& name, std::string_view bytes) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    Fail("cannot write " + name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory = ".";
  std::vector<std::string> environment;
  std::vector<std::string> steps;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--dir" && i + 1 < argc) {
      directory = argv[++i];
    } else if (word == "--env" && i + 1 < argc) {
      environment.emplace_back(argv[++i]);
    } else if (word == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else {
      steps.emplace_back(word);
    }
  }
  if (program.empty()) Fail("usage: caller --dir DIR [--env N=V]... [STEP]... -- PROGRAM [ARG]...");
  signal(SIGPIPE, SIG_IGN);

  Call call(directory, environment, program);
  Received& output = call.Output();
  for (const std::string& step : steps) {
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "expect") {
      call.Expect(Unescape(argument));
    } else if (verb == "send") {
      call.Send(Unescape(argument));
    } else if (verb == "sleep") {
      call.Sleep(std::atoi(argument.c_str()));
    } else if (verb == "mark") {
      std::printf("%s=%lld\n", argument.c_str(),
                  static_cast<long long>(output.EndArrival() - call.Start()));
    } else if (verb == "first") {
      std::printf("%s=%lld\n", argument.c_str(),
                  static_cast<long long>(output.StartArrival() - call.Start()));
    } else if (verb == "reply") {
      std::printf("%s=%lld\n", argument.c_str(), static_cast<long long>(output.ReplyDelay()));
    } else if (verb == "begin") {
      output.saveFrom = static_cast<std::int64_t>(output.MatchStart());
    } else if (verb == "save") {
      WriteFile(argument, output.Saved());
      output.saveFrom = -1;
    } else if (verb == "eof") {
      call.WaitForEnd();
    } else {
      Fail("unknown step " + step);
    }
    std::fflush(stdout);
  }
  call.Finish();
  return 0;
}
