// The connection a BBS hands over (standard input and output, or a handle),
// on real pseudo-terminals, socket pairs and pipes, with the caller's end in
// the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "serial/descriptor_port.h"
#include "serial/port_open.h"
#include "support/caller_line.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::FdPair;
using testing::UniqueFd;

// One connection as the door and the caller each hold it.
struct Line {
  std::string kind;
  // Plain numbers that own nothing: the descriptors behind them are held by doorReadOwned and
  // doorWriteOwned, so a Line has to outlive the port opened on it.
  int doorRead = -1;
  int doorWrite = -1;
  UniqueFd callerRead;
  UniqueFd callerWrite;
  // What the test keeps open for the door's side.
  UniqueFd doorReadOwned;
  // Filled for pipes only. A pseudo-terminal or a socket carries both directions on one
  // descriptor, which doorReadOwned already holds.
  UniqueFd doorWriteOwned;
};

// The slave's number is copied into the Line before ownership moves, and stays valid because the
// move does not close it. The caller's end is duplicated so that reading and writing can be reset
// separately.
Line PtyLine() {
  auto pty = testing::OpenPty();
  Line line{"pty", pty.slave.get(), pty.slave.get(), {}, {}, {}, {}};
  line.callerWrite = UniqueFd(dup(pty.master.get()));
  line.callerRead = std::move(pty.master);
  line.doorReadOwned = std::move(pty.slave);
  return line;
}

Line SocketLine() {
  FdPair pair = testing::OpenSocketPair();
  Line line{"socket", pair.first.get(), pair.first.get(), {}, {}, {}, {}};
  line.callerWrite = UniqueFd(dup(pair.second.get()));
  line.callerRead = std::move(pair.second);
  line.doorReadOwned = std::move(pair.first);
  return line;
}

// Two one-way pipes, crossed: the caller writes into the one the door reads and reads from the one
// the door writes. Each direction can therefore be closed without the other.
Line PipeLine() {
  FdPair in = testing::OpenPipe();
  FdPair out = testing::OpenPipe();
  Line line{"pipe", in.first.get(), out.second.get(), {}, {}, {}, {}};
  line.callerWrite = std::move(in.second);
  line.callerRead = std::move(out.first);
  line.doorReadOwned = std::move(in.first);
  line.doorWriteOwned = std::move(out.second);
  return line;
}

// Functions rather than ready-made lines, because tests close or hang up what they are given; each
// pass of a loop needs a fresh connection.
const std::function<Line()> kLines[] = {PtyLine, SocketLine, PipeLine};

std::unique_ptr<SerialPort> Open(const Line& line, FlowControl flow = FlowControl::None) {
  OpenedPort opened =
      OpenHandedConnection(line.doorRead, line.doorWrite, "Standard input and output", flow);
  EXPECT_EQ(opened.failure, "");
  EXPECT_NE(opened.port, nullptr);
  return std::move(opened.port);
}

// Poll also reports a hang-up or an error without being asked, so true can mean that the other
// side has gone. A timeout and a failed poll both give false.
bool WaitReadable(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

// What the door reads, sleeping on its wait descriptor as the terminal does.
std::string ReadFromPort(SerialPort& port, std::size_t count) {
  std::string text;
  while (text.size() < count) {
    // Waiting data is taken before the carrier is looked at, so bytes that came ahead of a hang-up
    // still count. A lost carrier or two seconds of silence ends the loop with a short text, which
    // then fails the caller's comparison.
    if (port.DataWaiting()) {
      text.push_back(static_cast<char>(port.ReadChar()));
    } else if (port.CarrierLost() || !WaitReadable(port.WaitDescriptor(), 2s)) {
      break;
    }
  }
  return text;
}

bool Blocked(int signal) {
  sigset_t current;
  // With no new set given, the call changes nothing and only reads the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &current);
  return sigismember(&current, signal) == 1;
}

TEST(HandedConnectionTest, BytesPassUnchangedBothWays) {
  // The s suffix keeps the embedded zero byte, where a plain C string would end. A terminal left
  // in its usual mode would alter several of these bytes: \r would become \n, \x7f would erase and
  // \x03 would raise an interrupt.
  const std::string typed = "a\r\0b\r\n\x08\x7f\x1b[A\xff\xcd\x03\x1a"s;
  const std::string shown = "\x0c\x1b[1;33;40mHi\r\n\n\r\xff\xcd\x08 \x08\0"s;
  for (const auto& make : kLines) {
    Line line = make();
    auto port = Open(line);
    SCOPED_TRACE(line.kind);
    testing::WriteAll(line.callerWrite.get(), typed);
    EXPECT_EQ(ReadFromPort(*port, typed.size()), typed);
    port->WriteString(shown);
    port->Flush();
    EXPECT_EQ(testing::ReadAtLeast(line.callerRead.get(), shown.size(), 2s), shown);
    EXPECT_FALSE(port->CarrierLost());
  }
}

TEST(HandedConnectionTest, AnIdleLineLeavesTheWaitDescriptorQuiet) {
  for (const auto& make : kLines) {
    Line line = make();
    auto port = Open(line);
    SCOPED_TRACE(line.kind);
    // The descriptor must be quiet before the key and again after it is read; if it stayed
    // readable, a door sleeping on it would wake over and over.
    EXPECT_FALSE(testing::Readable(port->WaitDescriptor()));
    EXPECT_FALSE(port->DataWaiting());
    testing::WriteAll(line.callerWrite.get(), "k");
    EXPECT_TRUE(WaitReadable(port->WaitDescriptor(), 2s));
    EXPECT_TRUE(port->DataWaiting());
    EXPECT_EQ(port->ReadChar(), 'k');
    EXPECT_FALSE(port->DataWaiting());
    EXPECT_FALSE(testing::Readable(port->WaitDescriptor()));
  }
}

TEST(HandedConnectionTest, OutputIsGatheredUntilFlushOrUntilThereIsALotOfIt) {
  Line line = SocketLine();
  auto port = Open(line);
  port->WriteString("Hello, ");
  port->WriteChar('x');
  EXPECT_EQ(testing::ReadFor(line.callerRead.get(), 50ms), "");
  port->Flush();
  EXPECT_EQ(testing::ReadAtLeast(line.callerRead.get(), 8, 2s), "Hello, x");

  const std::size_t aLot = DescriptorPort::kFlushThreshold;
  port->WriteString(std::string(aLot + 1000, 'z'));
  // No flush is called here. Of the aLot + 1000 bytes only the first aLot are required, since the
  // remainder may still be held back.
  EXPECT_GE(testing::ReadAtLeast(line.callerRead.get(), aLot, 2s).size(), aLot);
}

TEST(HandedConnectionTest, NamesTheConnection) {
  Line pty = PtyLine();
  EXPECT_EQ(Open(pty)->Identification(), "Standard input and output (terminal)");
  // The temporary Line is created before the port and so destroyed after it, at the end of the
  // whole statement; the descriptors stay open while the name is read.
  EXPECT_EQ(Open(SocketLine())->Identification(), "Standard input and output (socket)");
  EXPECT_EQ(Open(PipeLine())->Identification(), "Standard input and output (pipe)");
}

TEST(HandedConnectionTest, ATerminalIsRawForTheCallAndPutBackAfter) {
  const struct {
    FlowControl flow;
    tcflag_t inputFlow;
    tcflag_t rtsCts;
  } cases[] = {
      {FlowControl::None, 0, 0},
      {FlowControl::XonXoff, IXON | IXOFF, 0},
      {FlowControl::RtsCts, 0, CRTSCTS},
  };
  for (const auto& c : cases) {
    Line line = PtyLine();
    termios before{};
    ASSERT_EQ(tcgetattr(line.doorRead, &before), 0);
    const int flagsBefore = fcntl(line.doorRead, F_GETFL);
    auto port = Open(line, c.flow);
    termios during{};
    // Terminal settings belong to the device and not to one descriptor, so the test's own
    // descriptor shows what the port has set.
    ASSERT_EQ(tcgetattr(line.doorRead, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // Checked for exact equality, because a new Linux pseudo-terminal starts with IXON on: without
    // XonXoff it has to be cleared, or a Ctrl-S from the caller would stop the output.
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), c.inputFlow);
    EXPECT_EQ(during.c_cflag & CRTSCTS, c.rtsCts);
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), before.c_cflag & (CSIZE | PARENB));
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));

    port->Close();
    termios after{};
    ASSERT_EQ(tcgetattr(line.doorRead, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    // The status flags, O_NONBLOCK among them, are shared by all duplicates of a descriptor, so a
    // change left behind would reach whoever else holds the terminal.
    EXPECT_EQ(fcntl(line.doorRead, F_GETFL), flagsBefore);
  }
}

TEST(HandedConnectionTest, TheCallerHangingUpRaisesTheFlagWhileWaiting) {
  for (const auto& make : kLines) {
    Line line = make();
    auto port = Open(line);
    SCOPED_TRACE(line.kind);
    // Both have to go: on a pseudo-terminal or socket they are duplicates of one end, and the door
    // sees a hang-up only when the last is closed.
    line.callerWrite.Reset();
    line.callerRead.Reset();
    // The door asleep on its wait descriptor is woken by the hang-up.
    EXPECT_TRUE(WaitReadable(port->WaitDescriptor(), 2s));
    EXPECT_FALSE(port->DataWaiting());
    EXPECT_TRUE(port->CarrierLost());
    EXPECT_FALSE(port->WriteChar('x'));
  }
}

TEST(HandedConnectionTest, TheCallerGoneRaisesTheFlagWhenWriting) {
  for (const auto& make : kLines) {
    Line line = make();
    auto port = Open(line);
    SCOPED_TRACE(line.kind);
    line.callerRead.Reset();
    line.callerWrite.Reset();
    // Writing to a caller who has gone is an error, never the end of the
    // process (SIGPIPE).
    port->WriteString("Are you there?");
    // Nothing waits on the descriptor first, so the loss has to be found by the writing itself. A
    // short text may sit in the buffer until this flush.
    port->Flush();
    EXPECT_TRUE(port->CarrierLost());
  }
}

TEST(HandedConnectionTest, APipeCallerThatStopsReadingIsGoneToo) {
  Line line = PipeLine();
  auto port = Open(line);
  line.callerRead.Reset();  // the door's output has no reader; input stays open
  EXPECT_TRUE(WaitReadable(port->WaitDescriptor(), 2s));
  port->WriteString("x");
  EXPECT_TRUE(port->CarrierLost());
}

TEST(HandedConnectionTest, HangUpAndTerminateSignalsAreACarrierLoss) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    {
      Line line = SocketLine();
      auto port = Open(line);
      EXPECT_TRUE(Blocked(signal));
      // The signal is blocked by now, so it stays pending for the port to find; unblocked, its
      // default action would end the test process.
      ASSERT_EQ(kill(getpid(), signal), 0);
      EXPECT_TRUE(WaitReadable(port->WaitDescriptor(), 2s));
      EXPECT_FALSE(port->DataWaiting());
      EXPECT_TRUE(port->CarrierLost());
    }
    {
      Line line = SocketLine();
      auto port = Open(line);
      ASSERT_EQ(kill(getpid(), signal), 0);
      port->WriteString("text");
      // Writing alone notices the signal, without a wait or a flush. The caller is still
      // connected, yet the gathered text must not reach it.
      EXPECT_TRUE(port->CarrierLost());
      port->Flush();
      EXPECT_EQ(testing::ReadFor(line.callerRead.get(), 50ms), "");
    }
    // Once the port is gone the signals are as they were.
    EXPECT_FALSE(Blocked(signal));
  }
  // The port may not rely on ignoring SIGPIPE for the whole process: its disposition is still the
  // default afterwards.
  struct sigaction pipe {};
  sigaction(SIGPIPE, nullptr, &pipe);
  EXPECT_EQ(pipe.sa_handler, SIG_DFL);
}

// A caller whose side takes nothing more: the door's writes wait in the
// kernel, and the wait ends when the BBS ends the call or the caller goes.
TEST(HandedConnectionTest, AStalledWriteEndsOnASignalOrAHangUp) {
  for (bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "signal" : "hang-up");
    Line line = SocketLine();
    auto port = Open(line);
    const std::string block(65536, 'f');
    // Fills the socket until the kernel takes no more. This ends only because the descriptor is
    // non-blocking once the port is open; before Open() the write would block here for good.
    while (write(line.doorWrite, block.data(), block.size()) > 0) {
    }
    port->WriteString("more");
    if (bySignal) {
      ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    } else {
      line.callerRead.Reset();
      line.callerWrite.Reset();
    }
    // The signal or hang-up is already there when the flush meets the full socket, so a flush that
    // waited only for room would never return.
    port->Flush();
    EXPECT_TRUE(port->CarrierLost());
  }
}

TEST(HandedConnectionTest, PurgeDiscardsWhatWasTypedAhead) {
  Line line = PtyLine();
  auto port = Open(line);
  testing::WriteAll(line.callerWrite.get(), "typed ahead");
  // The bytes must have arrived before the purge, or they could turn up after it and be read ahead
  // of the "y".
  ASSERT_TRUE(WaitReadable(port->WaitDescriptor(), 2s));
  ASSERT_TRUE(port->DataWaiting());
  port->PurgeInput();
  EXPECT_FALSE(port->DataWaiting());
  testing::WriteAll(line.callerWrite.get(), "y");
  EXPECT_EQ(ReadFromPort(*port, 1), "y");
}

TEST(HandedConnectionTest, AClosedPortTakesNothingAndSendsNothing) {
  Line line = SocketLine();
  auto port = Open(line);
  port->WriteString("before");
  port->Close();
  // Close() itself sends what was gathered, as no flush came before it.
  EXPECT_EQ(testing::ReadAtLeast(line.callerRead.get(), 6, 2s), "before");
  testing::WriteAll(line.callerWrite.get(), "k");
  EXPECT_FALSE(port->DataWaiting());
  // A closed port swallows output and reports success, unlike a lost carrier, where WriteChar()
  // gives false.
  EXPECT_TRUE(port->WriteChar('x'));
  port->WriteString("after");
  port->Flush();
  EXPECT_EQ(port->WaitDescriptor(), -1);
  EXPECT_EQ(testing::ReadFor(line.callerRead.get(), 50ms), "");
  EXPECT_FALSE(port->CarrierLost());
  // Closing a second time has to be harmless.
  port->Close();
}

TEST(HandedConnectionTest, DescriptorsThatAreNotOpenGiveNoPort) {
  EXPECT_EQ(OpenHandedConnection(-1, 1, "Handle -1", FlowControl::None).port, nullptr);
  Line line = PipeLine();
  // Duplicating and closing yields a number that is certain to be unused, as nothing is opened in
  // between. The read side is valid here, so the write side must be checked by itself.
  const int closed = dup(line.doorRead);
  close(closed);
  EXPECT_EQ(OpenHandedConnection(line.doorRead, closed, "x", FlowControl::None).port, nullptr);
}

}  // namespace
}  // namespace meridane
