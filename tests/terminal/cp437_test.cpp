/*
 * Checks the conversions between code page 437 bytes and Unicode in both directions, with UTF-8
 * output for strings.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

TEST(Cp437Test, BytesShowAsTheirPcGlyphs) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {{0, U' '},         {1, U'\u263A'},    {27, U'\u2190'},   {'A', U'A'},
               {127, U'\u2302'},  {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xCD, U'\u2550'},
               {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  EXPECT_EQ(Cp437ToUtf8("\xcd=A"), "\xe2\x95\x90=A");
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  // Byte 0 is left out because it shows as a space, as byte 32 does, and the space can lead back
  // to only one of them.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(byte))), byte);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // no euro sign on the PC
}

}  // namespace
}  // namespace meridane
