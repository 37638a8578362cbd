#include "order_rules/ascii_letters.h"

#include <array>

namespace meridane {
namespace {

// The plain forms of bytes 128-165 of the PC set, in order; empty for the
// currency signs among them, which are not letters.
constexpr std::array<std::string_view, 38> kPlainForms = {
    "C", "u", "e", "a", "a",  "a",  "a", "c", "e", "e", "e", "i", "i",  // 128-140
    "i", "A", "A", "E", "ae", "AE", "o", "o", "o", "u", "u", "y",       // 141-152
    "O", "U", "",  "",  "",   "",   "f", "a", "i", "o", "u", "n", "N",  // 153-165
};
constexpr unsigned char kFirstAccented = 128;
constexpr unsigned char kSharpS = 225;

bool IsGreekLetter(unsigned char c) {
  // 224-235 and 237-238 of the PC set, but for 225, which is read as sharp s.
  return (c >= 224 && c <= 235 && c != kSharpS) || c == 237 || c == 238;
}

}  // namespace

std::string PlainLetters(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= kFirstAccented && c < kFirstAccented + kPlainForms.size()) {
      const std::string_view form = kPlainForms[c - kFirstAccented];
      plain += form.empty() ? std::string_view(&byte, 1) : form;
    } else if (c == kSharpS) {
      plain += "ss";
    } else {
      plain += byte;
    }
  }
  return plain;
}

bool HasLetterWithoutPlainForm(std::string_view text) {
  for (const char byte : text) {
    if (IsGreekLetter(static_cast<unsigned char>(byte))) return true;
  }
  return false;
}

}  // namespace meridane
