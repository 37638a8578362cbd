/*
 * Sets up real kernel connections for a test to play the caller on, and reads them under a time
 * limit. The descriptors close themselves and are not passed on to programs started by exec. For
 * TCP the listener comes first, since its port is known only once it is bound; then a client
 * connects and the listener accepts. The reads share one helper that works towards a deadline, so
 * running out of time gives a shorter text, not an exception.
 */
#include "support/caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace meridane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so nothing that may change errno can come between the failed call and this one. In
// a throw it is built before the UniqueFd destructors run.
std::runtime_error SystemError(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads what is there within the time left; false when `fd` ended or the
// time is up.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The cast drops fractions, so with 0.8 ms left this is 0 and the reading ends.
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // On Linux a pty master gives an error (EIO), not 0, once the slave side has closed, so both
  // count as the end.
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

sockaddr_storage Address(const std::string& address, int port, socklen_t& length) {
  sockaddr_storage storage{};
  if (address.find(':') != std::string::npos) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr);
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &v4.sin_addr);
    length = sizeof v4;
  }
  return storage;
}

}  // namespace

// Forgetting the number makes a second call harmless: the kernel may by then have given the same
// number to another file.
void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

PtyPair OpenPty() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw SystemError("openpty");
  // openpty has no close-on-exec flag. A copy kept by a started program would hold the line open
  // after the test closed its own.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {UniqueFd(master), UniqueFd(slave), name};
}

FdPair OpenSocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw SystemError("socketpair");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

FdPair OpenPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw SystemError("pipe2");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

TcpListener ListenTcp(const std::string& address) {
  socklen_t length = 0;
  sockaddr_storage where = Address(address, 0, length);
  UniqueFd fd(socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw SystemError("socket");
  if (where.ss_family == AF_INET6) {
    // Dual stack, whatever the system's default: "::" takes IPv4 callers too.
    const int v6Only = 0;
    setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
  }
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&where), length) != 0) throw SystemError("bind");
  if (listen(fd.get(), 4) != 0) throw SystemError("listen");
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  // Port 0 was bound, which lets the kernel pick a free port; this asks which one it took.
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
  const int port = bound.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
  return {std::move(fd), port};
}

// Gives an empty descriptor, not an exception, when nobody connects within `limit`, so callers
// must test get() < 0.
UniqueFd AcceptTcp(const TcpListener& listener, std::chrono::milliseconds limit) {
  pollfd p{listener.fd.get(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return UniqueFd();
  return UniqueFd(accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

UniqueFd ConnectTcp(const std::string& address, int port) {
  socklen_t length = 0;
  sockaddr_storage where = Address(address, port, length);
  UniqueFd fd(socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw SystemError("socket");
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&where), length) != 0) {
    throw SystemError("connect");
  }
  return fd;
}

FdPair LoopbackTcpPair(int callerReceiveBuffer, int doorSendBuffer) {
  const TcpListener listener = ListenTcp("127.0.0.1");
  socklen_t length = 0;
  sockaddr_storage where = Address("127.0.0.1", listener.port, length);
  UniqueFd caller(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (caller.get() < 0) throw SystemError("socket");
  // Before the connection, so that the window offered is the small one.
  if (callerReceiveBuffer > 0) {
    setsockopt(caller.get(), SOL_SOCKET, SO_RCVBUF, &callerReceiveBuffer,
               sizeof callerReceiveBuffer);
  }
  // The kernel completes the connection from the listen backlog, so this returns before anything
  // has accepted it, and one thread can set up both ends.
  if (connect(caller.get(), reinterpret_cast<sockaddr*>(&where), length) != 0) {
    throw SystemError("connect");
  }
  UniqueFd door = AcceptTcp(listener, std::chrono::seconds(5));
  if (door.get() < 0) throw SystemError("accept");
  if (doorSendBuffer > 0) {
    setsockopt(door.get(), SOL_SOCKET, SO_SNDBUF, &doorSendBuffer, sizeof doorSendBuffer);
  }
  return {std::move(door), std::move(caller)};
}

// One write may take only part: if 4 of 10 bytes go, the loop goes on with the other 6. On a
// blocking descriptor it waits while the line is full.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw SystemError("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string ReadAtLeast(int fd, std::size_t count, std::chrono::milliseconds limit) {
  // One deadline covers all the reads, so a slow trickle cannot stretch the wait: with a limit of
  // 500 ms and a piece after 300, the next poll waits 200 at most.
  const auto deadline = Clock::now() + limit;
  std::string text;
  while (text.size() < count && ReadSome(fd, text, deadline)) {
  }
  return text;
}

std::string ReadUntil(int fd, std::string_view marker, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string text;
  // The whole text is searched again after each read, so a marker split between two reads is still
  // found. What came after it in the same read is returned too.
  while (text.find(marker) == std::string::npos && ReadSome(fd, text, deadline)) {
  }
  return text;
}

std::string ReadFor(int fd, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string text;
  while (ReadSome(fd, text, deadline)) {
  }
  return text;
}

// The timeout of 0 makes this a look without waiting. poll reports a hang-up even though only
// POLLIN is asked for.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

TelnetClient::TelnetClient(int port) {
  const std::string portText = std::to_string(port);
  int master = -1;
  pid_ = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw SystemError("forkpty");
  if (pid_ == 0) {
    execlp("telnet", "telnet", "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
    // Reached only when telnet could not be started. _exit keeps the child from flushing the
    // test's copied output buffers or running its exit handlers; the constructor still succeeds,
    // and the screen just ends.
    _exit(127);
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  screen_ = UniqueFd(master);
}

void TelnetClient::Quit() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be caught, so the wait that follows ends, and it leaves no zombie. Clearing
  // pid_ then keeps the destructor from signalling a process that has since been given the same
  // number.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace meridane::testing
