// A caller who stops reading in the middle of a long welcome screen, on a
// pipe, a pseudo-terminal and telnet: the door ends the call as a carrier
// loss once the line has taken nothing for the stall limit, and not while
// the caller still reads, however slowly.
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
  FdPair line = LoopbackTcpPair();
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

// The caller's line of one kind: the ends handed to the door (its input and
// output) and the caller's own end.
struct CallerLine {
  UniqueFd doorInput;
  UniqueFd doorOutput;  // may stay empty: the input is the output too
  UniqueFd caller;      // read for the screen, written to type
  UniqueFd callerTyping;
};

CallerLine PipeCaller() {
  FdPair in = meridane::testing::OpenPipe();
  FdPair out = meridane::testing::OpenPipe();
  return {std::move(in.first), std::move(out.second), std::move(out.first), std::move(in.second)};
}

CallerLine PtyCaller() {
  PtyPair pty = meridane::testing::OpenPty();
  return {std::move(pty.slave), UniqueFd(), std::move(pty.master), UniqueFd()};
}

// Telnet on TCP with small buffers on both sides, so that the line is full
// long before the screen has gone out.
CallerLine TcpCaller() {
  FdPair line = LoopbackTcpPair(4096, 4096);
  return {std::move(line.first), UniqueFd(), std::move(line.second), UniqueFd()};
}

// A caller reading the long screen slowly, a step each second, for more
// than three times the stall limit, is not cut off; once the caller takes
// nothing, the call ends as a carrier loss. The steps are the smallest each
// kind of line lets the door see once it is full (a byte on a pipe; a
// pseudo-terminal's and TCP's kernels show their reader's progress only a
// buffer or a window at a time).
TEST(StalledCallerTest, ACallerReadingALittleEachSecondIsNotCutOffUntilTakingNothing) {
  constexpr auto kReading = 7s;  // the stall limit is 2 s
  const struct {
    const char* name;
    CallerLine (*open)();
    std::size_t step;
  } cases[] = {{"pipe", PipeCaller, 1}, {"pty", PtyCaller, 4096}, {"tcp", TcpCaller, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meridane::testing::ScopedTempDir board;
    const Node node(board.path() / "NODE1", NodeOptions{});
    WriteLongScreen(node);
    CallerLine line = c.open();
    std::vector<std::string> environment = node.Environment();
    environment.push_back("MERIDANE_STALL=2");
    const auto errorPath = board.path() / "stderr";
    UniqueFd error(::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const int output = line.doorOutput.get() >= 0 ? line.doorOutput.get() : line.doorInput.get();
    ChildProgram door(Given(node, environment, line.doorInput.get(), output, error.get()));
    line.doorInput.Reset();
    line.doorOutput.Reset();
    const int typing = line.callerTyping.get() >= 0 ? line.callerTyping.get() : line.caller.get();
    AskForTheLongScreen(line.caller.get(), typing);
    const auto start = std::chrono::steady_clock::now();
    std::string buffer(c.step, '\0');
    std::size_t taken = 0;
    while (std::chrono::steady_clock::now() - start < kReading) {
      std::this_thread::sleep_for(1s);
      std::size_t got = 0;
      while (got < c.step) {
        const ssize_t n = ::read(line.caller.get(), buffer.data(), c.step - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      taken += got;
      if (got < c.step) break;
    }
    EXPECT_FALSE(door.Wait(0ms).has_value()) << "cut off after " << taken << " bytes";
    const auto end = door.Wait(20s);
    ASSERT_TRUE(end.has_value()) << "the door still waits for a reader who has stopped";
    EXPECT_TRUE(end->exitedWith(0)) << end->Status();
    EXPECT_NE(ReadFile(errorPath).find(" Carrier lost"), std::string::npos) << ReadFile(errorPath);
  }
}

}  // namespace
}  // namespace meridane::testing
