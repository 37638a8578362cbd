/*
 * Rewrites CP437 text byte by byte, going through Unicode to find each plain form, and separately
 * tells by fixed code ranges whether Greek letters are present.
 */
#include "order_rules/ascii_letters.h"

#include "terminal/cp437.h"
#include "terminal/plain_letters.h"

namespace meridane {
namespace {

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
    // Bytes below 0x80 skip the lookup; an empty form means the byte is kept. A form may be longer
    // than its byte, as æ gives ae.
    const std::string_view form = c >= 0x80 ? PlainFormOf(Cp437ToUnicode(c)) : "";
    if (form.empty()) {
      plain += byte;
    } else {
      plain += form;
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
