// Whole calls of build/meridane with a remote caller, run as a BBS runs the
// door: in a node directory, on each kind of connection a Linux BBS hands
// over (a pseudo-terminal, a socket pair, a pipe pair, a handle, a TCP socket
// reached by the real telnet client with the door started inetd-style) and on
// a serial device the door opens itself. The caller's end is in the test and
// its screen is drawn by a terminal emulator.
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/caller_line.h"
#include "support/caller_screen.h"
#include "support/child_program.h"
#include "support/client_keys.h"
#include "support/drop_file_builder.h"
#include "support/host_files.h"
#include "support/temp_dir.h"
#include "terminal/terminal.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;
using testing::UniqueFd;

constexpr auto kPatience = 10s;  // how long a test waits for what must come

// A node for a caller JOHN SMITH in profile NEWUSER: card orders (one item,
// one extra) and upgrade codes offered.
class Node {
 public:
  explicit Node(bool fossil, std::string_view subscriptionScreen = "", bool plain = false) {
    const std::filesystem::path example =
        std::filesystem::path(MERIDANE_SOURCE_DIR) / "examples/node";
    std::filesystem::copy(example / "TEXT", dir_.path() / "TEXT",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(example / "MERIDANE.LST", dir_.path() / "MERIDANE.LST");
    if (!subscriptionScreen.empty()) dir_.Write("TEXT/SUBINFO.TXT", subscriptionScreen);
    std::string config =
        "MODE=BOTH\r\n"
        "TEXTPATH=TEXT\r\n"
        "LISTPATH=.\\\r\n"
        "RENEWSEC=MEMBER\r\n"
        "NEWSUBSEC=MEMBER\r\n"
        "UPGRADEACCESS=NEWUSER\r\n"
        "UPGRADESEC=GOLD\r\n"
        "ITEM=30.00,One year subscription,365\r\n"
        "EXTRA=10.00,Netmail credit,0\r\n"
        "CARDLIST=1234\r\n"
        "REPORT=MERIDANE.RPT\r\n"
        "LOGFILE=MERIDANE.LOG\r\n";
    if (fossil) config += "FOSSIL=Y\r\n";
    dir_.Write("MERIDANE.CFG", config);
    // Lines 1-25 of the drop file: port, speeds, data bits, name, security,
    // minutes left, colour, page length 0 (no more prompts), expiration date.
    testing::DropFileLines lines = testing::RemoteCallerLines();
    lines[21] = "0";
    if (plain) lines[20] = "NG";
    dir_.Write("DOOR.SYS", testing::DropFileText(lines, 25));
    dir_.Write("MAKEWILD.DAT", testing::MakewildImage({}));
    dir_.Write("USERREC.BIN", testing::UserRecordImage({}));
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string Report() const { return dir_.Read("MERIDANE.RPT"); }

 private:
  testing::ScopedTempDir dir_;
};

std::string WelcomeAndMenu(const std::string& identification) {
  return "\x0c"
         "\x1b[1;37;40m Welcome, John, to the Coinvale Door\r\n\r\n"
         "\x1b[1;36;40m Version 4.26\r\n\r\n"
         "\x1b[1;36;40m " +
         identification +
         "\r\n\r\n\r\n\r\n"
         "\x1b[1;33;40m Which menu would you like to see? \r\n\r\n"
         "\x1b[1;36;40m    [S] - Menu of NEW SUBSCRIPTION options\r\n\r\n"
         "\x1b[1;36;40m    [T] - Menu of other possible transactions\r\n\r\n"
         "\x1b[1;36;40m    [U] - Enter the upgrade code you received by mail\r\n\r\n"
         "\x1b[1;36;40m    [X] Return to the BBS Main Menu\r\n\r\n\r\n"
         "\x1b[1;33;40m                       Your choice: ";
}

const char kGoodbye[] = "\r\n\x1b[1;32;40m  Returning to main menu.\r\n\r\n";
const char kCarrierLost[] = " Carrier lost ... returning to main menu.";

// One call: the door on its connection, the caller's end of it, and what the
// door writes to standard error (the sysop's copy).
class Call {
 public:
  enum class Kind { Pty, SocketPair, Pipes, Handle, SerialDevice, Telnet };

  struct Options {
    std::string subscriptionScreen;  // SUBINFO.TXT, when not the example's
    bool plain = false;              // the caller's graphics mode is plain text
    bool withIrq = true;             // WCIRQID set
    bool withConsole = false;        // the sysop watches on MERIDANE_CONSOLE
    // MERIDANE_CHARSET, in a UTF-8 locale; nothing: neither is set.
    std::optional<std::string> charset;
  };

  explicit Call(Kind kind) : Call(kind, Options{}) {}
  Call(Kind kind, const Options& options)
      : node_(kind != Kind::SerialDevice, options.subscriptionScreen, options.plain) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "WCPORTID=1", "TERM=xterm"};
    if (options.withIrq) environment.push_back("WCIRQID=0");
    if (options.charset) {
      environment.push_back("MERIDANE_CHARSET=" + *options.charset);
      environment.push_back("LANG=C.UTF-8");
      environment.push_back("LC_ALL=C.UTF-8");
    }
    if (options.withConsole) {
      auto console = testing::OpenPty();
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      ioctl(console.master.get(), TIOCSWINSZ, &size);
      environment.push_back("MERIDANE_CONSOLE=" + console.slavePath);
      console_ = std::move(console.master);
      consoleDevice_ = std::move(console.slave);
    }
    testing::Launch start;
    start.directory = node_.path();
    start.environment = environment;
    start.input = start.output = start.error = testing::Standard::Given;
    testing::FdPair errors = testing::OpenPipe();
    start.givenError = errors.second.get();
    errors_ = std::move(errors.first);
    std::vector<UniqueFd> doorSide;  // closed once the door holds them
    switch (kind) {
      case Kind::Pty:
      case Kind::SerialDevice: {
        auto pty = testing::OpenPty();
        if (kind == Kind::Pty) {
          start.givenInput = start.givenOutput = pty.slave.get();
          identification_ = "Standard input and output (terminal)";
        } else {
          start.environment.push_back("MERIDANE_COM1=" + pty.slavePath);
          identification_ = "Serial line at 38400";
          // Nothing of the call may reach the door's standard output.
          testing::FdPair stray = testing::OpenPipe();
          start.givenOutput = stray.second.get();
          stray_ = std::move(stray.first);
          doorSide.push_back(std::move(stray.second));
        }
        callerWrite_ = UniqueFd(dup(pty.master.get()));
        callerRead_ = std::move(pty.master);
        // The device stays there for the door to open; with no side open
        // the caller's end would read as hung up before the door came.
        if (kind == Kind::SerialDevice) {
          device_ = std::move(pty.slave);
        } else {
          doorSide.push_back(std::move(pty.slave));
        }
        break;
      }
      case Kind::SocketPair:
      case Kind::Handle: {
        testing::FdPair pair = testing::OpenSocketPair();
        if (kind == Kind::SocketPair) {
          start.givenInput = start.givenOutput = pair.first.get();
          identification_ = "Standard input and output (socket)";
        } else {
          start.handle = pair.first.get();
          start.environment.push_back("MERIDANE_HANDLE=3");
          identification_ = "Handle 3 (socket)";
        }
        callerWrite_ = UniqueFd(dup(pair.second.get()));
        callerRead_ = std::move(pair.second);
        doorSide.push_back(std::move(pair.first));
        break;
      }
      case Kind::Pipes: {
        testing::FdPair in = testing::OpenPipe();
        testing::FdPair out = testing::OpenPipe();
        start.givenInput = in.first.get();
        start.givenOutput = out.second.get();
        identification_ = "Standard input and output (pipe)";
        callerWrite_ = std::move(in.second);
        callerRead_ = std::move(out.first);
        doorSide.push_back(std::move(in.first));
        doorSide.push_back(std::move(out.second));
        break;
      }
      case Kind::Telnet: {
        // As inetd does: accept the caller's connection, then start the door
        // with the connection as its standard input and output.
        auto listener = testing::ListenTcp("127.0.0.1");
        telnet_ = std::make_unique<testing::TelnetClient>(listener.port);
        UniqueFd accepted = testing::AcceptTcp(listener, kPatience);
        if (accepted.get() < 0) throw std::runtime_error("the telnet client did not connect");
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        getpeername(accepted.get(), reinterpret_cast<sockaddr*>(&peer), &length);
        identification_ = "Connected by telnet from 127.0.0.1:" +
                          std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port));
        start.givenInput = start.givenOutput = accepted.get();
        callerRead_ = UniqueFd(dup(telnet_->screen()));
        callerWrite_ = UniqueFd(dup(telnet_->screen()));
        doorSide.push_back(std::move(accepted));
        break;
      }
    }
    door_ = std::make_unique<testing::ChildProgram>(start);
  }

  // Reads what the caller is sent until `marker` has come; false when it
  // does not come in time.
  bool ReadUntil(std::string_view marker) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (received_.find(marker, start_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      const std::string more = testing::ReadAtLeast(callerRead_.get(), 1, left);
      if (more.empty()) return false;
      received_ += more;
    }
    return true;
  }
  // What the door has sent since the last Mark(); the telnet client's own
  // lines before the door's first byte are left out.
  std::string Sent() const {
    const std::size_t from = telnet_ != nullptr && start_ == 0 ? received_.find('\x0c') : start_;
    return from == std::string::npos ? "" : received_.substr(from);
  }
  void Mark() { start_ = received_.size(); }
  // Plays the caller's terminal: draws what the door sends on `screen` until
  // `marker` has come since the last Mark(), sending back what the terminal
  // answers when `answers` is set. False when the marker does not come.
  bool ShowUntil(testing::CallerScreen& screen, std::string_view marker, bool answers = true) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      screen.Feed(std::string_view(received_).substr(drawn_));
      drawn_ = received_.size();
      const std::string replies = screen.Replies();
      if (answers && !replies.empty()) Type(replies);
      if (received_.find(marker, start_) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      const std::string more = testing::ReadAtLeast(callerRead_.get(), 1, left);
      if (more.empty()) return false;
      received_ += more;
    }
  }
  const std::string& Received() const { return received_; }
  int callerRead() const { return callerRead_.get(); }
  void Type(std::string_view keys) { testing::WriteAll(callerWrite_.get(), keys); }
  void HangUp() {
    callerRead_.Reset();
    callerWrite_.Reset();
    if (telnet_ != nullptr) telnet_->Quit();
  }

  testing::ChildProgram& door() { return *door_; }
  // The door's exit status once it has ended within `limit`.
  std::optional<int> ExitStatus(std::chrono::milliseconds limit) {
    const std::optional<testing::ChildEnd> end = door_->Wait(limit);
    if (!end) return std::nullopt;
    return end->Status();
  }
  const Node& node() const { return node_; }
  const std::string& identification() const { return identification_; }
  std::string SysopCopy() { return testing::ReadFor(errors_.get(), 100ms); }
  // Draws what the sysop's console shows until `text` is on it.
  bool ConsoleShows(testing::CallerScreen& screen, std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (screen.Text().find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      const std::string more = testing::ReadAtLeast(console_.get(), 1, left);
      if (more.empty()) return false;
      screen.Feed(more);
    }
    return true;
  }
  std::string StrayOutput() { return stray_.get() < 0 ? "" : testing::ReadFor(stray_.get(), 50ms); }

 private:
  Node node_;
  std::string identification_;
  std::unique_ptr<testing::TelnetClient> telnet_;
  UniqueFd callerRead_;
  UniqueFd callerWrite_;
  UniqueFd errors_;
  UniqueFd stray_;
  UniqueFd device_;
  UniqueFd console_;
  UniqueFd consoleDevice_;
  std::unique_ptr<testing::ChildProgram> door_;
  std::string received_;
  std::size_t start_ = 0;
  std::size_t drawn_ = 0;  // of received_, on the screen of ShowUntil()
};

const struct {
  const char* name;
  Call::Kind kind;
} kConnections[] = {
    {"pseudo-terminal", Call::Kind::Pty},      {"socket pair", Call::Kind::SocketPair},
    {"pipe pair", Call::Kind::Pipes},          {"handle", Call::Kind::Handle},
    {"COM1 device", Call::Kind::SerialDevice}, {"telnet", Call::Kind::Telnet},
};

TEST(RemoteCallTest, TheWelcomeAndMenuArriveAsSentAndTheCallersKeysReachTheDoor) {
  for (const auto& connection : kConnections) {
    SCOPED_TRACE(connection.name);
    Call call(connection.kind);
    ASSERT_TRUE(call.ReadUntil("Your choice: ")) << call.Sent() << call.SysopCopy();
    EXPECT_EQ(call.Sent(), WelcomeAndMenu(call.identification()));
    // The devices of the sysop's machine are never shown to the caller.
    EXPECT_EQ(call.Sent().find("/dev/"), std::string::npos);

    testing::CallerScreen screen;
    screen.Feed(call.Sent());
    EXPECT_EQ(screen.Row(1), " Welcome, John, to the Coinvale Door");
    EXPECT_EQ(screen.Colour(1, 2), 15);  // bold white
    EXPECT_EQ(screen.Row(5), " " + call.identification());
    EXPECT_EQ(screen.Colour(5, 2), 14);  // bold cyan
    EXPECT_EQ(screen.Row(20), "                       Your choice:");
    EXPECT_EQ(screen.Colour(20, 24), 11);  // bold yellow

    // A key that is not offered is ignored; a lower-case x is taken as X.
    call.Mark();
    call.Type("qx");
    ASSERT_TRUE(call.ReadUntil("Returning to main menu.\r\n\r\n"));
    EXPECT_EQ(call.Sent(), std::string("X\x0c") + kGoodbye);
    EXPECT_EQ(call.ExitStatus(kPatience), 0);
    EXPECT_EQ(call.StrayOutput(), "");
  }
}

TEST(RemoteCallTest, HangingUpAtTheMenuEndsTheDoorAtOnce) {
  for (const auto& connection : kConnections) {
    SCOPED_TRACE(connection.name);
    Call call(connection.kind);
    ASSERT_TRUE(call.ReadUntil("Your choice: ")) << call.Sent() << call.SysopCopy();
    call.HangUp();
    EXPECT_EQ(call.ExitStatus(1s), 0);
    EXPECT_NE(call.SysopCopy().find(kCarrierLost), std::string::npos);
    EXPECT_EQ(call.node().Report(), "");  // no transaction was under way
  }
}

// The order under way is reported as far as it got: no card checked yet.
void ExpectOneCutShortOrderReported(const Node& node) {
  const std::string report = node.Report();
  EXPECT_NE(report.find("   User name from record: JOHN SMITH\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Transaction result: INVALID CARD\r\n"), std::string::npos) << report;
  const std::string rule = std::string(65, '=') + "\r\n";
  const std::size_t first = report.find(rule);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(report.find(rule, first + 1), std::string::npos) << "one entry only";
}

TEST(RemoteCallTest, HangingUpInTheMiddleOfAScreenEndsTheDoorAtOnce) {
  // A screen far larger than any buffer on the way, without paging: the door
  // is still sending it when the caller goes.
  std::string screen;
  for (int line = 1; line <= 20000; ++line) {
    screen += "Line " + std::to_string(line) + " of the subscription information screen.\r\n";
  }
  Call::Options options;
  options.subscriptionScreen = screen;
  for (const auto& connection : kConnections) {
    SCOPED_TRACE(connection.name);
    Call call(connection.kind, options);
    ASSERT_TRUE(call.ReadUntil("Your choice: "));
    call.Type("s");
    ASSERT_TRUE(call.ReadUntil("Line 100 of the subscription"));
    call.HangUp();
    EXPECT_EQ(call.ExitStatus(1s), 0);
    ExpectOneCutShortOrderReported(call.node());
  }
}

TEST(RemoteCallTest, HangingUpInTheCardDialogueEndsTheDoorAtOnce) {
  for (const auto& connection : kConnections) {
    SCOPED_TRACE(connection.name);
    Call call(connection.kind);
    ASSERT_TRUE(call.ReadUntil("Your choice: "));
    call.Type("s");
    ASSERT_TRUE(call.ReadUntil("[ any key to continue ]"));
    call.Type(" ");
    ASSERT_TRUE(call.ReadUntil("Enter your choice or [0] to quit: "));
    call.Type("1\r");
    ASSERT_TRUE(call.ReadUntil("Is this correct? [Y/N]: "));
    call.Type("y");
    ASSERT_TRUE(call.ReadUntil("Enter credit card # : "));
    call.Type("4111 1111");
    ASSERT_TRUE(call.ReadUntil("4111 1111"));  // the echo: the keys arrived
    call.HangUp();
    EXPECT_EQ(call.ExitStatus(1s), 0);
    ExpectOneCutShortOrderReported(call.node());
  }
}

TEST(RemoteCallTest, TheBbsHangingUpOrStoppingTheNodeEndsTheDoorAtOnce) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    Call call(Call::Kind::SocketPair);
    ASSERT_TRUE(call.ReadUntil("Your choice: "));
    call.door().Kill(signal);
    EXPECT_EQ(call.ExitStatus(1s), 0);
    EXPECT_NE(call.SysopCopy().find(kCarrierLost), std::string::npos);
  }
}

TEST(RemoteCallTest, TheSysopIsWarnedOfAMissingVariableOnStandardError) {
  Call::Options options;
  options.withIrq = false;
  Call call(Call::Kind::SocketPair, options);
  ASSERT_TRUE(call.ReadUntil("Your choice: "));
  call.HangUp();
  EXPECT_EQ(call.ExitStatus(kPatience), 0);
  const std::string copy = call.SysopCopy();
  EXPECT_NE(copy.find("Environment variable WCIRQID is missing - SEE DOC"), std::string::npos)
      << copy;
  EXPECT_EQ(copy.find("WCPORTID is missing"), std::string::npos);
}

TEST(RemoteCallTest, TheSysopWatchesTheCallWithItsStatusRows) {
  Call::Options options;
  options.withConsole = true;
  Call call(Call::Kind::Pty, options);
  ASSERT_TRUE(call.ReadUntil("Your choice: "));
  testing::CallerScreen console;
  ASSERT_TRUE(call.ConsoleShows(console, "Your choice:")) << console.Text();
  // The screen may reach the console in more than one piece: the status rows
  // can follow the menu.
  ASSERT_TRUE(call.ConsoleShows(console, "Security: NEWUSER")) << console.Text();
  EXPECT_EQ(console.Row(1), " Welcome, John, to the Coinvale Door");
  const std::string row24 = console.Row(24);
  EXPECT_EQ(row24.substr(0, 21), "    the Coinvale Door");
  EXPECT_EQ(row24.substr(39, 25), "COM1 at 38400 entered at ") << row24;
  const std::string row25 = console.Row(25);
  EXPECT_EQ(row25.substr(0, 32), "    JOHN SMITH authorized until ") << row25;
  EXPECT_EQ(row25.substr(51), "Security: NEWUSER") << row25;
  call.HangUp();
  EXPECT_EQ(call.ExitStatus(kPatience), 0);
}

// A waiting door sleeps in the kernel: five seconds at the menu cost next to
// no processor time (start-up and the end of the call included).
TEST(RemoteCallTest, ADoorWaitingAtTheMenuUsesNoProcessorTime) {
  Call call(Call::Kind::Pty);
  ASSERT_TRUE(call.ReadUntil("Your choice: "));
  std::this_thread::sleep_for(5s);
  call.HangUp();
  ASSERT_EQ(call.ExitStatus(kPatience), 0);
  EXPECT_LE(call.door().CpuTime(), 50ms);
}

// The caller's character set, on a pseudo-terminal and on telnet (the real
// client), read back through a terminal emulator in a UTF-8 locale: the
// order menu's double lines, the cleared screen, and with AUTO the probe
// answered by a UTF-8 terminal, by a PC terminal and by nobody.
TEST(RemoteCallTest, EachCharsetSettingOnAPseudoTerminalAndOnTelnet) {
  using Emulation = testing::CallerScreen::Emulation;
  const std::string kDoubleLines = "\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90";
  const struct {
    const char* setting;
    Emulation terminal;
    bool answers;  // the terminal answers the cursor-position request
    bool utf8;     // the caller is sent UTF-8
  } cases[] = {
      {"", Emulation::Utf8, true, false},           {"CP437", Emulation::Utf8, true, false},
      {"UTF-8", Emulation::Utf8, true, true},       {"AUTO", Emulation::Utf8, true, true},
      {"AUTO", Emulation::SingleByte, true, false}, {"AUTO", Emulation::Utf8, false, false},
  };
  for (const Call::Kind kind : {Call::Kind::Pty, Call::Kind::Telnet}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind == Call::Kind::Pty ? "pty, " : "telnet, ") + c.setting +
                   (c.terminal == Emulation::Utf8 ? ", UTF-8 terminal" : ", PC terminal") +
                   (c.answers ? "" : ", no answer"));
      Call::Options options;
      options.charset = c.setting;
      Call call(kind, options);
      testing::CallerScreen screen(c.terminal);
      ASSERT_TRUE(call.ShowUntil(screen, "Your choice: ", c.answers)) << call.Received();
      call.Mark();
      call.Type("s");
      ASSERT_TRUE(call.ShowUntil(screen, "[ any key to continue ]", c.answers));
      call.Mark();
      call.Type(" ");
      ASSERT_TRUE(call.ShowUntil(screen, "[0] to quit: ", c.answers)) << call.Sent();

      const std::string shown = screen.Text();
      const std::string sent = call.Sent();
      if (c.utf8) {
        // The title's underline as double lines, on a screen cleared of the
        // welcome; no PC byte reaches the caller.
        EXPECT_NE(shown.find("Subscription Menu\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find(kDoubleLines), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Welcome"), std::string::npos) << shown;
        EXPECT_NE(sent.find("\f\x1b[H\x1b[2J"), std::string::npos);
        EXPECT_EQ(sent.find('\xcd'), std::string::npos);
      } else {
        // The bytes as they were: a terminal of today shows no double line.
        EXPECT_NE(sent.find("\xcd\xcd\xcd"), std::string::npos);
        EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
        if (c.terminal == Emulation::Utf8) {
          EXPECT_EQ(shown.find(kDoubleLines), std::string::npos);
        }
      }
      // The probe, sent only with AUTO, leaves nothing on the screen.
      const bool probed = std::string_view(c.setting) == "AUTO";
      EXPECT_EQ(call.Received().find("\xc3\xa9\x1b[6n") != std::string::npos, probed);
      EXPECT_EQ(shown.find("\xc3\xa9"), std::string::npos) << shown;

      // The caller hangs up; the door's ending is another test's concern.
      call.HangUp();
    }
  }
}

// A whole card order from a UTF-8 caller on a pseudo-terminal: the name and
// the city typed with letters the PC set has (é, Å, ö, ó) and lacks (Ł, ź).
// The caller is shown what is kept: a letter the PC lacks echoes as its plain
// form at once, a line with the PC's accented letters is followed by the form
// it is kept in; the report holds exactly that, nothing dropped. A letter
// without a plain form is no key, and ř is no R at the main menu.
TEST(RemoteCallTest, AUtf8CallersNameAndCityAreKeptInPlainLettersAndShownAsKept) {
  Call::Options options;
  options.charset = "UTF-8";
  Call call(Call::Kind::Pty, options);
  testing::CallerScreen screen(testing::CallerScreen::Emulation::Utf8);
  ASSERT_TRUE(call.ShowUntil(screen, "Your choice: ")) << call.Received();
  call.Mark();
  call.Type("\xc5\x99\xc5\xa1\xce\xbb");  // ř, š, λ: none is a menu's key
  EXPECT_EQ(testing::ReadFor(call.callerRead(), 2 * kEscapeWait + 300ms), "");
  const struct {
    const char* awaited;
    std::string typed;
  } steps[] = {
      {"", "s"},
      {"[ any key to continue ]", " "},
      {"[0] to quit: ", "1\r"},
      {"[Y/N]: ", "y"},
      {"Enter credit card # : ", "4111111111111111\r"},
      {"[MM/YY]: ", "12/30\r"},
      {"Cardholder name: ", "Jos\xc3\xa9 \xc3\x85ngstr\xc3\xb6m\r"},
      {"Address  line 1: ", "12 Main St\r"},
      {"Optional line 2: ", "\r"},
      {"City, State, ZIP: ",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba\xd0\x96 90-001\r"},
      {"[###-###-####]: ", "217-555-0100\r"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.awaited);
    ASSERT_TRUE(call.ShowUntil(screen, step.awaited)) << call.Sent();
    call.Type(step.typed);
  }
  ASSERT_TRUE(call.ShowUntil(screen, "[ any key to continue ]")) << call.Sent();
  const std::string sent = call.Sent();
  EXPECT_NE(sent.find("Cardholder name: JOS\xc3\xa9 \xc3\x85NGSTR\xc3\xb6M\r\n\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Kept as: JOSE ANGSTROM\r\n"), std::string::npos) << sent;
  // Ł and ź echoed as L and z, Ж not at all.
  EXPECT_NE(sent.find("City, State, ZIP: L\xc3\xb3"
                      "dz 90-001\r\n\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Kept as: LODZ 90-001\r\n"), std::string::npos) << sent;
  EXPECT_NE(screen.Text().find("Kept as: LODZ 90-001"), std::string::npos) << screen.Text();
  call.Type(" ");
  EXPECT_EQ(call.ExitStatus(kPatience), 0);

  const std::string report = call.node().Report();
  EXPECT_NE(report.find("JOSE ANGSTROM\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("LODZ 90-001\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("JOS NGSTRM"), std::string::npos) << report;
  EXPECT_EQ(report.find(" ODZ"), std::string::npos) << report;
}

// Every key recorded from the real clients (tests/support/client_keys.h),
// typed at the main menu, at the item choice and between the digits of a card
// number, on a pseudo-terminal and over telnet through the real client: each
// is one key, opens nothing, echoes nothing and leaves no letter or digit.
TEST(RemoteCallTest, EveryRecordedClientKeyIsOneKeyThroughAWholeCall) {
  std::string allKeys;
  std::string keysBetweenDigits = "4";
  for (const testing::ClientKey& key : testing::kClientKeys) {
    allKeys += key.bytes;
    keysBetweenDigits += std::string(key.bytes) + "4";
  }
  const std::string digits(std::size(testing::kClientKeys) + 1, '4');
  for (const Call::Kind kind : {Call::Kind::Pty, Call::Kind::Telnet}) {
    SCOPED_TRACE(kind == Call::Kind::Pty ? "pty" : "telnet");
    Call call(kind);
    ASSERT_TRUE(call.ReadUntil("Your choice: ")) << call.Sent();
    call.Mark();
    call.Type(allKeys);
    EXPECT_EQ(testing::ReadFor(call.callerRead(), 2 * kEscapeWait + 300ms), "");
    call.Type("s");
    ASSERT_TRUE(call.ReadUntil("[ any key to continue ]"));
    EXPECT_EQ(call.Sent().substr(0, 2), "S\f");
    call.Type(" ");
    ASSERT_TRUE(call.ReadUntil("[0] to quit: ")) << call.Sent();
    call.Mark();
    call.Type(allKeys);
    call.Type("1\r");
    ASSERT_TRUE(call.ReadUntil("[Y/N]: ")) << call.Sent();
    EXPECT_EQ(call.Sent().substr(0, 3), "1\r\n");
    call.Mark();
    call.Type("y");
    ASSERT_TRUE(call.ReadUntil("Enter credit card # : ")) << call.Sent();
    call.Mark();
    call.Type(keysBetweenDigits + "\r");
    ASSERT_TRUE(call.ReadUntil("Wrong card format!")) << call.Sent();
    EXPECT_EQ(call.Sent().substr(0, digits.size() + 2), digits + "\r\n") << call.Sent();
    call.HangUp();
  }
}

// The keys of today's terminals through a whole call, as xterm and PuTTY send
// them (tests/support/client_keys.h) through the caller's own terminal: on a
// pseudo-terminal, and over telnet through the real client.
TEST(RemoteCallTest, CursorAndFunctionKeysAreKeysAtEveryKindOfPrompt) {
  for (const Call::Kind kind : {Call::Kind::Pty, Call::Kind::Telnet}) {
    SCOPED_TRACE(kind == Call::Kind::Pty ? "pty" : "telnet");
    Call call(kind);
    ASSERT_TRUE(call.ReadUntil("Your choice: ")) << call.Sent();
    // F3 and F4 at the main menu, as xterm and PuTTY send them: neither
    // opens a menu (ESC O S would be S, the subscriptions), nothing echoes.
    call.Mark();
    call.Type("\x1bOR");
    call.Type("\x1bOS");
    call.Type("\x1b[13~\x1b[14~\x1b[A");
    EXPECT_EQ(testing::ReadFor(call.callerRead(), 2 * kEscapeWait + 300ms), "");
    call.Type("s");
    ASSERT_TRUE(call.ReadUntil("[ any key to continue ]"));
    EXPECT_EQ(call.Sent().substr(0, 2), "S\f");
    // Up ends the pause as any key does; then Up, 1 and Enter at the item
    // choice take item 1.
    call.Mark();
    call.Type("\x1b[A");
    ASSERT_TRUE(call.ReadUntil("[0] to quit: ")) << call.Sent();
    call.Mark();
    call.Type("\x1b[A");
    call.Type("1\r");
    ASSERT_TRUE(call.ReadUntil("[Y/N]: ")) << call.Sent();
    EXPECT_EQ(call.Sent().substr(0, 3), "1\r\n");
    EXPECT_NE(call.Sent().find("One year subscription"), std::string::npos) << call.Sent();
    call.Mark();
    call.Type("y");
    ASSERT_TRUE(call.ReadUntil("Enter credit card # : ")) << call.Sent();
    // Arrows, Home, End and Delete at the card prompt: ignored, the line
    // edited at its end only; Backspace still erases.
    call.Mark();
    call.Type("4111\x1b[D\x1b[D 1111\x1bOH 1111\x1b[3~\x1b[4~ 11119\x1b[C\x7f\r");
    ASSERT_TRUE(call.ReadUntil("[MM/YY]: ")) << call.Sent();
    const std::string echoed = "4111 1111 1111 11119\b \b\r\n\r\n\x1b[1;33;40mExpiration";
    EXPECT_EQ(call.Sent().substr(0, echoed.size()), echoed);
    call.HangUp();
  }
}

// The caller's terminal is handed back in its own colours: the reset follows
// the goodbye, before the door lets go of the line. In plain mode the door
// sends no attribute, so none needs resetting, unless a screen file of the
// sysop's sent its own.
TEST(RemoteCallTest, TheCallEndsWithTheCallersTerminalInItsOwnColours) {
  const struct {
    const char* name;
    bool plain;
    std::string subscriptionScreen;
    bool reset;
  } cases[] = {
      {"colour", false, "", true},
      {"plain", true, "Plain words.\r\n", false},
      {"plain, a screen with colours", true, "\x1b[1;35mMagenta.\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call::Options options;
    options.plain = c.plain;
    options.subscriptionScreen = c.subscriptionScreen;
    Call call(Call::Kind::Pty, options);
    ASSERT_TRUE(call.ReadUntil("Your choice: ")) << call.Sent();
    call.Type("s");
    ASSERT_TRUE(call.ReadUntil("[ any key to continue ]"));
    call.Type(" ");
    ASSERT_TRUE(call.ReadUntil("[0] to quit: ")) << call.Sent();
    call.Mark();
    call.Type("0\r");
    EXPECT_EQ(call.ExitStatus(kPatience), 0);
    call.ReadUntil("\x1b[0m");  // everything the door sent, up to its end
    const std::string goodbye =
        std::string("Returning to main menu.\r\n\r\n") + (c.reset ? "\x1b[0m" : "");
    const std::string sent = call.Sent();
    ASSERT_GE(sent.size(), goodbye.size()) << sent;
    EXPECT_EQ(sent.substr(sent.size() - goodbye.size()), goodbye) << sent;
    if (!c.reset) {
      EXPECT_EQ(call.Received().find('\x1b'), std::string::npos);
    }
    // What the caller's terminal shows next is in its own colours.
    testing::CallerScreen screen;
    screen.Feed(call.Received());
    screen.Feed("after");
    EXPECT_EQ(screen.Colour(screen.CursorRow(), 1), -1);
  }
}

}  // namespace
}  // namespace meridane
