/*
 * Feeds KeyDecoder the bytes a terminal client sends, one at a time, and checks which PC keys come
 * out of its queue. Decode builds a fresh decoder for each input, so the table's cases share no
 * state, and turns input still pending at the end into a last entry of the list. The later tests
 * drive one decoder by hand for a very long sequence and for Clear, then check the helpers that
 * tell named keys and letter keys from plain text.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/client_keys.h"

namespace meridane::testing {
namespace {

// The keys of `bytes`, a '|' standing for a pause of the line (no byte within
// the wait) and not fed.
std::vector<std::string> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  for (char c : bytes) {
    if (c == '|') {
      // A pause settles a prefix that could still grow: "\x1b|" gives the Esc key, while "\x1b"
      // alone stays held.
      decoder.Pause();
    } else {
      decoder.Feed(static_cast<unsigned char>(c));
    }
  }
  std::vector<std::string> keys;
  while (decoder.HasKey()) keys.push_back(decoder.NextKey());
  // Pending input becomes an entry of its own, so a case that doesn't expect it fails instead of
  // losing the bytes unseen.
  if (decoder.Holding()) keys.push_back("(held)");
  return keys;
}

std::string K(unsigned char scan) {
  return ExtendedKey(scan);
}

TEST(KeyDecoderTest, EveryRecordedClientKeyIsOneKey) {
  for (const ClientKey& c : kClientKeys) {
    EXPECT_EQ(Decode(c.bytes), std::vector<std::string>{K(c.scanCode)}) << c.client << " " << c.key;
    // Nothing is held back: the key is whole without a wait.
    std::vector<std::string> withLetter = Decode(std::string(c.bytes) + "R");
    EXPECT_EQ(withLetter, (std::vector<std::string>{K(c.scanCode), "R"}))
        << c.client << " " << c.key;
  }
}

TEST(KeyDecoderTest, Table) {
  const std::string esc = "\x1b";
  // A sequence that is complete but stands for no known key still gives one key, this one, and not
  // its raw bytes.
  const std::string none = K(kScanNone);
  // A byte that cannot continue a sequence ends it and is then decoded afresh: "\x1b[1\x1b[A"
  // gives the nameless key, then cursor up. The explicit length 4 keeps the leading NUL, and the
  // split literal "\x9b" "A" keeps the A from being read as a hex digit.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"plain bytes", "aR1\r", {"a", "R", "1", "\r"}},
      {"every other byte as it came",
       std::string("\0\x7f\x08\xff", 4),
       {std::string(1, '\0'), "\x7f", "\x08", "\xff"}},
      {"8-bit CSI is the PC cent sign",
       "\x9b"
       "A",
       {"\x9b", "A"}},
      {"8-bit SS3 is the PC A-ring", "\x8fR", {"\x8f", "R"}},
      {"a lone Esc after the wait", "\x1b|", {esc}},
      {"Esc waits for what follows", "\x1b", {"(held)"}},
      {"Esc Esc", "\x1b\x1b|", {esc, esc}},
      {"Esc then a control byte", "\x1b\r", {esc, "\r"}},
      {"Esc then a PC letter", "\x1b\x84", {esc, "\x84"}},
      {"Alt with a letter", "\x1bR", {none}},
      {"ESC [ alone after the wait", "\x1b[|R", {none, "R"}},
      {"ESC O alone after the wait", "\x1bO|R", {none, "R"}},
      {"parameters held", "\x1b[12;3|", {none}},
      {"any parameters and intermediates", "\x1b[?1;2;3 $q", {none}},
      {"a cursor position report", "\x1b[24;80R", {K(kScanF1 + 2)}},
      {"unknown ~ number", "\x1b[200~x", {none, "x"}},
      {"a huge number", "\x1b[99999999999999999999~", {none}},
      {"unknown final", "\x1b[Z", {none}},
      {"broken by a CR", "\x1b[1;\r", {none, "\r"}},
      {"broken by Esc", "\x1b[1\x1b[A", {none, K(kScanUp)}},
      {"SS3 broken", "\x1bO\x01", {none, "\x01"}},
      {"SS3 with a modifier", "\x1bO2P", {K(kScanF1)}},
      {"linux form broken", "\x1b[[\rx", {none, "\r", "x"}},
      {"linux form beyond F5", "\x1b[[Z", {none}},
      {"two keys back to back", "\x1bOA\x1b[B", {K(kScanUp), K(kScanDown)}},
      // A key reported by its character: only a Latin letter the PC set
      // lacks is a letter; an ASCII code, one with a modifier, a letter
      // without a plain form are keys without a name.
      {"a letter by its character", "\x1b[322u\x1b[338u", {LetterKey("l"), LetterKey("OE")}},
      {"an ASCII code by its character", "\x1b[114u\x1b[49u", {none, none}},
      {"a letter with a modifier", "\x1b[322;5u", {none}},
      {"a private letter form", "\x1b[?322u", {none}},
      {"a Greek letter by its character", "\x1b[955u", {none}},
      {"a huge code by its character", "\x1b[99999999999999999999u", {none}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderTest, ALongSequenceKeepsNothingAndEndsAsOneKey) {
  KeyDecoder decoder;
  decoder.Feed(0x1b);
  decoder.Feed('[');
  // Semicolons and digits are all parameter bytes, so the sequence stays open however many come.
  for (int i = 0; i < 1'000'000; ++i) decoder.Feed(i % 2 ? '7' : ';');
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed('~');
  EXPECT_EQ(decoder.NextKey(), K(kScanNone));
  EXPECT_FALSE(decoder.HasKey());
}

TEST(KeyDecoderTest, ClearForgetsWhatIsHeldAndQueued) {
  KeyDecoder decoder;
  decoder.Feed('a');
  decoder.Feed(0x1b);
  // At this point 'a' is a finished key in the queue and the Esc is held, so Clear has both to
  // drop.
  decoder.Clear();
  EXPECT_FALSE(decoder.Holding());
  EXPECT_FALSE(decoder.HasKey());
  // Had the Esc survived, it would join the R into one nameless key.
  decoder.Feed('R');
  EXPECT_EQ(decoder.NextKey(), "R");
}

TEST(KeyDecoderTest, NamedKeysAreTheExtendedOnesAndEsc) {
  EXPECT_TRUE(IsNamedKey(K(kScanUp)));
  EXPECT_TRUE(IsNamedKey(K(kScanNone)));
  EXPECT_TRUE(IsNamedKey("\x1b"));
  EXPECT_FALSE(IsNamedKey(std::string(1, '\0')));
  EXPECT_FALSE(IsNamedKey("R"));
  EXPECT_FALSE(IsNamedKey("\x1b["));
  // A letter key is no character to show as it is; only its plain form is.
  EXPECT_TRUE(IsNamedKey(LetterKey("OE")));
  EXPECT_EQ(LetterKeyText(LetterKey("OE")), "OE");
  // What is not a letter key gives an empty text, even "l", which is itself the plain form of a
  // letter.
  EXPECT_EQ(LetterKeyText(K(kScanNone)), "");
  EXPECT_EQ(LetterKeyText("l"), "");
}

}  // namespace
}  // namespace meridane::testing
