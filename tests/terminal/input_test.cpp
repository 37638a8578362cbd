/*
 * Tests how a Terminal waits for keys, edits lines, pauses and ends a call, using a scripted port,
 * keyboard and clock. The text given to TerminalCall is what the caller types; once it is used up
 * the port hangs up, unless a test turns that off to let a wait run on. Limits end a wait by
 * calling a function that throws, so each test tells by the exception which limit was met first.
 * The results are read from the bytes written to the port, the input left unread, the time slept
 * and the local screen.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>

#include "support/client_keys.h"
#include "terminal/terminal.h"
#include "terminal_call.h"

namespace meridane::testing {
namespace {

using std::chrono::milliseconds;

TEST(GetKeyTest, AllowedKeysTakeUpperCasedMatchesOnceAndIgnoreTheRest) {
  TerminalCall call("qsy");
  Terminal& t = *call.terminal;
  // The q is dropped and the s comes back as S. That match also empties the filter, so the y after
  // it is returned unchanged.
  t.allowedKeys = "RSX";
  EXPECT_EQ(t.GetKey(), "S");
  EXPECT_EQ(t.allowedKeys, "");
  EXPECT_EQ(t.GetKey(), "y");           // no filter: as typed
  EXPECT_EQ(call.port->Written(), "");  // no echo
}

TEST(GetKeyTest, AnyByteComesThroughFromTheCaller) {
  // The length is given because the text begins with a NUL byte, which would otherwise end it at
  // once.
  TerminalCall call(std::string("\0\xff\x9b\x1b", 4));
  Terminal& t = *call.terminal;
  call.port->SetHangUpWhenExhausted(false);
  EXPECT_EQ(t.GetKey(), std::string(1, '\0'));
  EXPECT_EQ(t.GetKey(), "\xff");
  EXPECT_EQ(t.GetKey(), "\x9b");  // the PC cent sign, not an 8-bit CSI
  EXPECT_EQ(t.GetKey(), "\x1b");  // once the wait for more has passed
  // Only the Esc costs time, since it may begin a key sequence; the three bytes before it are
  // returned without a wait.
  EXPECT_EQ(call.clock.Slept(), kEscapeWait);
}

TEST(GetKeyTest, EveryRecordedClientKeyIsOneKeyWithoutAWait) {
  for (const ClientKey& c : kClientKeys) {
    // The R behind each sequence shows that exactly its own bytes were taken: stopping early would
    // leave a tail to be read as the next key, and reading too far would swallow the R.
    TerminalCall call(std::string(c.bytes) + "R");
    Terminal& t = *call.terminal;
    EXPECT_EQ(t.GetKey(), ExtendedKey(c.scanCode)) << c.client << " " << c.key;
    EXPECT_EQ(t.GetKey(), "R") << c.client << " " << c.key;
    EXPECT_EQ(call.clock.Slept(), milliseconds(0)) << c.client << " " << c.key;
  }
}

TEST(GetKeyTest, ASequenceSplitAcrossReadsIsStillOneKey) {
  // F3 with its last bytes arriving once the door has found nothing waiting,
  // as over a slow line: the R is no letter.
  TerminalCall call("\x1b");
  call.port->Answer("O");
  call.port->Answer("RS");
  Terminal& t = *call.terminal;
  // R is in the filter on purpose. If the end of the split sequence were taken for a letter,
  // GetKey would return R instead of S.
  t.allowedKeys = "RSX";
  EXPECT_EQ(t.GetKey(), "S");
  EXPECT_EQ(call.port->Written(), "");
}

TEST(GetKeyTest, APurgeForgetsAHeldSequenceStart) {
  TerminalCall call("\x1bO");
  call.port->SetHangUpWhenExhausted(false);
  Terminal& t = *call.terminal;
  // The time limit ends the wait while ESC O is held.
  t.SetTimeLimit(kEscapeWait / 2, [] { throw TimeExpiredEnd{}; });
  EXPECT_THROW(t.GetKey(), TimeExpiredEnd);
  // The first limit has already passed, so without a later one the next GetKey would throw before
  // reading anything.
  t.SetTimeLimit(std::chrono::hours(1), [] { throw TimeExpiredEnd{}; });
  t.PurgeInput();
  call.port->Feed("R");
  EXPECT_EQ(t.GetKey(), "R");  // not F3
}

TEST(GetKeyTest, LocalKeysAreDroppedWhileTheCallerIsRemote) {
  TerminalCall call("k");
  // Neither key is ever returned: the first GetKey discards the L and the second discards F1,
  // while both return the caller's letters.
  call.keyboard->Press("L");
  call.keyboard->Press(ExtendedKey(kScanF1));
  EXPECT_EQ(call.terminal->GetKey(), "k");
  EXPECT_EQ(call.keyboard->Left(), 1u);  // one read per look at the port
  call.port->Feed("m");
  EXPECT_EQ(call.terminal->GetKey(), "m");
  EXPECT_EQ(call.keyboard->Left(), 0u);
}

TEST(GetKeyTest, ALocalCallReadsTheLocalKeyboardWithFunctionKeysAsTwoCharacters) {
  TerminalCall call("ignored", /*remote=*/false);
  Terminal& t = *call.terminal;
  call.keyboard->Press(ExtendedKey(kScanUp));
  call.keyboard->Press("a");
  // A function key is a NUL followed by its scan code, here 0x48, which is the letter H. The
  // length is needed to keep the NUL in the expected string.
  EXPECT_EQ(t.GetKey(), std::string("\0H", 2));
  EXPECT_EQ(t.GetKey(), "a");
  EXPECT_EQ(call.port->Unread(), "ignored");
}

TEST(GetKeyTest, TheCallerHangingUpDuringAWaitEndsTheCall) {
  TerminalCall call("ab");
  Terminal& t = *call.terminal;
  // Both letters are read and echoed before the port runs dry. The unfinished line is not
  // returned, because the exception ends GetLine.
  EXPECT_THROW(t.GetLine(), CarrierLostEnd);
  EXPECT_EQ(call.port->Written(), "ab");
}

TEST(GetKeyTest, OutputIsFlushedBeforeEveryWait) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  call.port->SetHangUpWhenExhausted(false);
  t.SetTimeLimit(milliseconds(5000), [] { throw TimeExpiredEnd{}; });
  t.SendText("Your choice: ");
  // The prompt is still held back after SendText, so the zero below can only come from the flush
  // in GetKey.
  EXPECT_GT(call.port->unflushed, 0u);
  EXPECT_THROW(t.GetKey(), TimeExpiredEnd);
  EXPECT_EQ(call.port->unflushed, 0u);
}

// --- The idle limit.

struct IdleEnd {};

// The form in which an idle notice reaches the port: on a line of its own, with a line end before
// and after it.
std::string Notice(std::string_view text) {
  return "\r\n" + std::string(text) + "\r\n";
}

TEST(IdleLimitTest, OneWarningAMinuteBeforeThenTheEnd) {
  const struct {
    // The warning comes one minute before the limit, at 240000 ms for five minutes. A limit of one
    // minute has no room for that, so it warns halfway, at 30000 ms.
    int minutes;
    milliseconds warning;
  } cases[] = {{5, milliseconds(240000)}, {2, milliseconds(60000)}, {1, milliseconds(30000)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    const milliseconds limit = std::chrono::minutes(c.minutes);
    // Just before the warning nothing has been sent; just after, the warning
    // alone; at the limit the closing line and the end.
    for (const milliseconds stop : {c.warning - milliseconds(1), c.warning, limit}) {
      TerminalCall call;
      Terminal& t = *call.terminal;
      call.port->SetHangUpWhenExhausted(false);
      t.SetIdleLimit(limit, [] { throw IdleEnd{}; });
      // With five minutes the time limit falls at 240000, 240001 and 300001 ms. The first ends the
      // wait at the very moment the warning is due, and the time limit wins. The second comes 1 ms
      // after the warning, and the third is too late, since the idle limit ends the wait at
      // 300000.
      t.SetTimeLimit(stop + milliseconds(1), [] { throw TimeExpiredEnd{}; });
      t.SendText("Cardholder name: ");
      const std::string expected =
          "Cardholder name: " +
          (stop < c.warning ? "" : Notice(IdleWarningLine(limit - c.warning)));
      if (stop < limit) {
        EXPECT_THROW(t.GetLine(), TimeExpiredEnd);
        EXPECT_EQ(call.port->Written(), expected);
      } else {
        EXPECT_THROW(t.GetLine(), IdleEnd);
        EXPECT_EQ(call.port->Written(), expected + Notice(IdleEndLine(limit)));
        EXPECT_EQ(call.clock.Monotonic(), limit);
      }
    }
  }
  EXPECT_EQ(IdleEndLine(std::chrono::minutes(5)), " No key for 5 minutes - the call ends.");
  EXPECT_EQ(IdleEndLine(std::chrono::minutes(1)), " No key for 1 minute - the call ends.");
}

// The warning says how long is really left: a minute, or half of a limit of
// a minute or less.
TEST(IdleLimitTest, TheWarningNamesTheTimeLeft) {
  // Whole minutes are named as minutes and other times as seconds, rounded up: 90500 ms gives 91
  // seconds and 400 ms gives 1 second, not 0.
  const struct {
    milliseconds left;
    const char* line;
  } cases[] = {
      {std::chrono::minutes(1), " Are you still there? Without a key the call ends in a minute."},
      {std::chrono::seconds(30),
       " Are you still there? Without a key the call ends in 30 seconds."},
      {std::chrono::minutes(3), " Are you still there? Without a key the call ends in 3 minutes."},
      {milliseconds(90500), " Are you still there? Without a key the call ends in 91 seconds."},
      {milliseconds(400), " Are you still there? Without a key the call ends in 1 second."},
  };
  for (const auto& c : cases) EXPECT_EQ(IdleWarningLine(c.left), c.line);
  EXPECT_EQ(IdleWarningLine(std::chrono::minutes(1)), kIdleWarningLine);
}

// A clock whose every sleep runs `late` past what was asked, as on a loaded
// machine or one woken from suspend.
class LateClock final : public Clock {
 public:
  explicit LateClock(milliseconds late) : late_(late) {}
  LocalDateTime Now() const override { return {2026, 12, 22, 10, 0, 0, 0}; }
  milliseconds Monotonic() const override { return elapsed_; }
  // Reports that nothing became ready, after moving the time on by the timeout and the delay. A
  // wait of 30 seconds with a delay of 45 ends at 75.
  bool Wait(std::span<const int>, milliseconds timeout) override {
    elapsed_ += timeout + late_;
    return false;
  }

 private:
  milliseconds late_;
  milliseconds elapsed_{0};
};

// Woken long past both the warning and the limit, the door still warns and
// keeps the warning's word before it ends the call.
TEST(IdleLimitTest, ALateWarningStillGivesTheTimeItNames) {
  LateClock clock(std::chrono::seconds(45));
  Terminal t(std::make_unique<LocalConsole>(nullptr), clock);
  auto scripted = std::make_unique<ScriptedPort>("");
  // The terminal takes over the port below, so a plain pointer is kept for reading what was
  // written. It is valid only as long as the terminal keeps the port.
  ScriptedPort* port = scripted.get();
  port->SetHangUpWhenExhausted(false);
  t.AttachPort(std::move(scripted), 1);
  milliseconds endedAt{0};
  // The moment is noted before the throw, inside the function the terminal calls when the limit is
  // reached.
  t.SetIdleLimit(std::chrono::minutes(1), [&] {
    endedAt = clock.Monotonic();
    throw IdleEnd{};
  });
  EXPECT_THROW(t.GetKey(), IdleEnd);
  // Warned at 30 + 45 seconds, ended no sooner than 30 seconds after that.
  EXPECT_EQ(port->Written(), Notice(IdleWarningLine(std::chrono::seconds(30))) +
                                 Notice(IdleEndLine(std::chrono::minutes(1))));
  // Only a lower bound of 105 seconds is checked, because the sleep after the warning runs late as
  // well.
  EXPECT_GE(endedAt, std::chrono::seconds(75 + 30));
}

TEST(IdleLimitTest, EveryKeyAndEveryWaitStartsTheCountAgain) {
  TerminalCall call("", /*remote=*/false);
  Terminal& t = *call.terminal;
  t.SetIdleLimit(std::chrono::minutes(5), [] { throw IdleEnd{}; });
  // A key at the warning, even one the filter drops, gives the caller five
  // minutes more; the warning comes again.
  call.keyboard->PressAt(std::chrono::minutes(4), "q");
  call.keyboard->PressAt(std::chrono::minutes(8), "r");
  t.allowedKeys = "R";
  // The q at 4 minutes is dropped by the filter but still restarts the count. Otherwise the wait
  // would end at 5 minutes and the r at 8 minutes would never be read.
  EXPECT_EQ(t.GetKey(), "R");
  EXPECT_EQ(call.clock.Monotonic(), std::chrono::minutes(8));
  // The door's own pauses are not idle time.
  t.PauseSeconds(200);
  const milliseconds waitStart = call.clock.Monotonic();
  EXPECT_THROW(t.GetKey(), IdleEnd);
  // If the 200 seconds of pause counted as idle, this wait would end after 100 seconds instead of
  // the full 300.
  EXPECT_EQ(call.clock.Monotonic() - waitStart, std::chrono::minutes(5));
  const std::string screen = t.Screen().ToString();
  std::size_t warnings = 0;
  for (std::size_t at = screen.find(kIdleWarningLine); at != std::string::npos;
       at = screen.find(kIdleWarningLine, at + 1)) {
    ++warnings;
  }
  // The warnings come at 4 minutes, at 8 minutes, and 4 minutes into the last wait.
  EXPECT_EQ(warnings, 3u) << screen;
  EXPECT_NE(screen.find(IdleEndLine(std::chrono::minutes(5))), std::string::npos);
}

TEST(IdleLimitTest, ALimitOfNoneNeverEndsTheWait) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  call.port->SetHangUpWhenExhausted(false);
  // A limit of 0 means no idle limit. Three hours pass without a warning, and only the time limit
  // ends the wait.
  t.SetIdleLimit(milliseconds(0), [] { throw IdleEnd{}; });
  t.SetTimeLimit(std::chrono::hours(3), [] { throw TimeExpiredEnd{}; });
  EXPECT_THROW(t.GetLine(), TimeExpiredEnd);
  EXPECT_EQ(call.port->Written(), "");
}

// --- The time limit.

TEST(TimeLimitTest, AWaitUnderWayEndsAtTheDeadline) {
  TerminalCall call;
  Terminal& t = *call.terminal;
  call.port->SetHangUpWhenExhausted(false);
  call.clock.Advance(milliseconds(1000));
  // The limit is a moment on the monotonic clock, not a length counted from this call: with the
  // clock already at 1000 ms, the wait ends at 61000 and not at 62000.
  t.SetTimeLimit(milliseconds(61000), [] { throw TimeExpiredEnd{}; });
  EXPECT_THROW(t.GetLine(), TimeExpiredEnd);
  EXPECT_EQ(call.clock.Monotonic(), milliseconds(61000));
}

TEST(TimeLimitTest, AfterTheDeadlineAWaitEndsAtOnceEvenWithAKeyWaiting) {
  TerminalCall call("y");
  Terminal& t = *call.terminal;
  // The deadline has already been reached, and it is checked before the port is read, so the y
  // stays unread.
  t.SetTimeLimit(milliseconds(0), [] { throw TimeExpiredEnd{}; });
  EXPECT_THROW(t.GetKey(), TimeExpiredEnd);
  EXPECT_EQ(call.port->Unread(), "y");
}

TEST(TimeLimitTest, TheTimeDoesNotRunOutWhileSuspended) {
  TerminalCall call("ab");
  Terminal& t = *call.terminal;
  t.SetTimeLimit(milliseconds(0), [] { throw TimeExpiredEnd{}; });
  t.Suspend();
  // The deadline has passed here too, but while suspended it is not acted on and the key is
  // returned. After Resume the next wait ends at once, although the b is waiting.
  EXPECT_EQ(t.GetKey(), "a");
  t.Resume();
  EXPECT_THROW(t.GetKey(), TimeExpiredEnd);
}

TEST(CarrierTest, AWaitForAKeyActsOnALossHeldWhileSuspended) {
  TerminalCall call("");
  Terminal& t = *call.terminal;
  t.Suspend();
  // Nothing is waiting and the caller has gone: no answer can come.
  EXPECT_THROW(t.GetKey(), CarrierLostEnd);
}

// --- GetLine.

TEST(GetLineTest, EditsEchoesAndEndsLikeTheCallerSeesIt) {
  // Each case gives the typed bytes, the line returned and the echo sent. A backspace is echoed as
  // back, blank, back, which wipes the character from the caller's screen; on an empty line it
  // sends nothing. Sequences of cursor and function keys are swallowed whole, so none of their
  // letters reach the line.
  const struct {
    const char* name;
    std::string keys;
    bool upperCase;
    std::string line;
    std::string sent;
  } cases[] = {
      {"backspace", "ab\bc\r", false, "ac", "ab\b \bc\r\n"},
      {"DEL is backspace",
       "ab\x7f"
       "c\r",
       false, "ac", "ab\b \bc\r\n"},
      {"backspace on an empty line", "\b\x7fx\r", false, "x", "x\r\n"},
      {"control characters kept", "a\x01\tb\r", false, "a\x01\tb", "a\x01\tb\r\n"},
      // Shown back, an Esc would make the caller's terminal take what follows
      // as a command.
      {"Esc neither shown nor kept", "a\x1b\tb\r", false, "a\tb", "a\tb\r\n"},
      {"cursor keys ignored", "12\x1b[D\x1b[D\x1b[3~\x1b[H3\x1bOF\r", false, "123", "123\r\n"},
      {"function keys leave no letter", "a\x1bOPb\x1b[11~\x1b[[Ac\r", true, "ABC", "ABC\r\n"},
      {"backspace after a key erases the line's end", "ab\x1b[A\b\r", false, "a", "ab\b \b\r\n"},
      {"upper case", "ab1\r", true, "AB1", "AB1\r\n"},
      {"upper case leaves PC letters", "\x84z\r", true, "\x84Z", "\x84Z\r\n"},
      {"empty line", "\r", false, "", "\r\n"},
  };
  for (const auto& c : cases) {
    TerminalCall call(c.keys);
    Terminal& t = *call.terminal;
    t.upperCaseInput = c.upperCase;
    EXPECT_EQ(t.GetLine(), c.line) << c.name;
    EXPECT_EQ(call.port->Written(), c.sent) << c.name;
    // The flag is set again for each case because GetLine clears it when the line ends.
    EXPECT_FALSE(t.upperCaseInput) << c.name;
  }
}

TEST(GetLineTest, UpperCaseLastsOneLineAndTheLineEndIsNotCounted) {
  TerminalCall call("ab\rab\r");
  Terminal& t = *call.terminal;
  // With a page of one line, a counted line end would show in lineCount, which must stay 0.
  t.pageLength = 1;
  t.SetUpColour(true);
  t.upperCaseInput = true;
  // GetLine does not apply this filter; if it did, the letters typed here would all be dropped.
  t.allowedKeys = "Q";
  EXPECT_EQ(t.GetLine(), "AB");
  EXPECT_EQ(t.GetLine(), "ab");
  EXPECT_EQ(t.lineCount, 0);
  EXPECT_EQ(call.port->Written(), "AB\r\nab\r\n");  // no colour on echoes
  EXPECT_EQ(call.Row(1), "AB");
  EXPECT_EQ(call.Row(2), "ab");
}

TEST(GetLineTest, ALongLineOf200IsTakenWhole) {
  const std::string typed(200, 'z');
  TerminalCall call(typed + "\r");
  EXPECT_EQ(call.terminal->GetLine(), typed);
}

TEST(GetLineTest, HoldsAtMost255CharactersButBackspaceAndEnterStillWork) {
  TerminalCall call(std::string(260, 'x') + "\byz\r");
  Terminal& t = *call.terminal;
  const std::string line = t.GetLine();
  // The first 255 x are kept and the other 5 are dropped without an echo. Backspace makes room for
  // one character, the y takes it, and the z is dropped because the line is full again.
  EXPECT_EQ(line, std::string(254, 'x') + "y");
  EXPECT_EQ(call.port->Written(), std::string(255, 'x') + "\b \b" + "y\r\n");
}

TEST(GetLineTest, TheLocalScreenShowsTheEditedLine) {
  TerminalCall call("ab\bc\r");
  Terminal& t = *call.terminal;
  t.SendText("Name: ");
  t.GetLine();
  // The local screen carries out the same back, blank, back as the caller's, so the b is gone and
  // the c stands in its place.
  EXPECT_EQ(call.Row(1), "Name: ac");
  EXPECT_EQ(t.Screen().CursorRow(), 2);
  EXPECT_EQ(t.Screen().CursorColumn(), 1);
}

TEST(GetLineTest, ALostEchoIsNotShownLocally) {
  TerminalCall call("abc\r");
  Terminal& t = *call.terminal;
  // The connection drops after two bytes, so the echo of the c never goes out, and the local
  // screen stops at the same letter as the caller's.
  call.port->DropCarrierAfterWritten(2);
  EXPECT_THROW(t.GetLine(), CarrierLostEnd);
  EXPECT_EQ(call.Row(1), "ab");
}

// --- AnyKeyPause.

TEST(AnyKeyPauseTest, AKeyAlreadyWaitingEndsItAtOnce) {
  TerminalCall call("\n");
  Terminal& t = *call.terminal;
  t.SetUpColour(true);
  t.AnyKeyPause();
  // The prompt starts on a new line in bright yellow on black, which is why it is found on row 2.
  // The key is a line feed, so that counts as a key as well.
  EXPECT_EQ(call.port->Written(), "\r\n\x1b[1;33;40m" + std::string(kAnyKeyLine));
  // A purge before the wait would throw away the key already typed and leave the pause waiting for
  // another.
  EXPECT_EQ(call.port->purgeCalls, 0);
  EXPECT_EQ(call.port->Unread(), "");
  EXPECT_EQ(call.clock.Slept(), milliseconds(0));
  EXPECT_EQ(call.Row(2), std::string(kAnyKeyLine));
}

// --- PauseSeconds.

TEST(PauseSecondsTest, WholeSecondStepsOfTheWallClock) {
  const struct {
    int startMillisecond;
    int seconds;
    int slept;
  } cases[] = {{0, 3, 3000}, {500, 3, 2500}, {999, 3, 2001}, {250, 1, 750}, {0, 0, 0}, {0, -2, 0}};
  for (const auto& c : cases) {
    TerminalCall call("keys", /*remote=*/true);
    call.clock.Set({2026, 12, 22, 10, 0, 0, c.startMillisecond});
    call.terminal->PauseSeconds(c.seconds);
    EXPECT_EQ(call.clock.Slept(), milliseconds(c.slept)) << c.startMillisecond << " " << c.seconds;
    EXPECT_EQ(call.port->Unread(), "keys");  // the port is not read
    EXPECT_FALSE(call.port->CarrierLost());
  }
}

TEST(PauseSecondsTest, ALocalKeyEndsItAtTheEndOfItsStep) {
  TerminalCall call;
  call.clock.Set({2026, 12, 22, 23, 59, 58, 500});  // steps across midnight too
  call.keyboard->PressAt(milliseconds(1200), "x");
  call.terminal->PauseSeconds(30);
  // The steps end 500 and 1500 ms after the start. The key at 1200 falls in the second, so the
  // pause stops at 1500 instead of running its 30 seconds, and the key is used up.
  EXPECT_EQ(call.clock.Slept(), milliseconds(1500));
  EXPECT_EQ(call.keyboard->Left(), 0u);
}

TEST(PauseSecondsTest, FlushesFirst) {
  TerminalCall call;
  call.terminal->SendText("  Returning to main menu.");
  call.terminal->PauseSeconds(2);
  // Output held back by SendText must go out before the pause, or the caller would see the message
  // only after it.
  EXPECT_EQ(call.port->unflushed, 0u);
}

}  // namespace
}  // namespace meridane::testing
