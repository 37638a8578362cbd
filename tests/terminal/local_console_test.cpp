/*
 * Runs LocalConsole on pseudo-terminals and pipes and checks what it sends, what keys it reads and
 * how it leaves the terminal. Terminal output is read from the master side by Drain after Present
 * and replayed in an Emulator, so glyphs and colours are compared cell by cell; stream output is
 * compared byte by byte. Keys go the other way, written to the master or the input pipe and read
 * through LocalKeyboard. Several tests save the terminal settings before opening the console and
 * compare them after Restore, a refusal or a fatal signal.
 */
#include "terminal/local_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "hostdata/environment.h"
#include "support/caller_line.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

using std::chrono::milliseconds;

// Everything the terminal has been sent so far (drawing is done by the time
// Present() returns).
std::string Drain(int fd) {
  std::string bytes;
  // Asking before each read keeps the loop from blocking once everything sent has been taken.
  while (Readable(fd)) {
    char block[4096];
    const ssize_t n = read(fd, block, sizeof block);
    // End of file and a read error both end the loop, and what was gathered so far is still
    // returned.
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Waits (with a limit, so a fault fails rather than hangs) until typed keys
// have reached the terminal's side.
bool WaitReadable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // poll gives 0 when the 2000 ms run out and -1 on an error, so only a positive count means keys
  // have arrived.
  return poll(&ready, 1, 2000) > 0;
}

// A pseudo-terminal the size of the PC screen.
PtyPair ScreenPty() {
  PtyPair pty = OpenPty();
  // The size has to equal the Emulator's 25 by 80, or text placed for one would land elsewhere in
  // the other.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(pty.master.get(), TIOCSWINSZ, &size);
  return pty;
}

// The drawn screen as a terminal emulator shows it.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(25, 80)) {
    // The glyphs are sent as UTF-8, so without this mode a single ═ would be read as three
    // separate characters.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm wants its screen reset before the first input; the 1 asks for a hard reset.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // A copy would free the same vt_ a second time.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The screen is kept between calls, so a later update is applied over what was drawn before, as
  // on a real terminal.
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Rows and columns from 1, as on the PC screen.
  VTermScreenCell Cell(int row, int column) const {
    // libvterm counts rows and columns from 0, hence the 1 taken off each.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Glyph(int row, int column) const {
    const VTermScreenCell cell = Cell(row, column);
    // A cell nothing was written to holds 0; it is given as a space so that Text can be compared
    // with ordinary strings. Only the first code point of a cell is looked at.
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  // The palette index of a cell's foreground or background (-1: not indexed).
  int Foreground(int row, int column) const { return Index(Cell(row, column).fg); }
  int Background(int row, int column) const { return Index(Cell(row, column).bg); }
  // Both ends are included: columns 1 to 7 give seven characters.
  std::u32string Text(int row, int first, int last) const {
    std::u32string text;
    for (int column = first; column <= last; ++column) text.push_back(Glyph(row, column));
    return text;
  }
  // Unlike Cell, this keeps libvterm's counting from 0.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  static int Index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
  }

  VTerm* vt_;
  // Part of vt_ and freed with it.
  VTermScreen* screen_;
};

// ANSI palette indexes of the PC colours the door uses.
constexpr int kAnsiBlack = 0;
// The PC and ANSI number their colours differently, as the bits for red and blue trade places. PC
// 12 is 8 + 4, bright and red, and becomes ANSI 8 + 1 = 9; PC 14 is 8 + 4 + 2 and becomes 8 + 1 +
// 2 = 11; green keeps its bit, so 10 stays 10.
constexpr int kAnsiGrey = 7;
constexpr int kAnsiLightRed = 9;
constexpr int kAnsiLightGreen = 10;
constexpr int kAnsiYellow = 11;

TEST(TerminalConsoleTest, DrawsColoursStatusRowsAndGlyphsWhereTheModelHasThem) {
  PtyPair pty = ScreenPty();
  termios before{};
  tcgetattr(pty.slave.get(), &before);
  std::string error;
  std::unique_ptr<LocalConsole> console =
      LocalConsole::OnTerminal(pty.slave.get(), pty.slave.get(), "xterm-256color", false, error);
  ASSERT_TRUE(console) << error;
  EXPECT_EQ(console->Kind(), ConsoleKind::Terminal);
  EXPECT_EQ(console->OutputDescriptor(), pty.slave.get());

  ConsoleModel& model = console->Model();
  model.SetColour(0, 7);
  model.MoveCursor(24, 1);
  // Paints the grey bar over columns 1 to 78, which is why column 79 is expected to be black.
  model.Write(std::string(78, ' '));
  model.MoveCursor(24, 5);
  model.Write("the Coinvale Door");
  model.MoveCursor(25, 5);
  model.Write(std::string("JOHN SMITH") + "\xcd");
  model.SetColour(7, 0);
  // Rows 1 to 23 are the window for the door's text; the status rows below stay out of it.
  model.SetWindow(1, 23);
  model.MoveCursor(1, 1);

  console->SetColour(12, 0);
  console->Write("Red \xcd\xcd\xcd");
  console->NewLine();
  console->SetColour(10, 0);
  // Control bytes in a text are shown as the PC's glyphs and not acted on: 0x01 is ☺ and 0x1b is
  // ←, so the "[31m" after it stays visible and the colour stays green.
  console->Write("Green \x01\x1b[31m");
  console->NewLine();
  console->SetColour(14, 0);
  console->Write("ab");
  console->Present();

  Emulator screen;
  screen.Feed(Drain(pty.master.get()));
  EXPECT_EQ(screen.Text(1, 1, 7), U"Red ═══");
  EXPECT_EQ(screen.Foreground(1, 1), kAnsiLightRed);
  EXPECT_EQ(screen.Foreground(1, 6), kAnsiLightRed);
  EXPECT_EQ(screen.Background(1, 1), kAnsiBlack);
  EXPECT_EQ(screen.Text(2, 1, 12), U"Green ☺←[31m");
  EXPECT_EQ(screen.Foreground(2, 8), kAnsiLightGreen);
  EXPECT_EQ(screen.Foreground(3, 1), kAnsiYellow);
  EXPECT_EQ(screen.Foreground(4, 1), kAnsiGrey);  // a blank of the window
  EXPECT_EQ(screen.Background(4, 1), kAnsiBlack);

  EXPECT_EQ(screen.Text(24, 5, 21), U"the Coinvale Door");
  EXPECT_EQ(screen.Text(25, 5, 15), U"JOHN SMITH═");
  for (int column : {1, 5, 78}) {
    EXPECT_EQ(screen.Background(24, column), kAnsiGrey) << column;
    EXPECT_EQ(screen.Foreground(24, column), kAnsiBlack) << column;
  }
  EXPECT_EQ(screen.Background(24, 79), kAnsiBlack);  // the rows end at column 78
  // Counted from 0, this is row 3, column 3, just after "ab".
  EXPECT_EQ(screen.Cursor().row, 2);
  EXPECT_EQ(screen.Cursor().col, 2);

  // Later changes are drawn as changes.
  console->Write("c");
  console->Present();
  const std::string update = Drain(pty.master.get());
  // The texts on the screen alone come to 62 bytes of UTF-8, before positions and colours, so this
  // limit leaves no room for a full redraw.
  EXPECT_LT(update.size(), 64u) << update;
  screen.Feed(update);
  EXPECT_EQ(screen.Text(3, 1, 3), U"abc");
  console->Present();
  EXPECT_EQ(Drain(pty.master.get()), "");  // nothing changed, nothing sent

  console->Restore();
  termios after{};
  tcgetattr(pty.slave.get(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Writing is still allowed once the terminal has been handed back; the console then reports no
  // output descriptor.
  console->Write("after the end");
  console->Present();
  Drain(pty.master.get());
  EXPECT_EQ(console->OutputDescriptor(), -1);
}

TEST(TerminalConsoleTest, TheKeyboardGivesPcKeys) {
  PtyPair pty = ScreenPty();
  std::string error;
  auto console =
      LocalConsole::OnTerminal(pty.slave.get(), pty.slave.get(), "xterm-256color", false, error);
  ASSERT_TRUE(console) << error;
  console->Present();
  Drain(pty.master.get());
  LocalKeyboard& keyboard = console->Keyboard();
  EXPECT_EQ(keyboard.WaitDescriptor(), pty.slave.get());
  // With nothing typed, ReadKey returns an empty string at once and does not wait.
  EXPECT_EQ(keyboard.ReadKey(), "");

  // A key without a character is a NUL followed by its scan code, so those strings need the
  // explicit length 2: read as a C string, "\0H" would be empty.
  const struct {
    std::string typed;
    std::string key;
  } cases[] = {
      {"a", "a"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\x1bOA", std::string("\0H", 2)},       // cursor up
      {"\x1bOP", std::string("\0;", 2)},       // F1
      {"\x1b[24~", std::string("\0\x86", 2)},  // F12
      {"\x1b[3~", std::string("\0S", 2)},      // Delete
      {"\xc3\xa9", "\x82"},                    // é in the PC set
      {"\xe2\x82\xac"
       "b",
       "b"},  // a glyph the PC lacks is dropped
  };
  for (const auto& c : cases) {
    WriteAll(pty.master.get(), c.typed);
    // What is written to the master may take a moment to reach the slave, and ReadKey would give
    // "" if asked too early.
    ASSERT_TRUE(WaitReadable(pty.slave.get())) << c.typed;
    EXPECT_EQ(keyboard.ReadKey(), c.key) << c.typed;
    // Shows that the whole sequence was used up and none of its bytes is left over as a key.
    EXPECT_EQ(keyboard.ReadKey(), "") << c.typed;
  }

  // The sysop's terminal going away stops the keyboard; a wait on it would
  // only wake at once.
  pty.master.Reset();
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.WaitDescriptor(), -1);
}

TEST(TerminalConsoleTest, WhatIsNotATerminalOrNotKnownIsRefused) {
  FdPair pipe = OpenPipe();
  std::string error;
  EXPECT_FALSE(
      LocalConsole::OnTerminal(pipe.first.get(), pipe.second.get(), "xterm", false, error));
  EXPECT_NE(error, "");

  PtyPair pty = ScreenPty();
  termios before{};
  tcgetattr(pty.slave.get(), &before);
  for (const char* type : {"no-such-terminal", "dumb"}) {  // dumb cannot place the cursor
    // Emptied so that the message of the round before cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(LocalConsole::OnTerminal(pty.slave.get(), pty.slave.get(), type, false, error));
    EXPECT_NE(error.find(type), std::string::npos) << error;
  }
  termios after{};
  tcgetattr(pty.slave.get(), &after);
  // A refused terminal must be left with the settings it had.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(TerminalConsoleTest, RestoreFromASignalPutsTheSettingsBack) {
  PtyPair pty = ScreenPty();
  termios before{};
  tcgetattr(pty.slave.get(), &before);
  std::string error;
  auto console =
      LocalConsole::OnTerminal(pty.slave.get(), pty.slave.get(), "xterm-256color", false, error);
  ASSERT_TRUE(console) << error;
  console->Present();
  Drain(pty.master.get());
  termios during{};
  tcgetattr(pty.slave.get(), &during);
  // Without this check the comparison after the restore would also pass if the settings had never
  // been changed.
  EXPECT_NE(during.c_lflag, before.c_lflag);

  // Called as a plain function here; the test with real signals follows below.
  console->RestoreFromSignal();
  termios after{};
  tcgetattr(pty.slave.get(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  const std::string sent = Drain(pty.master.get());
  EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos);  // back to the normal screen
}

TEST(ConsoleRescueTest, ASignalThatEndsTheDoorPutsTheTerminalBackFirst) {
  for (int signal : {SIGTERM, SIGHUP, SIGABRT, SIGSEGV}) {
    PtyPair pty = ScreenPty();
    termios before{};
    tcgetattr(pty.slave.get(), &before);
    // The block runs in a child process, which must die of the very signal it raised: the rescue
    // has to put the terminal back and still let the signal take effect. Exit code 1 (no console)
    // and 2 (the signal was survived) both fail the test.
    EXPECT_EXIT(
        {
          std::string error;
          auto console = LocalConsole::OnTerminal(pty.slave.get(), pty.slave.get(),
                                                  "xterm-256color", false, error);
          if (!console) _exit(1);
          console->Present();
          ConsoleRescue rescue(*console);
          raise(signal);
          _exit(2);
        },
        ::testing::KilledBySignal(signal), "")
        << signal;
    // The settings belong to the pseudo-terminal and not to the process, and the slave is still
    // open here, so the parent sees what the child left behind.
    termios after{};
    tcgetattr(pty.slave.get(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << signal;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << signal;
  }
}

TEST(OpenLocalConsoleTest, ARemoteCallShowsTheConsoleOnTheNamedDevice) {
  PtyPair pty = ScreenPty();
  MapEnvironment environment({{"MERIDANE_CONSOLE", pty.slavePath}, {"TERM", "xterm-256color"}});
  LocalConsoleChoice choice = OpenLocalConsole(false, environment);
  ASSERT_TRUE(choice.console);
  EXPECT_EQ(choice.warning, "");
  EXPECT_EQ(choice.console->Kind(), ConsoleKind::Terminal);
  choice.console->Write("on the sysop's window");
  choice.console->Present();
  Emulator screen;
  screen.Feed(Drain(pty.master.get()));
  EXPECT_EQ(screen.Text(1, 1, 6), U"on the");
}

TEST(OpenLocalConsoleTest, ARemoteCallWithoutAUsableDeviceIsHeadless) {
  ScopedTempDir dir;
  // This file exists but is no terminal, which is a different failure from the path that does not
  // exist.
  const std::string file = dir.Write("plain.txt", "").string();
  const struct {
    const char* name;
    std::map<std::string, std::string, std::less<>> variables;
    // Only a device that was named and cannot be used is worth a warning; an unset variable is
    // silent.
    bool warns;
  } cases[] = {
      {"not set", {}, false},
      {"missing", {{"MERIDANE_CONSOLE", dir.str() + "/none"}}, true},
      {"not a terminal", {{"MERIDANE_CONSOLE", file}}, true},
  };
  for (const auto& c : cases) {
    MapEnvironment environment(c.variables);
    LocalConsoleChoice choice = OpenLocalConsole(false, environment);
    ASSERT_TRUE(choice.console) << c.name;
    EXPECT_EQ(choice.console->Kind(), ConsoleKind::Headless) << c.name;
    EXPECT_EQ(!choice.warning.empty(), c.warns) << c.name << ": " << choice.warning;
    EXPECT_EQ(choice.console->Keyboard().ReadKey(), "");
    EXPECT_EQ(choice.console->Keyboard().WaitDescriptor(), -1);
  }
}

TEST(StreamConsoleTest, TextGoesOutAsUtf8WithColoursAndLineEnds) {
  FdPair output = OpenPipe();
  FdPair input = OpenPipe();
  auto console = LocalConsole::OnStreams(input.first.get(), output.second.get());
  EXPECT_EQ(console->Kind(), ConsoleKind::Stream);
  console->Write("plain ");
  console->SetColour(12, 0);
  // 0xcd is the PC's double line, sent as the three UTF-8 bytes of ═.
  console->Write("red\xcd");
  console->NewLine();
  console->SetColour(10, 0);
  console->Write("ab\r\nc");
  console->EraseBack();
  console->Model().MoveCursor(24, 1);
  console->Model().Write("status rows are not part of the text");
  console->Present();
  // Colour 12 is 8 + 4, so it goes out as bold (1) and red (31) on black (40). Both NewLine and
  // the CR LF inside a text become a single LF, and EraseBack is a backspace, a space and a
  // backspace. What is written straight to the model does not appear.
  EXPECT_EQ(Drain(output.first.get()),
            "plain \x1b[0;1;31;40mred\xe2\x95\x90\n\x1b[0;1;32;40m"
            "ab\nc\b \b");
  console->Restore();
  EXPECT_EQ(Drain(output.first.get()), "\x1b[0m");
  // The model keeps the PC byte 0xcd; the change to UTF-8 is made only on the way out.
  EXPECT_EQ(console->Model().RowText(1).substr(0, 10), "plain red\xcd");
}

TEST(StreamConsoleTest, KeysAreBytesUntilTheInputEnds) {
  FdPair output = OpenPipe();
  FdPair input = OpenPipe();
  auto console = LocalConsole::OnStreams(input.first.get(), output.second.get());
  LocalKeyboard& keyboard = console->Keyboard();
  EXPECT_EQ(keyboard.ReadKey(), "");
  // The length 5 keeps the final NUL. On a stream the Esc, O and A are three keys, where a
  // terminal would give one cursor up.
  WriteAll(input.second.get(), std::string("a\x1bOA\0", 5));
  for (const std::string& key : {std::string("a"), std::string("\x1b"), std::string("O"),
                                 std::string("A"), std::string(1, '\0')}) {
    EXPECT_EQ(keyboard.ReadKey(), key);
  }
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.WaitDescriptor(), input.first.get());
  // With the writing end closed a read meets the end of the input, and the keyboard then offers no
  // descriptor, as a wait on it would wake at once.
  input.second.Reset();
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.WaitDescriptor(), -1);
}

TEST(StreamConsoleTest, AReaderThatHasGoneDoesNotEndTheDoor) {
  FdPair output = OpenPipe();
  FdPair input = OpenPipe();
  auto console = LocalConsole::OnStreams(input.first.get(), output.second.get());
  // With its only reader closed, each write to the pipe fails with EPIPE and raises SIGPIPE unless
  // that is prevented.
  output.first.Reset();
  console->Write("nobody reads this");
  console->Present();  // SIGPIPE would end the test program here
  console->SysopLine("nor this");
  console->Restore();
  // The model goes on without the reader: 17 characters of the first text and 8 of the second make
  // the 25.
  EXPECT_EQ(console->Model().RowText(1).substr(0, 25), "nobody reads thisnor this");
}

TEST(SysopLineTest, GoesToTheLocalScreenAndToTheCopyAsOneLine) {
  FdPair copy = OpenPipe();
  LocalConsole console;
  console.SysopLine("Environment variable WCPORTID is missing - SEE DOC");
  // Set only after the first line, so that line is on the local screen but not in the copy.
  console.SetSysopCopy(copy.second.get());
  console.SysopLine("");
  console.SysopLine("Title \xcd\xcd");
  EXPECT_EQ(Drain(copy.first.get()), "\nTitle \xe2\x95\x90\xe2\x95\x90\n");
  EXPECT_EQ(console.Model().ToString().substr(0, 60),
            "Environment variable WCPORTID is missing - SEE DOC\n\nTitle \xcd\xcd");
}

}  // namespace
}  // namespace meridane::testing
