#include "serial/telnet_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

using namespace std::string_literals;

constexpr char kIac = '\xff';

TEST(TelnetFramingTest, OffersEchoSuppressGoAheadAndBinaryAtTheStart) {
  TelnetFraming framing;
  std::string wire;
  framing.Start(wire);
  EXPECT_EQ(wire, "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
}

// Telnet CHARSET, asked of the client only when the door is to decide.
TEST(TelnetFramingTest, AClientThatOffersUtf8IsTakenAtItsWord) {
  const std::string kAsk = "\xff\xfd\x2a"s;                        // DO CHARSET
  const std::string kAccepted = "\xff\xfa\x2a\x02UTF-8\xff\xf0"s;  // ACCEPTED UTF-8
  const std::string kRejected = "\xff\xfa\x2a\x03\xff\xf0"s;
  const struct {
    const char* name;
    std::string received;
    std::string answer;  // what goes back on the wire
    ClientCharset announced;
  } cases[] = {
      {"nothing yet", "", "", ClientCharset::Asking},
      {"refused", "\xff\xfc\x2a"s, "", ClientCharset::Unknown},
      {"willing, no request yet", "\xff\xfb\x2a"s, "", ClientCharset::Asking},
      {"UTF-8 first", "\xff\xfb\x2a\xff\xfa\x2a\x01 UTF-8 ISO-8859-1\xff\xf0"s, kAccepted,
       ClientCharset::Utf8},
      {"utf8 later, other separator", "\xff\xfa\x2a\x01;US-ASCII;utf8\xff\xf0"s, kAccepted,
       ClientCharset::Utf8},
      {"with a translation table", "\xff\xfa\x2a\x01[TTABLE]\x01 UTF-8\xff\xf0"s, kAccepted,
       ClientCharset::Utf8},
      {"no UTF-8", "\xff\xfa\x2a\x01 ISO-8859-1 CP437\xff\xf0"s, kRejected, ClientCharset::Unknown},
      {"a name that only begins so", "\xff\xfa\x2a\x01 UTF-8X\xff\xf0"s, kRejected,
       ClientCharset::Unknown},
      {"an empty request", "\xff\xfa\x2a\x01\xff\xf0"s, kRejected, ClientCharset::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetFraming framing(/*askCharset=*/true);
    std::string wire;
    framing.Start(wire);
    EXPECT_EQ(wire, "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s + kAsk);
    wire.clear();
    std::string typed;
    framing.Receive(c.received + "k", typed, wire);
    EXPECT_EQ(typed, "k");
    EXPECT_EQ(wire, c.answer);
    EXPECT_EQ(framing.Announced(), c.announced);
  }

  // Not asked: the option is refused like any other, a request ignored.
  TelnetFraming framing;
  std::string wire, typed;
  framing.Start(wire);
  wire.clear();
  framing.Receive("\xff\xfb\x2a\xff\xfa\x2a\x01 UTF-8\xff\xf0"s, typed, wire);
  EXPECT_EQ(wire, "\xff\xfe\x2a"s);  // DONT CHARSET
  EXPECT_EQ(framing.Announced(), ClientCharset::Unknown);
}

TEST(TelnetFramingTest, ReceivedBytesLoseEveryCommand) {
  const struct {
    std::string received;
    std::string typed;
  } cases[] = {
      {"abc", "abc"},
      {"\xff\xff", "\xff"},  // IAC IAC is one 255
      {"a\xff\xf1"
       "b",
       "ab"},  // NOP
      {"a\xff\xf9"
       "b",
       "ab"},  // go ahead
      {"a\xff\xfd\x01"
       "b",
       "ab"},  // DO ECHO, the answer to the offer
      {"a\xff\xfa\x18\x00VT100\xff\xf0"
       "b"s,
       "ab"},  // terminal type subnegotiation
      {"a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
       "b"s,
       "ab"},                                         // window size
      {"\xff\xfa\x18\x00x\xff\xffy\xff\xf0z"s, "z"},  // IAC IAC inside a subnegotiation
      {"A\r\0B"s, "A\rB"},                            // Enter as CR NUL
      {"A\r\nB", "A\rB"},                             // Enter as CR LF
      {"A\rB", "A\rB"},                               // a lone CR in binary mode
      {"\r\r\n\n", "\r\r\n"},                         // only the byte right after a CR goes
      {"\n\0x"s, "\n\0x"s},                           // LF and NUL on their own stay
      {"\x80\xcd\xfe", "\x80\xcd\xfe"},               // 8-bit bytes pass
  };
  for (const auto& c : cases) {
    TelnetFraming framing;
    std::string typed, wire;
    framing.Start(wire);
    framing.Receive(c.received, typed, wire);
    EXPECT_EQ(typed, c.typed) << testing::PrintToString(c.received);
  }
}

TEST(TelnetFramingTest, SequencesSplitAcrossReadsAreHandledWhole) {
  const std::string received = "x\xff\xfa\x18\x00VT100\xff\xf0y\r\nz\xff\xffw"s;
  TelnetFraming framing;
  std::string typed, wire;
  framing.Start(wire);
  for (char c : received) framing.Receive(std::string(1, c), typed, wire);
  EXPECT_EQ(typed, "xy\rz\xffw");
}

TEST(TelnetFramingTest, ALongSubnegotiationIsSkippedWhole) {
  TelnetFraming framing;
  std::string typed, wire;
  framing.Start(wire);
  const std::string body(20000, 'q');
  framing.Receive("a\xff\xfa\x18"s + body + "\xff\xf0" + "b", typed, wire);
  EXPECT_EQ(typed, "ab");
}

TEST(TelnetFramingTest, AnswersNegotiationsAndRefusesWhatItDoesNotOffer) {
  const struct {
    std::string received;
    std::string answer;
  } cases[] = {
      {"\xff\xfd\x18", "\xff\xfc\x18"},  // DO TTYPE: WONT
      {"\xff\xfb\x1f", "\xff\xfe\x1f"},  // WILL NAWS: DONT
      {"\xff\xfb\x01", "\xff\xfe\x01"},  // WILL ECHO: DONT (no echo loop)
      {"\xff\xfb\x03", "\xff\xfd\x03"},  // WILL SGA: DO
      {"\xff\xfd\x03", ""},              // DO SGA confirms the offer
      {"\xff\xfb\x00"s, ""},             // WILL BINARY confirms the request
  };
  for (const auto& c : cases) {
    TelnetFraming framing;
    std::string typed, wire;
    framing.Start(wire);
    wire.clear();
    framing.Receive(c.received, typed, wire);
    EXPECT_EQ(wire, c.answer) << testing::PrintToString(c.received);
    EXPECT_EQ(typed, "");
  }
}

TEST(TelnetFramingTest, SendsTextUnchangedButFor255) {
  TelnetFraming framing;
  std::string wire;
  framing.Send(
      "a\xff"
      "b\r\n\x0c\xcd\r\0"s,
      wire);
  EXPECT_EQ(wire,
            "a\xff\xff"
            "b\r\n\x0c\xcd\r\0"s);
  wire.clear();
  framing.Send(std::string(3, kIac), wire);
  EXPECT_EQ(wire, std::string(6, kIac));
}

}  // namespace
}  // namespace meridane
