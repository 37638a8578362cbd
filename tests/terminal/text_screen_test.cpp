/*
 * Plays text files through Terminal::ShowTextFile and compares the exact bytes the caller was
 * sent. Each test writes a file into a temporary node directory, scripts the caller's keys on a
 * TerminalCall, shows the file and then reads the port's output. Keys must be scripted before the
 * call, since ShowTextFile runs through its prompts and the closing pause before it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostdata/dos_files.h"
#include "hostdata/dos_text_lines.h"
#include "hostdata/environment.h"
#include "support/temp_dir.h"
#include "terminal/terminal.h"
#include "terminal_call.h"

namespace meridane::testing {
namespace {

const std::string kPrompt(kMorePrompt);
// The pause brings its own line end. The tests expect another one before it, so a blank line
// separates the file's last line from the pause.
const std::string kPause = "\r\n" + std::string(kAnyKeyLine);

// Member order matters: files is built from dir and environment, so both must be declared above
// it.
struct ScreenFiles {
  ScopedTempDir dir;
  MapEnvironment environment;
  DosFiles files{dir.str(), environment};
};

std::string NumberedLines(int first, int last) {
  std::string bytes;
  for (int i = first; i <= last; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  return bytes;
}

TEST(ShowTextFileTest, AnEmptyScreenSendsOnlyTheTwoLineEndsAndThePause) {
  ScreenFiles node;
  node.dir.Write("TEXT/EMPTY.TXT", "");
  TerminalCall call("x");
  // The lower-case name with a backslash must find TEXT/EMPTY.TXT, so the lookup follows DOS rules
  // on a case-sensitive disk too.
  EXPECT_EQ(call.terminal->ShowTextFile(node.files, "text\\empty.txt"), 0);
  EXPECT_EQ(call.port->Written(), "\r\n" + kPause);
}

TEST(ShowTextFileTest, SixtyLinesPromptAfterThe24thAndThe48th) {
  ScreenFiles node;
  node.dir.Write("LONG.TXT", NumberedLines(1, 60));
  TerminalCall call;
  for (const char* key : {"C", "S", "x"}) call.port->Answer(key);
  Terminal& t = *call.terminal;
  // A page length of 23 stops after 24 lines. The 60 lines split into 24, 24 and 12, and the last
  // 12 are too few for a third prompt.
  t.pageLength = 23;
  t.ShowTextFile(node.files, "LONG.TXT");
  EXPECT_EQ(call.port->Written(), NumberedLines(1, 24) + kPrompt + "C" + Erased(33) +
                                      NumberedLines(25, 48) + kPrompt + "S" + Erased(33) +
                                      NumberedLines(49, 60) + "\r\n" + kPause);
  // Nothing left over proves that both prompts and the pause took one key each.
  EXPECT_EQ(call.port->Unread(), "");
}

TEST(ShowTextFileTest, NonstopAtTheFirstPromptShowsTheRestWithoutStopping) {
  ScreenFiles node;
  node.dir.Write("LONG.TXT", NumberedLines(1, 60));
  TerminalCall call;
  call.port->Answer("n");
  call.port->Answer("x");
  Terminal& t = *call.terminal;
  t.pageLength = 23;
  t.ShowTextFile(node.files, "LONG.TXT");
  EXPECT_EQ(call.port->Written(), NumberedLines(1, 24) + kPrompt + "N" + Erased(33) +
                                      NumberedLines(25, 60) + "\r\n" + kPause);
}

TEST(ShowTextFileTest, InColourEveryLineGetsCyanAndTheLineIsSentAsStored) {
  ScreenFiles node;
  node.dir.Write("ANSI.TXT", "\x1b[31mred\xcd\r\nplain\n\x1a junk after the end");
  TerminalCall call("x");
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.ShowTextFile(node.files, "ANSI.TXT");
  const std::string cyan = "\x1b[1;36;40m";
  // The lone LF after "plain" goes out as CR LF, and the ^Z ends the text, so the junk behind it
  // is not sent.
  EXPECT_EQ(call.port->Written(), cyan + "\x1b[31mred\xcd\r\n" + cyan + "plain\r\n" + "\r\n" +
                                      "\r\n\x1b[1;33;40m" + std::string(kAnyKeyLine));
  // Locally the escape is a glyph like any other byte.
  EXPECT_EQ(t.Screen().RowText(1).substr(0, 9), "\x1b[31mred\xcd");
  // 0x0B is bright cyan on black, the local match of the 1;36;40 sent to the caller.
  EXPECT_EQ(t.Screen().At(1, 1).attribute, 0x0B);
}

TEST(ShowTextFileTest, AScreenThatCannotBeReadRaisesTheErrorTrap) {
  ScreenFiles node;
  TerminalCall call("x");
  Terminal& t = *call.terminal;
  struct ErrorEnd {
    int trap;
    int dos;
  };
  // The handler leaves by throwing, so ShowTextFile must not return here; FAIL catches the case
  // where it does.
  t.ArmErrorTrap([](int trap, int dos) { throw ErrorEnd{trap, dos}; });
  try {
    t.ShowTextFile(node.files, "GONE.TXT");
    FAIL() << "no error trap";
  } catch (const ErrorEnd& e) {
    EXPECT_EQ(e.trap, 53);
    EXPECT_EQ(e.dos, 258);
  }
  EXPECT_EQ(call.port->Written(), "");
}

TEST(ShowTextFileTest, WithoutAnErrorTrapTheErrorNumberComesBack) {
  ScreenFiles node;
  TerminalCall call("x");
  // The missing directory gives 259, where a missing file in an existing directory gave 258 above.
  // The unread "x" shows that no pause was played.
  EXPECT_EQ(call.terminal->ShowTextFile(node.files, "NOWHERE\\GONE.TXT"), 259);
  EXPECT_EQ(call.port->Written(), "");
  EXPECT_EQ(call.port->Unread(), "x");
}

TEST(ShowTextFileTest, CarrierLostDuringAScreenEndsTheCall) {
  ScreenFiles node;
  node.dir.Write("LONG.TXT", NumberedLines(1, 60));
  TerminalCall call;
  call.port->DropCarrierAfterWritten(30);
  EXPECT_THROW(call.terminal->ShowTextFile(node.files, "LONG.TXT"), CarrierLostEnd);
  EXPECT_EQ(call.port->Written(), NumberedLines(1, 60).substr(0, 30));
}

// The screen is read a block at a time: line ends that fall across the
// blocks' edges, and a line longer than the door holds, are sent as the
// lines of the whole file would be.
TEST(ShowTextFileTest, LinesAcrossTheBlocksOfTheFileAreSentWhole) {
  // The cases are placed around multiples of this size, so their names hold only while the
  // reader's block has the same size.
  constexpr std::size_t kBlock = 64 * 1024;
  // Padding to kBlock - 1 makes the next byte the last one of the first block: a CR added there
  // has its LF at the start of the second.
  const auto padTo = [](std::string bytes, std::size_t size) {
    while (bytes.size() < size) bytes += "x";
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CR LF split by the edge", padTo("a\r\n", kBlock - 1) + "\r\nnext\r\n"},
      {"a lone CR at the edge", padTo("a\r\n", kBlock - 1) + "\rnext"},
      {"LF right after the edge", padTo("", kBlock) + "\nlast"},
      {"a line of three blocks", std::string(3 * kBlock + 17, 'L') + "\r\nafter\r\n"},
      {"a long last line without an end", std::string(2 * kBlock + 5, 'E')},
      {"a long line ended by a lone CR", std::string(kBlock + 3, 'C') + "\r"},
      {"^Z in the second block", padTo("", kBlock + 10) + "\x1a" + "not shown\r\n"},
      {"a CR at the edge, then CR LF", padTo("a\r\n", kBlock - 1) + "\r\r\nnext"},
      {"a CR at the edge, then ^Z", padTo("a\r\n", kBlock - 1) + "\r\x1anot shown"},
      {"a held line ended by ^Z", padTo("a\r\n", kBlock + 7) + "held\x1a"},
      {"lines of lone CRs over two blocks",
       [] {
         std::string bytes;
         for (int i = 0; bytes.size() < 2 * kBlock; ++i) bytes += "cr " + std::to_string(i) + "\r";
         return bytes;
       }()},
      {"lone LFs, CR LFs and lone CRs mixed",
       [] {
         std::string bytes;
         // The pattern is 10 bytes long, so the edge at 65536 falls six bytes into it, between "o"
         // and the two CRs that follow.
         for (int i = 0; bytes.size() < kBlock + 100; ++i) bytes += "m\nn\r\no\r\r\n\n";
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFiles node;
    node.dir.Write("BIG.TXT", c.bytes);
    TerminalCall call("x");
    ASSERT_EQ(call.terminal->ShowTextFile(node.files, "BIG.TXT"), 0);
    std::string expected;
    // The expected lines come from splitting the whole file at once, so the test compares reading
    // in blocks with SplitDosTextLines. What counts as a line end is decided there.
    for (std::string_view line : SplitDosTextLines(c.bytes)) expected += std::string(line) + "\r\n";
    EXPECT_EQ(call.port->Written(), expected + "\r\n" + kPause);
  }
}

}  // namespace
}  // namespace meridane::testing
