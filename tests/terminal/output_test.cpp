/*
 * Checks Terminal's output by comparing two records of the same calls: the bytes written to the
 * port and the cells of the local screen. TerminalCall supplies the terminal with its port and
 * keyboard, and answers queued on the port are the keys that prompts read. The tests cover the
 * colour sequence sent ahead of texts, erasing and clearing, a carrier lost after a chosen number
 * of bytes, and the more prompt that SendLine brings up as lines are counted against pageLength.
 * The last test watches what ClosePort sends as it hands the line back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal/terminal.h"
#include "terminal_call.h"

namespace meridane::testing {
namespace {

// Bold, then the colour, then a black background.
const std::string kRed = "\x1b[1;31;40m";
const std::string kYellow = "\x1b[1;33;40m";

TEST(ColourTest, TheSequenceGoesAheadOfEveryTextAndTheLocalColourFollows) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.SetColour(Colour::Red);
  t.SendText("A");
  t.SendText("B");
  // The sequence is repeated for the second text although the colour has not changed.
  EXPECT_EQ(call.port->Written(), kRed + "A" + kRed + "B");
  EXPECT_EQ(call.Row(1), "AB");
  // The low half of the attribute is the foreground: 0x0C is the PC's 12, light red.
  EXPECT_EQ(t.Screen().At(1, 1).attribute, 0x0C);
  EXPECT_EQ(t.Screen().At(1, 2).attribute, 0x0C);
}

TEST(ColourTest, SetUpStartsInYellowAndEmptyTextsStillCarryTheSequence) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  EXPECT_EQ(t.ColourSequence(), kYellow);
  t.SendText("");
  t.SetColour(Colour::Plain);
  t.SendText("p");
  // Plain has no sequence of its own, so an empty text in it sends nothing, while the empty text
  // in Yellow above still sent its sequence.
  t.SendText("");
  EXPECT_EQ(call.port->Written(), kYellow + "p");
  EXPECT_EQ(t.Screen().At(1, 1).attribute, 0x07);
}

// The status rows and the exits set the local colour directly; the next
// SetColour puts the asked colour back, even when the terminal asked for it
// last.
TEST(ColourTest, TheLocalColourIsPutBackAfterItWasSetBehindTheTerminal) {
  const struct {
    const char* name;
    std::function<void(Terminal&)> setDirectly;
  } ways[] = {
      {"status rows",
       [](Terminal& t) {
         t.Screen().SetColour(0, 7);
         t.Screen().MoveCursor(24, 1);
         t.Screen().Write("status");
         // Back to column 2, so that "b" lands right after "a" as it would after real status rows.
         t.Screen().MoveCursor(1, 2);
       }},
      {"status rows back to grey", [](Terminal& t) { t.Screen().SetColour(7, 0); }},
      {"an exit's grey", [](Terminal& t) { t.Console().SetColour(7, 0); }},
      {"the asked colour's own", [](Terminal& t) { t.Console().SetColour(11, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TerminalCall call;
    Terminal& t = *call.terminal;
    t.SetUpColour(true);
    t.SetColour(Colour::Cyan);
    t.SendText("a");
    way.setDirectly(t);
    // The same colour is asked for again on purpose: if a repeated request were skipped, "b" would
    // keep the colour set directly.
    t.SetColour(Colour::Cyan);
    t.SendText("b");
    t.SetColour(Colour::Cyan);
    t.SendText("c");
    EXPECT_EQ(t.Screen().At(1, 2).attribute, 0x0B);
    EXPECT_EQ(t.Screen().At(1, 3).attribute, 0x0B);
    const std::string cyan = "\x1b[1;36;40m";
    EXPECT_EQ(call.port->Written(), cyan + "a" + cyan + "b" + cyan + "c");
  }
}

TEST(ColourTest, EachColourHasItsSequenceAndLocalForeground) {
  // Each colour but Plain is bright, which is bold in the sequence and the 8 in the attribute:
  // Green is "1;32" and 8 + 2 = 0x0A. Plain sends nothing and is grey, 0x07.
  const struct {
    Colour colour;
    std::string sequence;
    std::uint8_t attribute;
  } cases[] = {
      {Colour::Green, "\x1b[1;32;40m", 0x0A}, {Colour::Cyan, "\x1b[1;36;40m", 0x0B},
      {Colour::Red, "\x1b[1;31;40m", 0x0C},   {Colour::Yellow, "\x1b[1;33;40m", 0x0E},
      {Colour::White, "\x1b[1;37;40m", 0x0F}, {Colour::Plain, "", 0x07},
  };
  for (const auto& c : cases) {
    // A new call for each colour, as Written would otherwise still hold the sequences of the
    // colours before.
    TerminalCall call;
    call.terminal->SetUpColour(true);
    call.terminal->SetColour(c.colour);
    call.terminal->SendText("x");
    EXPECT_EQ(call.port->Written(), c.sequence + "x") << static_cast<int>(c.colour);
    EXPECT_EQ(call.terminal->Screen().At(1, 1).attribute, c.attribute);
  }
}

TEST(ColourTest, WithColourOffNoEscapeIsSentAndEverythingLocalIsGrey) {
  TerminalCall call;
  // With a page length of 1 the prompt comes after every second line, so the four lines below use
  // up both "c" answers and "y\r" is left for GetLine.
  call.port->Answer("c");
  call.port->Answer("c");
  call.port->Answer("y\r");
  Terminal& t = *call.terminal;
  t.pageLength = 1;
  t.SetUpColour(false);
  for (Colour colour : {Colour::Green, Colour::Cyan, Colour::Red, Colour::White}) {
    t.SetColour(colour);
    t.SendText("");
    t.SendLine("text");
  }
  t.GetLine();
  t.ClearScreen();
  const std::string& sent = call.port->Written();
  // The search covers all that was sent, the two more prompts and the cleared screen included.
  EXPECT_EQ(sent.find('\x1b'), std::string::npos) << sent;
  t.SetColour(Colour::Red);
  t.SendText("z");
  // Red was asked for, yet the cell is grey: with colour off the local screen ignores the request
  // too.
  EXPECT_EQ(t.Screen().At(1, 1).attribute, 0x07);
}

TEST(OutputTest, ALocalCallNeverTouchesThePort) {
  TerminalCall call("", /*remote=*/false);
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.SetColour(Colour::Green);
  t.SendLine("hello");
  t.ClearScreen();
  t.SendText("abc");
  t.EraseChars(2);
  t.Echo("e");
  t.PurgeInput();
  EXPECT_EQ(call.port->Written(), "");
  EXPECT_EQ(call.port->purgeCalls, 0);
  // "abc" less two characters, and then the echoed "e".
  EXPECT_EQ(call.Row(1), "ae");
  EXPECT_EQ(t.Screen().At(1, 1).attribute, 0x0A);
}

TEST(OutputTest, TextWithItsOwnLineEndsCountsAsOneLine) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.pageLength = 23;
  t.SendLine("one\r\ntwo");
  // Lines are counted by calls of SendLine, not by the line ends inside the text, so two rows
  // count as one.
  EXPECT_EQ(t.lineCount, 1);
  EXPECT_EQ(call.Row(1), "one");
  EXPECT_EQ(call.Row(2), "two");
  EXPECT_EQ(call.port->Written(), "one\r\ntwo\r\n");
}

TEST(OutputTest, ClearScreenSendsAFormFeedAndKeepsTheStatusRows) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  ConsoleModel& screen = t.Screen();
  screen.MoveCursor(24, 1);
  screen.Write("status");
  screen.SetWindow(1, 23);
  screen.MoveCursor(1, 1);
  t.pageLength = 23;
  t.SendLine("first");
  // "first" fills row 1, so these 80 characters take row 2 up to its last column.
  t.SendText(std::string(80, 'w'));
  t.ClearScreen();
  EXPECT_EQ(call.port->Written(), "first\r\n" + std::string(80, 'w') + "\f");
  // Clearing starts a new page, so the count towards the next prompt begins again.
  EXPECT_EQ(t.lineCount, 0);
  EXPECT_EQ(call.Row(1), "");
  EXPECT_EQ(call.Row(2), "");  // the last column too
  EXPECT_EQ(call.Row(24), "status");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(OutputTest, EraseCharsRemovesCharactersOnBothSides) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SendText("abcd");
  t.EraseChars(2);
  t.SendText("X");
  EXPECT_EQ(call.port->Written(), "abcd" + Erased(2) + "X");
  EXPECT_EQ(call.Row(1), "abX");
}

TEST(OutputTest, EraseCharsStopsAtTheFirstRefusedCharacter) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SendText("abc");
  // Room for one whole erase and the first backspace of the next.
  call.port->DropCarrierAfterWritten(3 + 4);
  t.EraseChars(3);
  EXPECT_EQ(call.port->Written(), "abc\b \b\b");
  EXPECT_EQ(call.Row(1), "ab");  // the local screen lost one character only
  // The loss is acted on at the next write.
  EXPECT_THROW(t.SendText("more"), CarrierLostEnd);
}

TEST(OutputTest, EchoGoesOutWithoutColourAndIsNotCounted) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.pageLength = 1;
  t.SendText("Prompt: ");
  t.Echo("y");
  EXPECT_EQ(call.port->Written(), kYellow + "Prompt: y");
  // Even with a page length of 1, neither a text without a line end nor an echo moves the count.
  EXPECT_EQ(t.lineCount, 0);
  EXPECT_EQ(call.Row(1), "Prompt: y");
}

TEST(CarrierTest, LossInTheMiddleOfATextStopsItBeforeTheLocalScreen) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SendText("shown ");
  // 6 bytes for "shown " and 5 more, so the line goes down right after "HELLO".
  call.port->DropCarrierAfterWritten(6 + 5);
  EXPECT_THROW(t.SendText("HELLO WORLD"), CarrierLostEnd);
  EXPECT_EQ(call.port->Written(), "shown HELLO");
  // The local screen gets a text only once the line has taken all of it, so not even "HELLO" is
  // shown.
  EXPECT_EQ(call.Row(1), "shown");
}

TEST(CarrierTest, LossOnTheColourSequenceSendsNoText) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  // Three bytes let through Esc, [ and 1, so the loss falls inside the sequence.
  call.port->DropCarrierAfterWritten(3);
  EXPECT_THROW(t.SendText("text"), CarrierLostEnd);
  EXPECT_EQ(call.port->Written(), "\x1b[1");
  EXPECT_EQ(call.Row(1), "");
}

TEST(CarrierTest, ALossWhileSuspendedIsHeldUntilResume) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  // Between Suspend and Resume a lost carrier does not throw, so work that must not be cut short
  // can finish; Resume then reports the loss.
  t.Suspend();
  call.port->DropCarrier();
  t.SendLine("written while the files are saved");
  t.ClearScreen();
  t.Flush();
  EXPECT_THROW(t.Resume(), CarrierLostEnd);
}

TEST(CarrierTest, AfterThePortIsClosedOutputIsLocalOnly) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  int calls = 0;
  // The door's handler closes the port first and carries on locally.
  t.ArmCarrierLost([&] {
    ++calls;
    t.ClosePort();
    t.SendLine(" Carrier lost ... returning to main menu.");
    throw CarrierLostEnd{};
  });
  call.port->DropCarrier();
  EXPECT_THROW(t.SendText("x"), CarrierLostEnd);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.PortNumber(), 0);
  EXPECT_FALSE(t.Remote());
  EXPECT_EQ(call.Row(1), " Carrier lost ... returning to main menu.");
  t.SendLine("goodbye");  // no handler again, nothing sent
  EXPECT_EQ(call.Row(2), "goodbye");
}

// --- The more prompt.

std::string Lines(int first, int last) {
  std::string bytes;
  for (int i = first; i <= last; ++i) bytes += 'L' + std::to_string(i) + "\r\n";
  return bytes;
}

void SendLines(Terminal& t, int first, int last) {
  for (int i = first; i <= last; ++i) t.SendLine('L' + std::to_string(i));
}

const std::string kPrompt(kMorePrompt);

TEST(MorePromptTest, ComesAfterPagePlusOneLinesAndAgainAfterAnother) {
  // These characters are waiting before the prompt comes up; it purges them first, so they cannot
  // answer it.
  TerminalCall call("typed ahead");
  call.port->Answer("C");
  call.port->Answer("S");
  Terminal& t = *call.terminal;
  t.pageLength = 23;
  SendLines(t, 1, 23);
  EXPECT_EQ(call.port->Written(), Lines(1, 23));
  t.SendLine("L24");
  // The prompt is 32 characters long and the echoed key makes 33, all of which are erased again.
  EXPECT_EQ(call.port->Written(), Lines(1, 24) + kPrompt + "C" + Erased(33));
  EXPECT_EQ(t.lineCount, 0);
  EXPECT_FALSE(t.nonstop);
  // The count began again at 0, so the second prompt comes after another 24 lines, at L48.
  SendLines(t, 25, 48);  // "S" carries on like "C"
  EXPECT_EQ(call.port->Written(),
            Lines(1, 24) + kPrompt + "C" + Erased(33) + Lines(25, 48) + kPrompt + "S" + Erased(33));
  EXPECT_EQ(call.port->purgeCalls, 2);
}

TEST(MorePromptTest, EnterErases32AndALowerCaseNStopsPagingForTheCall) {
  TerminalCall call;
  call.port->Answer("\r");
  call.port->Answer("n");
  Terminal& t = *call.terminal;
  t.pageLength = 2;
  SendLines(t, 1, 3);
  // Enter is not echoed, so only the 32 characters of the prompt are wiped. TakeWritten also
  // empties the record, so each check sees only its own lines.
  EXPECT_EQ(call.port->TakeWritten(), Lines(1, 3) + kPrompt + Erased(32));
  SendLines(t, 4, 6);
  // The key was typed as "n" and is echoed as "N".
  EXPECT_EQ(call.port->TakeWritten(), Lines(4, 6) + kPrompt + "N" + Erased(33));
  EXPECT_TRUE(t.nonstop);
  SendLines(t, 7, 100);  // no more prompts, and no key is asked for
  EXPECT_EQ(call.port->TakeWritten(), Lines(7, 100));
  // A cleared screen resets the line count but not nonstop, so the ten lines after it bring no
  // prompt either.
  t.ClearScreen();
  SendLines(t, 1, 10);
  EXPECT_EQ(call.port->Written().find(kPrompt), std::string::npos);
}

TEST(MorePromptTest, ThePromptIsWipedFromTheLocalScreenAndPagingGoesOnThere) {
  TerminalCall call;
  call.port->Answer("c");
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.pageLength = 1;
  t.SetColour(Colour::Cyan);
  t.SendLine("one");
  t.SendLine("two");
  // The prompt stood on row 3 in Yellow; the echoed key too.
  EXPECT_EQ(call.Row(3), "");
  // The wiped prompt leaves the cursor at the start of its row, so the next line is written over
  // it.
  EXPECT_EQ(t.Screen().CursorRow(), 3);
  EXPECT_EQ(t.Screen().CursorColumn(), 1);
  EXPECT_EQ(call.port->Written(),
            "\x1b[1;36;40mone\r\n\x1b[1;36;40mtwo\r\n" + kYellow + kPrompt + "C" + Erased(33));
}

TEST(MorePromptTest, PageLengthZeroNeverPrompts) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  SendLines(t, 1, 200);
  EXPECT_EQ(call.port->Written(), Lines(1, 200));
  // Without a page length the lines are not even counted.
  EXPECT_EQ(t.lineCount, 0);
}

TEST(MorePromptTest, AKeyFilterSetForTheNextKeyIsKeptThroughThePrompt) {
  TerminalCall call;
  call.port->Answer("q");
  call.port->Answer("x");
  Terminal& t = *call.terminal;
  t.pageLength = 1;
  // The prompt needs its own choice of keys, so the filter has to be set aside while it waits and
  // put back afterwards.
  t.allowedKeys = "RX";
  SendLines(t, 1, 2);  // the prompt takes q, which the filter would refuse
  EXPECT_EQ(t.allowedKeys, "RX");
  // The filter holds after the prompt: "x" is accepted and comes back in upper case.
  EXPECT_EQ(t.GetKey(), "X");
}

TEST(MorePromptTest, ALocalCallAnswersOnTheLocalKeyboard) {
  TerminalCall call("", /*remote=*/false);
  Terminal& t = *call.terminal;
  // One key is enough for five lines, as "n" stops the paging at the first prompt.
  call.keyboard->Press("n");
  t.pageLength = 1;
  SendLines(t, 1, 5);
  EXPECT_TRUE(t.nonstop);
  EXPECT_EQ(call.port->Written(), "");
  EXPECT_EQ(call.Row(1), "L1");
  EXPECT_EQ(call.Row(2), "L2");
  EXPECT_EQ(call.Row(3), "L3");  // written over the wiped prompt
}

TEST(MorePromptTest, CarrierLostAtThePromptEndsTheCall) {
  // No answer is queued, so the wait at the prompt ends with the loss of the line, after both
  // lines and the prompt have gone out.
  TerminalCall call("");
  Terminal& t = *call.terminal;
  t.pageLength = 1;
  t.SendLine("one");
  EXPECT_THROW(t.SendLine("two"), CarrierLostEnd);
  EXPECT_EQ(call.port->Written(), "one\r\ntwo\r\n" + kPrompt);
}

}  // namespace
}  // namespace meridane::testing

namespace meridane::testing {
namespace {

TEST(MorePromptTest, ACursorKeyContinuesAndShowsNothing) {
  TerminalCall call;
  // Three bytes but one key: it must answer the prompt whole, leaving nothing behind. It is not
  // echoed, so 32 characters are erased and not 33.
  call.port->Answer("\x1b[B");
  Terminal& t = *call.terminal;
  t.pageLength = 1;
  t.SendLine("one");
  t.SendLine("two");
  EXPECT_EQ(call.port->Written(), "one\r\ntwo\r\n" + std::string(kMorePrompt) + Erased(32));
  EXPECT_FALSE(t.nonstop);
}

TEST(EchoTest, ANamedKeyShowsNothing) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  // A cursor key and Esc have no character to show, so neither side gets anything; only the "Y"
  // goes out.
  t.Echo(ExtendedKey(kScanUp));
  t.Echo("\x1b");
  t.Echo("Y");
  EXPECT_EQ(call.port->Written(), "Y");
  EXPECT_EQ(call.Row(1), "Y");
}

}  // namespace
}  // namespace meridane::testing

namespace meridane::testing {
namespace {

// A line whose record outlives it, as ClosePort lets go of the port.
class RecordedLine final : public SerialPort {
 public:
  // The two references belong to the test and must outlive this object. With `down` set the
  // carrier is already lost when the terminal gets the port.
  RecordedLine(std::string& sent, bool& closed, bool down) : sent_(sent), closed_(closed) {
    if (down) RaiseCarrierLost();
  }
  void Close() override { closed_ = true; }
  void PurgeInput() override {}
  // No input is ever waiting on this line, so the 0 from ReadChar stands for no real key.
  bool DataWaiting() override { return false; }
  unsigned char ReadChar() override { return 0; }
  bool WriteChar(unsigned char c) override {
    sent_ += static_cast<char>(c);
    return true;
  }
  void WriteString(std::string_view text) override { sent_ += text; }
  std::string Identification() const override { return "recorded"; }

 private:
  std::string& sent_;
  bool& closed_;
};

TEST(ClosePortTest, TheCallersAttributesAreResetAsTheLineIsHandedBack) {
  // The reset is due when the caller's colours may have been changed, either by the terminal's own
  // sequences or by an escape inside a text sent with colour off. A plain call that sent no escape
  // gets none, and nothing is written to a line that is down.
  const struct {
    const char* name;
    bool colour;
    std::string text;  // sent during the call
    bool lineDown;
    std::string end;  // what follows it
  } cases[] = {
      {"colour", true, "bye", false, "\x1b[0m"},
      {"plain", false, "bye", false, ""},
      {"plain, a screen's own colours", false, "\x1b[35mbye", false, "\x1b[0m"},
      {"the caller gone", true, "bye", true, ""},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    Terminal t(std::make_unique<LocalConsole>(), clock);
    std::string sent;
    bool closed = false;
    t.AttachPort(std::make_unique<RecordedLine>(sent, closed, false), 1);
    t.SetUpColour(c.colour);
    t.SetColour(Colour::Green);
    t.SendText(c.text);
    // Taken before the port is closed, so that only what ClosePort itself adds is compared.
    const std::string before = sent;
    if (c.lineDown) {
      // The same text on a line found gone meanwhile.
      t.AttachPort(std::make_unique<RecordedLine>(sent, closed, true), 1);
    }
    t.ClosePort();
    EXPECT_EQ(sent, before + c.end) << c.name;
    EXPECT_TRUE(closed) << c.name;
    t.ClosePort();  // already local: nothing more
    EXPECT_EQ(sent, before + c.end) << c.name;
  }
}

}  // namespace
}  // namespace meridane::testing
