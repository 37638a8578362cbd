// The caller's end of a real connection, for tests of the door's side: a
// pseudo-terminal, a socket pair, a pipe pair, a TCP listener and client. The
// reads wait in the kernel with a limit, so a test that goes wrong fails
// instead of hanging; they are not timing checks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace meridane::testing {

// An owned descriptor, closed when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_ = -1;
};

struct PtyPair {
  UniqueFd master;
  UniqueFd slave;
  std::string slavePath;
};
// A pseudo-terminal in the state a fresh one has (cooked, echoing).
PtyPair OpenPty();

struct FdPair {
  UniqueFd first;
  UniqueFd second;
};
// A connected pair of Unix stream sockets.
FdPair OpenSocketPair();
// A pipe: first is the read end, second the write end.
FdPair OpenPipe();

// A TCP socket listening on `address` ("127.0.0.1", "::1") at a free port.
struct TcpListener {
  UniqueFd fd;
  int port = 0;
};
// Throws when the address family is not available on this machine.
TcpListener ListenTcp(const std::string& address);
UniqueFd AcceptTcp(const TcpListener& listener, std::chrono::milliseconds limit);
UniqueFd ConnectTcp(const std::string& address, int port);
// A connected pair over the loopback: first the door's end, second the
// caller's. A size (> 0) makes the caller's receive buffer or the door's
// send buffer that small, so that the line is full soon.
FdPair LoopbackTcpPair(int callerReceiveBuffer = 0, int doorSendBuffer = 0);

void WriteAll(int fd, std::string_view bytes);
// Everything `fd` gives until it has given at least `count` bytes, ends, or
// `limit` has passed.
std::string ReadAtLeast(int fd, std::size_t count, std::chrono::milliseconds limit);
// Everything `fd` gives until the text read so far contains `marker`, `fd`
// ends, or `limit` has passed.
std::string ReadUntil(int fd, std::string_view marker, std::chrono::milliseconds limit);
// Whatever `fd` gives within `limit` (for showing that nothing came).
std::string ReadFor(int fd, std::chrono::milliseconds limit);
// True when `fd` is readable (or has hung up) right now.
bool Readable(int fd);

// The real telnet client connecting to 127.0.0.1 at `port`, run on a
// pseudo-terminal as a caller runs it: screen() is what the caller sees and
// where the caller types.
class TelnetClient {
 public:
  explicit TelnetClient(int port);
  // Ends the client when it is still running.
  ~TelnetClient() { Quit(); }
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  int screen() const { return screen_.get(); }
  // The caller gives up: the client is killed, and its connection closes.
  void Quit();

 private:
  pid_t pid_ = -1;
  UniqueFd screen_;
};

}  // namespace meridane::testing
