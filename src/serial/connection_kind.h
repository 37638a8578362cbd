// What a descriptor handed to the door is: a terminal device (a pseudo-
// terminal or a serial line), a pipe, a TCP connection (which speaks telnet)
// or another socket, or something else. Decides how the connection is set up
// and how it is named on the welcome screen.
#pragma once

#include <string>

namespace meridane {

enum class ConnectionKind { Closed, Terminal, Pipe, TcpSocket, OtherSocket, File, Other };

struct ConnectionInfo {
  ConnectionKind kind = ConnectionKind::Closed;
  // Terminal: the device's path when it has one. TcpSocket: the far end as
  // "address:port" ("[address]:port" for IPv6; an IPv4 caller on an IPv6
  // socket is shown by its IPv4 address), when it can be told.
  std::string name;
};

ConnectionInfo DescribeConnection(int fd);

// True when the two descriptors refer to the same open file (the same device
// inode, pipe or socket): for telling whether standard error is the caller's
// connection.
bool SameFile(int a, int b);

}  // namespace meridane
