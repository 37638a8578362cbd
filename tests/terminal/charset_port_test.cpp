// The translation for terminals that show UTF-8, and the probe that tells
// them from PC terminals, on a scripted caller and a fake clock; the caller's
// screen is drawn by a terminal emulator of the kind the caller has.
#include "terminal/charset_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/caller_screen.h"
#include "support/fake_clock.h"
#include "support/scripted_port.h"
#include "terminal/terminal.h"

namespace meridane::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

const std::string kDoubleLine = "\xe2\x95\x90";  // U+2550

TEST(CharsetPortTest, EveryUpperByteGoesAsItsPcCharacter) {
  const struct {
    std::string sent;
    bool colorOn;
    std::string wire;
  } cases[] = {
      {"\xcd\xcd", false, kDoubleLine + kDoubleLine},
      {"caf\x82 \xb3\xdb\xff", false, "caf\xc3\xa9 \xe2\x94\x82\xe2\x96\x88\xc2\xa0"},
      {"\x80\xfe", false, "\xc3\x87\xe2\x96\xa0"},
      // Bytes below 128 are not touched: controls, colours, line ends.
      {"\x1b[1;33;40mA\r\n\b \b\x07", true, "\x1b[1;33;40mA\r\n\b \b\x07"},
      // A form feed clears a terminal of today only with the ANSI sequence.
      {"\f", true, "\f\x1b[H\x1b[2J"},
      {"\f", false, "\f"},
      // Runs of plain bytes between translated ones go as they are.
      {"ab\fc\xcd d\xcd", true, "ab\f\x1b[H\x1b[2Jc" + kDoubleLine + " d" + kDoubleLine},
      {"ab\fc\xcd", false, "ab\fc" + kDoubleLine},
  };
  for (const auto& c : cases) {
    auto line = std::make_unique<ScriptedPort>();
    ScriptedPort& caller = *line;
    CharsetPort port(std::move(line), c.colorOn);
    port.WriteString(c.sent);
    EXPECT_EQ(caller.TakeWritten(), c.wire) << ::testing::PrintToString(c.sent);
    // One character at a time (as erasing sends) gives the same bytes.
    for (char ch : c.sent) EXPECT_TRUE(port.WriteChar(static_cast<unsigned char>(ch)));
    EXPECT_EQ(caller.TakeWritten(), c.wire) << ::testing::PrintToString(c.sent);
  }
}

TEST(CharsetPortTest, AKeyTypedAsUtf8IsOneKeyOrNone) {
  const struct {
    std::string typed;
    std::string keys;
  } cases[] = {
      {"abc\r", "abc\r"},
      {"\xc3\xa9", "\x82"},              // é
      {"\xe2\x95\x90", "\xcd"},          // the double line
      {"\xc2\xa0", "\xff"},              // no-break space
      {"\xe2\x82\xac", ""},              // the euro sign: not on the PC
      {"\xf0\x9f\x98\x80x", "x"},        // an emoji: not on the PC
      {"\xe2\x98\xba", ""},              // a smiley would be control byte 1
      {"\xc1\x81", ""},                  // an overlong A
      {"\xa9x", "x"},                    // a continuation byte on its own
      {"\xc3x", "x"},                    // a sequence cut short
      {"\xc3\xa9\xc3\xa9", "\x82\x82"},  // two, one after the other
      {"\x82", ""},                      // a PC byte is not UTF-8
      // A Latin letter the PC set lacks goes on by its character.
      {"\xc5\x82", "\x1b[322u"},    // ł
      {"\xc5\x92x", "\x1b[338ux"},  // Œ
      {"\xc8\x9b", "\x1b[539u"},    // ț
      {"\xce\xbb", ""},             // λ: Greek beyond the PC set
      {"\xd0\x96", ""},             // Ж
      {"\xe4\xb8\xad", ""},         // a CJK character
  };
  for (const auto& c : cases) {
    auto line = std::make_unique<ScriptedPort>(c.typed);
    line->SetHangUpWhenExhausted(false);
    CharsetPort port(std::move(line), true);
    std::string keys;
    while (port.DataWaiting()) keys.push_back(static_cast<char>(port.ReadChar()));
    EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.typed);
  }
}

TEST(CharsetPortTest, ASequenceSplitAcrossReadsIsStillOneKeyAndAPurgeDropsItsStart) {
  auto line = std::make_unique<ScriptedPort>("\xe2\x95");
  ScriptedPort& caller = *line;
  caller.SetHangUpWhenExhausted(false);
  CharsetPort port(std::move(line), true);
  EXPECT_FALSE(port.DataWaiting());
  caller.Feed("\x90");
  ASSERT_TRUE(port.DataWaiting());
  EXPECT_EQ(port.ReadChar(), 0xcd);
  caller.Feed("\xe2\x95");
  EXPECT_FALSE(port.DataWaiting());
  port.PurgeInput();
  caller.Feed("\x90z");
  ASSERT_TRUE(port.DataWaiting());
  EXPECT_EQ(port.ReadChar(), 'z');
}

// Texts are looked at a word at a time: a translated byte, or a run of them,
// wherever it falls in a word and whatever surrounds it, goes as it does
// one character at a time.
TEST(CharsetPortTest, ATextGoesAsItsCharactersOneByOneWhereverTheyFall) {
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (const bool colorOn : {false, true}) {
    for (const std::string& translated :
         {"\xcd"s, "\f"s, "\x80\xff"s, "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb"s, "\f\xb3\f"s,
          "\x0b\x0d\x7f"s}) {
      for (std::size_t at = 0; at <= 17; ++at) {
        const std::string sent = plain.substr(0, at) + translated + plain.substr(at);
        auto line = std::make_unique<ScriptedPort>();
        ScriptedPort& caller = *line;
        CharsetPort port(std::move(line), colorOn);
        for (char ch : sent) port.WriteChar(static_cast<unsigned char>(ch));
        const std::string oneByOne = caller.TakeWritten();
        port.WriteString(sent);
        EXPECT_EQ(caller.TakeWritten(), oneByOne) << colorOn << ::testing::PrintToString(sent);
        EXPECT_EQ(TranslateToUtf8(sent, colorOn), oneByOne);
      }
    }
  }
}

TEST(CharsetPortTest, AHangUpSeenBelowIsSeenAbove) {
  for (const std::string& text : {"\xcd"s, "plain"s}) {
    auto line = std::make_unique<ScriptedPort>();
    ScriptedPort& caller = *line;
    CharsetPort port(std::move(line), true);
    caller.DropCarrier();
    port.WriteString(text);
    EXPECT_TRUE(port.CarrierLost()) << text;
  }
}

// A UTF-8 caller's line: a letter the PC set has is kept as its byte, one it
// lacks as its plain form, echoed as kept; a letter of a script with no plain
// form is refused, neither echoed nor kept; no such letter opens a menu.
TEST(CharsetPortTest, ALetterThePcSetLacksIsKeptAsItsPlainFormOrRefused) {
  const struct {
    const char* name;
    std::string typed;
    bool upperCase;
    std::string line;  // in the PC set
    std::string echo;  // as the caller's terminal is sent it
  } cases[] = {
      {"Polish",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba\r",
       false,
       "L\xa2"
       "dz",
       "L\xc3\xb3"
       "dz\r\n"},
      {"Czech, upper case", "\xc5\x99\xc5\xa1\xc5\xbe\xc4\x8d\r", true, "RSZC", "RSZC\r\n"},
      {"Hungarian", "\xc5\x91\xc5\xb1\r", false, "ou", "ou\r\n"},
      {"Turkish and Romanian", "\xc4\x9f\xc8\x99\xc8\x9b\r", true, "GST", "GST\r\n"},
      {"two letters for one", "\xc5\x92uvre \xc3\xbe\r", true, "OEUVRE TH", "OEUVRE TH\r\n"},
      {"sharp s of the PC set",
       "Stra\xc3\x9f"
       "e\r",
       true,
       "STRA\xe1"
       "E",
       "STRA\xc3\x9f"
       "E\r\n"},
      {"Greek, Cyrillic, CJK and emoji refused",
       "a\xce\xbb\xd0\x96\xe4\xb8\xad\xf0\x9f\x98\x80"
       "b\r",
       false, "ab", "ab\r\n"},
      {"a letter key erased like any", "x\xc5\x82\b\r", false, "x", "xl\b \b\r\n"},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    Terminal t(std::make_unique<LocalConsole>(), clock);
    auto line = std::make_unique<ScriptedPort>(c.typed);
    ScriptedPort& caller = *line;
    t.AttachPort(std::make_unique<CharsetPort>(std::move(line), false), 1);
    t.upperCaseInput = c.upperCase;
    EXPECT_EQ(t.GetLine(), c.line) << c.name;
    EXPECT_EQ(caller.Written(), c.echo) << c.name;
  }
  // At a menu, ř and š are not R and S.
  FakeClock clock;
  Terminal t(std::make_unique<LocalConsole>(), clock);
  auto line = std::make_unique<ScriptedPort>("\xc5\x99\xc5\xa1x");
  ScriptedPort& caller = *line;
  t.AttachPort(std::make_unique<CharsetPort>(std::move(line), false), 1);
  t.allowedKeys = "RSX";
  EXPECT_EQ(t.GetKey(), "X");
  EXPECT_EQ(caller.Written(), "");
}

// The door's output through the terminal, on the screen of a terminal of
// today: the title's double line and a cleared screen.
TEST(CharsetPortTest, AUtf8TerminalShowsTheDoubleLinesAndIsCleared) {
  FakeClock clock;
  Terminal t(std::make_unique<LocalConsole>(), clock);
  auto line = std::make_unique<ScriptedPort>();
  ScriptedPort& caller = *line;
  t.AttachPort(std::make_unique<CharsetPort>(std::move(line), true), 1);
  t.SetUpColour(true);
  CallerScreen screen(CallerScreen::Emulation::Utf8);
  screen.Feed("left over from the BBS\r\n");
  t.ClearScreen();
  t.SetColour(Colour::White);
  t.SendLine(" Coinvale BBS");
  t.SetColour(Colour::Red);
  t.SendLine(' ' + std::string(12, '\xcd'));
  t.Flush();
  screen.Feed(caller.Written());
  EXPECT_EQ(screen.Text(), " Coinvale BBS\n ════════════");
  EXPECT_EQ(screen.Colour(2, 2), 9);  // bold red
}

struct ProbeCase {
  const char* name;
  bool colorOn;
  std::string answer;  // what the caller's terminal sends back
  Charset found;
  milliseconds waited;
};

TEST(CharsetProbeTest, TheTerminalsAnswerDecides) {
  const ProbeCase cases[] = {
      {"UTF-8 terminal", true, "\x1b[3;2R", Charset::Utf8, milliseconds(0)},
      {"PC terminal", true, "\x1b[3;3R", Charset::Cp437, milliseconds(0)},
      {"keys typed before the answer", true, "xy\x1b[12;2R", Charset::Utf8, milliseconds(0)},
      {"no answer", true, "", Charset::Cp437, milliseconds(1000)},
      {"something else", true, "\x1b[?1;2c", Charset::Cp437, milliseconds(1000)},
      {"plain mode", false, "\x1b[3;2R", Charset::Cp437, milliseconds(0)},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    ScriptedPort caller;
    caller.SetHangUpWhenExhausted(false);
    if (!c.answer.empty()) caller.Answer(c.answer);
    EXPECT_EQ(ProbeCharset(caller, clock, c.colorOn), c.found);
    EXPECT_EQ(clock.Monotonic(), c.waited);
    EXPECT_EQ(caller.Written(), c.colorOn ? "\r\xc3\xa9\x1b[6n\r\x1b[K" : "");
  }
}

// The probe drawn by real terminal emulators: each answers from its own
// cursor, and the line is blank again afterwards.
TEST(CharsetProbeTest, EmulatorsAnswerAndNothingIsLeftOnTheirScreens) {
  for (const auto emulation :
       {CallerScreen::Emulation::Utf8, CallerScreen::Emulation::SingleByte}) {
    const bool utf8 = emulation == CallerScreen::Emulation::Utf8;
    SCOPED_TRACE(utf8 ? "UTF-8" : "single byte");
    CallerScreen screen(emulation);
    screen.Feed("Connected.\r\nabc");
    FakeClock clock;
    ScriptedPort caller;
    caller.SetHangUpWhenExhausted(false);
    // The emulator draws what the door sent and answers it.
    struct Relay final : public SerialPort {
      ScriptedPort& line;
      CallerScreen& screen;
      Relay(ScriptedPort& l, CallerScreen& s) : line(l), screen(s) {}
      void Close() override {}
      void PurgeInput() override {}
      bool DataWaiting() override {
        screen.Feed(line.TakeWritten());
        line.Feed(screen.Replies());
        return line.DataWaiting();
      }
      unsigned char ReadChar() override { return line.ReadChar(); }
      bool WriteChar(unsigned char c) override { return line.WriteChar(c); }
      void WriteString(std::string_view text) override { line.WriteString(text); }
      std::string Identification() const override { return ""; }
    } relay(caller, screen);
    EXPECT_EQ(ProbeCharset(relay, clock, true), utf8 ? Charset::Utf8 : Charset::Cp437);
    screen.Feed(caller.TakeWritten());
    EXPECT_EQ(screen.Text(), "Connected.");
    EXPECT_EQ(screen.CursorColumn(), 1);
  }
}

TEST(CharsetProbeTest, TheSettingChoosesThePort) {
  FakeClock clock;
  auto plain = std::make_unique<ScriptedPort>();
  SerialPort* kept = plain.get();
  // CP437: the port itself, nothing sent.
  auto port = PortForCharset(std::move(plain), CharsetSetting::Cp437, true, clock);
  EXPECT_EQ(port.get(), kept);
  EXPECT_EQ(static_cast<ScriptedPort*>(kept)->Written(), "");
  // UTF-8: translated, nothing asked.
  port = PortForCharset(std::move(port), CharsetSetting::Utf8, true, clock);
  EXPECT_NE(port.get(), kept);
  port->WriteString("\xcd");
  EXPECT_EQ(static_cast<ScriptedPort*>(kept)->Written(), kDoubleLine);
  // AUTO without an answer: the port itself after a second.
  auto silent = std::make_unique<ScriptedPort>();
  silent->SetHangUpWhenExhausted(false);
  SerialPort* quiet = silent.get();
  EXPECT_EQ(PortForCharset(std::move(silent), CharsetSetting::Auto, true, clock).get(), quiet);
  EXPECT_EQ(clock.Monotonic(), milliseconds(1000));
}

}  // namespace
}  // namespace meridane::testing
