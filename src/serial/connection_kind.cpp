/*
 * Finds out what an open descriptor is connected to by asking the system, and names it where a
 * name exists: the device path of a terminal, the peer's address and port for TCP. It also tells
 * whether two descriptors refer to one file.
 */
#include "serial/connection_kind.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace meridane {
namespace {

// Empty when the socket has no connected peer or is of another address family.
std::string PeerName(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      // An IPv4 caller on a socket that listens for both.
      in_addr v4{};
      // The last four of the sixteen bytes are the IPv4 address, already in network order.
      std::memcpy(&v4, &v6.sin6_addr.s6_addr[12], sizeof v4);
      inet_ntop(AF_INET, &v4, text, sizeof text);
      return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
    }
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    // Brackets keep the address's own colons apart from the one before the port.
    return '[' + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  return "";
}

bool IsTcpStream(int fd) {
  int domain = 0, type = 0, protocol = 0;
  socklen_t length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
  // getsockopt overwrites the length with the size it returned, so it is set anew before each
  // call.
  length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
  length = sizeof protocol;
  if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0) return false;
  return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM &&
         protocol == IPPROTO_TCP;
}

}  // namespace

ConnectionInfo DescribeConnection(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  if (isatty(fd)) {
    char path[PATH_MAX] = {};
    // Without a name it still counts as a terminal, with an empty path.
    if (ttyname_r(fd, path, sizeof path) != 0) path[0] = '\0';
    return {ConnectionKind::Terminal, path};
  }
  if (S_ISFIFO(status.st_mode)) return {ConnectionKind::Pipe, ""};
  if (S_ISSOCK(status.st_mode)) {
    if (IsTcpStream(fd)) return {ConnectionKind::TcpSocket, PeerName(fd)};
    return {ConnectionKind::OtherSocket, ""};
  }
  if (S_ISREG(status.st_mode)) return {ConnectionKind::File, ""};
  return {ConnectionKind::Other, ""};
}

bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace meridane
