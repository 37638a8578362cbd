/*
 * Turns a Unicode character into ASCII letters by lookup, keeping no state. ASCII letters are cut
 * from one string, the blocks U+00C0 to U+017F are indexed by offset, and a switch takes the
 * scattered code points beyond them. Whatever matches none of these gives an empty view.
 */
#include "terminal/plain_letters.h"

#include <array>

namespace meridane {
namespace {

// U+00C0-U+00FF; × and ÷ are signs.
constexpr std::array<std::string_view, 64> kLatin1 = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",   // C0
    "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // F0
};

// U+0100-U+017F, the capital of each pair first.
constexpr std::array<std::string_view, 128> kExtendedA = {
    "A", "a", "A",  "a",  "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",  // 100
    "D", "d", "E",  "e",  "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",  // 110
    "G", "g", "G",  "g",  "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",  // 120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",  // 130
    "l", "L", "l",  "N",  "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",  // 140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  // 150
    "S", "s", "T",  "t",  "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",  // 160
    "U", "u", "U",  "u",  "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",  // 170
};

}  // namespace

// Every view returned points into a string literal, so it stays valid after the call and needs no
// copy.
std::string_view PlainFormOf(char32_t code) {
  static constexpr std::string_view kAsciiLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (code >= 'A' && code <= 'Z') return kAsciiLetters.substr(code - 'A', 1);
  // The small letters begin at index 26: 'e' is 26 + 4 = 30.
  if (code >= 'a' && code <= 'z') return kAsciiLetters.substr(26 + code - 'a', 1);
  if (code >= 0xC0 && code <= 0xFF) return kLatin1[code - 0xC0];
  // Both tables need one entry for each code point, signs included, or later letters shift. Ł,
  // U+0141, is entry 65, the second in the row marked 140: "L".
  if (code >= 0x100 && code <= 0x17F) return kExtendedA[code - 0x100];
  switch (code) {
    case 0x0192:  // ƒ, a letter of the PC set
      return "f";
    case 0x0218:  // Ș
      return "S";
    case 0x0219:
      return "s";
    case 0x021A:  // Ț
      return "T";
    case 0x021B:
      return "t";
    case 0x1E9E:  // capital sharp s
      return "SS";
    default:
      return "";
  }
}

}  // namespace meridane
