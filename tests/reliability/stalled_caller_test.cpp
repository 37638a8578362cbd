// A caller who stops reading in the middle of a long welcome screen, on a
// pipe and on telnet: the door ends the call as a carrier loss once the line
// has taken nothing for the stall limit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/caller_line.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using meridane::testing::FdPair;
using meridane::testing::UniqueFd;

// A subscription screen far larger than any pipe or socket holds, shown
// without a more prompt (page length 0), and `minutesLeft` for the call.
void WriteLongScreen(const Node& node, int minutesLeft = 60) {
  std::string drop = node.Read("DOOR.SYS");
  drop.replace(drop.find("\r\n3600\r\n60\r\nGR\r\n23\r\n"), 22,
               "\r\n3600\r\n" + std::to_string(minutesLeft) + "\r\nGR\r\n0\r\n");
  node.Write("DOOR.SYS", drop);
  std::string screen;
  for (int i = 0; i < 40000; ++i)
    screen += " A line of the welcome screen, number " + std::to_string(i) + "\r\n";
  node.Write("TEXT/SUBINFO.TXT", screen);
}

FdPair TcpPair() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener.get(), 1);
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  UniqueFd caller(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_EQ(::connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  UniqueFd door(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  return {std::move(door), std::move(caller)};
}

// The door of `node` on the test's own descriptors (-1: /dev/null).
Launch Given(const Node& node, std::vector<std::string> environment, int input, int output,
             int error) {
  Launch launch;
  launch.directory = node.directory();
  launch.environment = std::move(environment);
  launch.input = launch.output = launch.error = Standard::Given;
  launch.givenInput = input;
  launch.givenOutput = output;
  launch.givenError = error;
  if (error < 0) launch.error = Standard::Null;
  return launch;
}

// Reads what the door sends until the main menu asks, then asks for the
// subscription screen and reads nothing more.
void AskForTheLongScreen(int screen, int typing) {
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (seen.find("Your choice: ") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    seen += meridane::testing::ReadFor(screen, 50ms);
  }
  ASSERT_NE(seen.find("Your choice: "), std::string::npos) << seen;
  meridane::testing::WriteAll(typing, "S");
}

TEST(StalledCallerTest, APipeNobodyReadsEndsTheCallAsACarrierLoss) {
  meridane::testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  WriteLongScreen(node);
  FdPair in = meridane::testing::OpenPipe();
  FdPair out = meridane::testing::OpenPipe();  // out.first is never read
  std::vector<std::string> environment = node.Environment();
  environment.push_back("MERIDANE_STALL=1");
  const auto errorPath = board.path() / "stderr";
  UniqueFd error(::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ChildProgram door(Given(node, environment, in.first.get(), out.second.get(), error.get()));
  out.second.Reset();
  AskForTheLongScreen(out.first.get(), in.second.get());
  const auto end = door.Wait(20s);
  ASSERT_TRUE(end.has_value()) << "the door still waits for a reader who has stopped";
  EXPECT_TRUE(end->exitedWith(0)) << end->Status();
  EXPECT_NE(ReadFile(errorPath).find(" Carrier lost"), std::string::npos) << ReadFile(errorPath);
}

TEST(StalledCallerTest, ATelnetClientThatFloodsAndNeverReadsEndsTheCall) {
  meridane::testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  WriteLongScreen(node);
  FdPair line = TcpPair();
  std::vector<std::string> environment = node.Environment();
  environment.push_back("MERIDANE_STALL=1");
  ChildProgram door(Given(node, environment, line.first.get(), line.first.get(), -1));
  line.first.Reset();
  AskForTheLongScreen(line.second.get(), line.second.get());
  std::string flood;
  for (int i = 0; i < 4096; ++i) flood += "\xff\xfb"s + static_cast<char>(i % 40);
  ::fcntl(line.second.get(), F_SETFL, O_NONBLOCK);
  std::optional<ChildEnd> end;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!end && std::chrono::steady_clock::now() < until) {
    [[maybe_unused]] const ssize_t ignored = ::write(line.second.get(), flood.data(), flood.size());
    end = door.Wait(20ms);
  }
  ASSERT_TRUE(end.has_value()) << "the door still answers a client who reads nothing";
  EXPECT_TRUE(end->exitedWith(0)) << end->Status();
}

}  // namespace
}  // namespace meridane::testing
