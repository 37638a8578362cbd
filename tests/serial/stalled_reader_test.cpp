// A caller whose side stops taking output: over a pipe and over telnet on a
// TCP connection, the door's wait for the line ends after the stall limit as
// a caller gone, or at the caller's time limit with the output kept; a slow
// reader who takes a little at a time is never cut off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "serial/port_open.h"
#include "support/caller_line.h"
#include "support/fake_clock.h"
#include "terminal/terminal.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::FdPair;
using testing::UniqueFd;
using Steady = std::chrono::steady_clock;

constexpr auto kStall = 300ms;

std::unique_ptr<SerialPort> OpenOn(int readFd, int writeFd) {
  OpenedPort opened = OpenHandedConnection(readFd, writeFd, "Handle", FlowControl::None, kStall);
  EXPECT_NE(opened.port, nullptr);
  return std::move(opened.port);
}

std::chrono::milliseconds Since(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
}

// A connected pair of TCP sockets over the loopback (the door's, the caller's).
FdPair TcpPair() {
  return testing::LoopbackTcpPair();
}

TEST(StalledReaderTest, APipeNobodyReadsEndsAsACallerGoneAfterTheStallLimit) {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();  // out.first is held and never read
  auto port = OpenOn(in.first.get(), out.second.get());
  const auto start = Steady::now();
  for (int i = 0; i < 64 && !port->CarrierLost(); ++i) port->WriteString(std::string(8192, 's'));
  port->Flush();
  EXPECT_TRUE(port->CarrierLost());
  EXPECT_GE(Since(start), kStall - 10ms);
  EXPECT_LT(Since(start), 3s);
}

TEST(StalledReaderTest, ATelnetClientThatFloodsNegotiationsAndNeverReadsIsGone) {
  FdPair line = TcpPair();
  const int door = line.first.get();
  auto port = OpenOn(door, door);
  // Each WILL asks for an answer; the client reads none of them.
  std::string flood;
  for (int i = 0; i < 4096; ++i) flood += "\xff\xfb"s + static_cast<char>(i % 40);
  std::atomic<bool> stop = false;
  std::thread client([&] {
    while (!stop) {
      if (write(line.second.get(), flood.data(), flood.size()) < 0)
        std::this_thread::sleep_for(1ms);
    }
  });
  const auto start = Steady::now();
  while (!port->CarrierLost() && Since(start) < 20s) {
    port->DataWaiting();
    port->WriteString("Still there?\r\n");
  }
  stop = true;
  shutdown(line.second.get(), SHUT_RDWR);
  client.join();
  EXPECT_TRUE(port->CarrierLost());
  EXPECT_LT(Since(start), 10s);
}

TEST(StalledReaderTest, ASlowReaderIsNeverCutOff) {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();
  auto port = OpenOn(in.first.get(), out.second.get());
  // Far slower than the door writes, yet never idle as long as the limit.
  std::size_t received = 0;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    char buffer[16384];
    while (!done || received < 6 * 65536) {
      std::this_thread::sleep_for(kStall / 3);
      const ssize_t n = read(out.first.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
  });
  for (int i = 0; i < 6; ++i) port->WriteString(std::string(65536, static_cast<char>('a' + i)));
  port->Flush();
  done = true;
  reader.join();
  EXPECT_FALSE(port->CarrierLost());
  EXPECT_EQ(received, 6u * 65536);
}

// The door's side and the reader's side of a line of each kind.
struct LineKind {
  const char* name;
  FdPair (*open)();
};

FdPair PipeLine() {
  FdPair pipe = testing::OpenPipe();
  return {std::move(pipe.second), std::move(pipe.first)};
}

FdPair PtyLine() {
  testing::PtyPair pty = testing::OpenPty();
  return {std::move(pty.slave), std::move(pty.master)};
}

// A loopback TCP connection whose reader holds only a small receive buffer,
// so that the line fills soon and the reader's window opens in small steps.
FdPair SmallWindowTcpLine() {
  return testing::LoopbackTcpPair(4096);
}

// A reader taking a little each second, for well over three times the
// stall limit, is never cut off; once it takes nothing, the limit ends the
// call. Each kind of line is read in the smallest steps its writer can see
// once the line is full:
// - a pipe tells what it still holds, so a byte a second is seen, though
//   the pipe takes no new write until a whole page of it is free;
// - a pseudo-terminal's writing side tells nothing, and its kernel moves
//   nothing more towards the reader until the reader has nearly emptied
//   its 4 KiB read buffer: a reader taking less than that per stall limit
//   cannot be told from one taking nothing;
// - TCP's receiver opens its window only by a good part of its buffer, so
//   with a 4 KiB buffer what the door's side holds falls in uneven steps of
//   2 to 6 KiB: a reader taking less than that per stall limit is seen to
//   take nothing. (The door's side holds megabytes before it is full, more
//   than a call sends, so a slow TCP reader is seldom waited for at all.)
TEST(StalledReaderTest, AReaderTakingALittleEachSecondIsNeverCutOffUntilItTakesNothing) {
  constexpr auto kLimit = 2s;
  constexpr auto kReading = 7s;
  const struct {
    LineKind kind;
    std::size_t step;
  } cases[] = {
      {{"pipe", PipeLine}, 1}, {{"pty", PtyLine}, 4096}, {{"tcp", SmallWindowTcpLine}, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    FdPair line = c.kind.open();
    FdPair in = testing::OpenPipe();
    OpenedPort opened =
        OpenHandedConnection(in.first.get(), line.first.get(), "Handle", FlowControl::None, kLimit);
    ASSERT_NE(opened.port, nullptr);
    const auto start = Steady::now();
    std::size_t taken = 0;
    std::thread reader([&] {
      std::string buffer(c.step, '\0');
      while (Since(start) < kReading) {
        std::size_t got = 0;
        while (got < c.step) {
          const ssize_t n = read(line.second.get(), buffer.data(), c.step - got);
          if (n <= 0) return;
          got += static_cast<std::size_t>(n);
        }
        taken += got;
        std::this_thread::sleep_for(1s);
      }
    });
    opened.port->WriteString(std::string(8 << 20, 'x'));
    opened.port->Flush();
    const auto end = Since(start);
    reader.join();
    EXPECT_TRUE(opened.port->CarrierLost());
    EXPECT_GE(end, kReading) << "cut off after " << taken << " bytes";
    EXPECT_LT(end, kReading + kLimit + 2s);
  }
}

// A line of each kind whose reader takes nothing at all.
TEST(StalledReaderTest, ALineThatTakesNothingEndsAsACallerGoneOnEveryKindOfLine) {
  const LineKind kinds[] = {{"pipe", PipeLine},
                            {"pty", PtyLine},
                            {"tcp", TcpPair},
                            {"unix socket", testing::OpenSocketPair}};
  for (const LineKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    FdPair line = kind.open();
    FdPair in = testing::OpenPipe();
    auto port = OpenOn(in.first.get(), line.first.get());
    const auto start = Steady::now();
    port->WriteString(std::string(8 << 20, 'x'));
    port->Flush();
    EXPECT_TRUE(port->CarrierLost());
    EXPECT_GE(Since(start), kStall - 10ms);
    EXPECT_LT(Since(start), 3s);
  }
}

TEST(StalledReaderTest, TheTimeLimitEndsTheWaitAndKeepsWhatWasNotSent) {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();
  auto port = OpenOn(in.first.get(), out.second.get());
  testing::FakeClock clock;
  port->SetDeadline(clock, 0ms);  // the caller's time is up
  const std::string text(200000, 'x');
  port->WriteString(text);
  port->Flush();
  EXPECT_FALSE(port->CarrierLost());
  EXPECT_TRUE(port->DeadlineReached());

  // With the limit lifted (the door's goodbye), what was kept goes out whole.
  port->SetDeadline(clock, std::nullopt);
  std::string seen;
  std::thread reader([&] { seen = testing::ReadFor(out.first.get(), 1500ms); });
  port->Flush();
  reader.join();
  EXPECT_FALSE(port->CarrierLost());
  EXPECT_EQ(seen.size(), text.size());
}

// The door's terminal on a line nobody reads: a screen line that cannot go
// out is where the time limit is taken, as at a key prompt.
TEST(StalledReaderTest, TheTerminalTakesTheTimeLimitInsideTheWaitForTheLine) {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();
  testing::FakeClock clock;
  Terminal terminal(nullptr, clock);
  terminal.AttachPort(OpenOn(in.first.get(), out.second.get()), 1);
  struct TimeUp {};
  terminal.SetTimeLimit(clock.Monotonic() + 60000ms, [] { throw TimeUp{}; });
  clock.Advance(60000ms);
  const auto start = Steady::now();
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) terminal.SendLine(std::string(1000, 'x'));
      },
      TimeUp);
  EXPECT_LT(Since(start), kStall);
  EXPECT_FALSE(terminal.Port().CarrierLost());
}

TEST(StalledReaderTest, TheSettingGivesTheStallLimitInSeconds) {
  const struct {
    const char* value;
    std::chrono::milliseconds limit;
  } cases[] = {{"", 60s}, {"5", 5s}, {"0", 60s}, {"-3", 60s}, {"ten", 60s}, {"7s", 60s}};
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (*c.value != '\0') environment.Set("MERIDANE_STALL", c.value);
    EXPECT_EQ(StallLimit(environment), c.limit) << c.value;
  }
}

// After the caller's time limit ended a wait for a line nobody reads, the
// goodbye is given a short grace, not the whole stall limit (here two
// minutes, as a sysop may set it): the door ends as a caller gone. Should the
// goodbye wait longer, the reader here starts reading after twenty seconds,
// the goodbye then goes out and the line is not lost.
TEST(StalledReaderTest, TheGoodbyeAfterTheTimeLimitWaitsOnlyAShortGrace) {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();
  OpenedPort opened =
      OpenHandedConnection(in.first.get(), out.second.get(), "Handle", FlowControl::None, 120s);
  ASSERT_NE(opened.port, nullptr);
  SerialPort& port = *opened.port;
  testing::FakeClock clock;
  port.SetDeadline(clock, 0ms);
  port.WriteString(std::string(200000, 'x'));
  port.Flush();
  ASSERT_TRUE(port.DeadlineReached());

  std::atomic<bool> ended = false;
  std::thread lateReader([&] {
    const auto until = Steady::now() + 20s;
    while (!ended && Steady::now() < until) std::this_thread::sleep_for(20ms);
    if (!ended) testing::ReadFor(out.first.get(), 2000ms);
  });
  port.SetDeadline(clock, std::nullopt);
  port.WriteString("Goodbye\r\n");
  port.Flush();
  ended = true;
  lateReader.join();
  EXPECT_TRUE(port.CarrierLost()) << "the goodbye waited past the grace for the reader";
}

}  // namespace
}  // namespace meridane
