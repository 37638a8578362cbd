// A TCP connection handed to the door speaks telnet: with a client written
// out byte by byte, and with the real telnet client on a pseudo-terminal.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "serial/descriptor_port.h"
#include "serial/port_open.h"
#include "support/caller_line.h"
#include "terminal/charset_port.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::UniqueFd;

const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

std::unique_ptr<SerialPort> OpenOn(int fd) {
  OpenedPort opened =
      OpenHandedConnection(fd, fd, "Handle " + std::to_string(fd), FlowControl::None);
  EXPECT_EQ(opened.failure, "");
  return std::move(opened.port);
}

// The next `count` characters the caller typed, as the door reads them.
std::string Typed(SerialPort& port, std::size_t count) {
  std::string text;
  pollfd wait{port.WaitDescriptor(), POLLIN, 0};
  while (text.size() < count) {
    if (port.DataWaiting()) {
      text.push_back(static_cast<char>(port.ReadChar()));
    } else if (port.CarrierLost() || poll(&wait, 1, 5000) <= 0) {
      break;
    }
  }
  return text;
}

int LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

TEST(TelnetConnectionTest, SpeaksTelnetWithAClientOnIPv4AndIPv6) {
  for (const std::string address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    testing::TcpListener listener;
    try {
      listener = testing::ListenTcp(address);
    } catch (const std::runtime_error&) {
      if (address == "::1") continue;  // no IPv6 on this machine
      throw;
    }
    UniqueFd client = testing::ConnectTcp(address, listener.port);
    UniqueFd door = testing::AcceptTcp(listener, 2s);
    ASSERT_GE(door.get(), 0);
    auto port = OpenOn(door.get());
    const std::string shownAddress = address == "::1" ? "[::1]" : address;
    EXPECT_EQ(port->Identification(), "Connected by telnet from " + shownAddress + ":" +
                                          std::to_string(LocalPort(client.get())));

    EXPECT_EQ(testing::ReadAtLeast(client.get(), kOffers.size(), 2s), kOffers);
    testing::WriteAll(client.get(),
                      "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"  // the answers
                      "A\r\0B\r\nC\xff\xff"                               // keys
                      "\xff\xfa\x18\x00VT100\xff\xf0"                     // terminal type
                      "\xff\xfd\x63"                                      // DO an unknown option
                      "D"s);
    EXPECT_EQ(Typed(*port, 7),
              "A\rB\rC\xff"
              "D");
    // The refusal goes out without waiting for the door's next output.
    EXPECT_EQ(testing::ReadAtLeast(client.get(), 3, 2s), "\xff\xfc\x63");

    port->WriteString("x\xffy\r\n\xcd");
    port->Flush();
    EXPECT_EQ(testing::ReadAtLeast(client.get(), 7, 2s), "x\xff\xffy\r\n\xcd");

    client.Reset();
    EXPECT_EQ(Typed(*port, 1), "");
    EXPECT_TRUE(port->CarrierLost());
  }
}

// MERIDANE_CHARSET=AUTO on telnet: a client that offers UTF-8 through the
// CHARSET option is taken at its word, even without colour, and told so.
TEST(TelnetConnectionTest, AClientOfferingUtf8ThroughCharsetGetsUtf8) {
  for (const bool offers : {true, false}) {
    SCOPED_TRACE(offers ? "offers UTF-8" : "refuses the option");
    auto listener = testing::ListenTcp("127.0.0.1");
    UniqueFd client = testing::ConnectTcp("127.0.0.1", listener.port);
    UniqueFd door = testing::AcceptTcp(listener, 2s);
    ASSERT_GE(door.get(), 0);
    OpenedPort opened = OpenHandedConnection(door.get(), door.get(), "Handle", FlowControl::None,
                                             DescriptorPortOptions::kDefaultStallLimit, true);
    ASSERT_NE(opened.port, nullptr);
    const std::string offersAndAsk = kOffers + "\xff\xfd\x2a"s;
    EXPECT_EQ(testing::ReadAtLeast(client.get(), offersAndAsk.size(), 2s), offersAndAsk);
    testing::WriteAll(client.get(),
                      offers ? "\xff\xfb\x2a\xff\xfa\x2a\x01 UTF-8\xff\xf0"s : "\xff\xfc\x2a"s);
    SystemClock clock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeCharset(*opened.port, clock, /*colorOn=*/false),
              offers ? Charset::Utf8 : Charset::Cp437);
    // The answer ends the wait; nobody waits out the second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    opened.port->Flush();
    if (offers) {
      EXPECT_EQ(testing::ReadAtLeast(client.get(), 10, 2s), "\xff\xfa\x2a\x02UTF-8\xff\xf0"s);
    }
  }
}

TEST(TelnetConnectionTest, AnIPv4CallerOnADualStackSocketIsNamedByItsIPv4Address) {
  testing::TcpListener listener;
  try {
    listener = testing::ListenTcp("::");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no IPv6 on this machine";
  }
  UniqueFd client = testing::ConnectTcp("127.0.0.1", listener.port);
  UniqueFd door = testing::AcceptTcp(listener, 2s);
  ASSERT_GE(door.get(), 0);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(getpeername(door.get(), reinterpret_cast<sockaddr*>(&peer), &length), 0);
  ASSERT_EQ(peer.ss_family, AF_INET6);  // the door sees ::ffff:127.0.0.1
  EXPECT_EQ(OpenOn(door.get())->Identification(),
            "Connected by telnet from 127.0.0.1:" + std::to_string(LocalPort(client.get())));
}

TEST(TelnetConnectionTest, TheRealTelnetClientSendsKeysAtOnceAndEnterAsOneCr) {
  auto listener = testing::ListenTcp("127.0.0.1");
  testing::TelnetClient client(listener.port);
  UniqueFd door = testing::AcceptTcp(listener, 5s);
  ASSERT_GE(door.get(), 0) << "the telnet client did not connect";
  auto port = OpenOn(door.get());

  port->WriteString("Welcome\r\n");
  port->Flush();
  EXPECT_NE(testing::ReadUntil(client.screen(), "Welcome\r\n", 5s).find("Welcome\r\n"),
            std::string::npos);

  // Character at a time: each key reaches the door without Enter.
  testing::WriteAll(client.screen(), "y");
  EXPECT_EQ(Typed(*port, 1), "y");
  testing::WriteAll(client.screen(), "\r");
  EXPECT_EQ(Typed(*port, 1), "\r");
  testing::WriteAll(client.screen(), "z");
  EXPECT_EQ(Typed(*port, 1), "z");  // nothing of Enter was left behind

  // The door's echo is the only one: the client does not echo locally.
  port->WriteString("[z]");
  port->Flush();
  const std::string shown = testing::ReadUntil(client.screen(), "[z]", 5s);
  EXPECT_EQ(shown.find("y"), std::string::npos) << shown;

  client.Quit();
  EXPECT_EQ(Typed(*port, 1), "");
  EXPECT_TRUE(port->CarrierLost());
}

}  // namespace
}  // namespace meridane
