#include "sysop/terminal_text.h"

#include <cstdint>
#include <cstring>

#include "terminal/cp437.h"

namespace meridane {
namespace {

void AddEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0f];
}

// The length of the valid UTF-8 sequence at `at` that encodes a printable
// character (not C1), or 0.
std::size_t PrintableSequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  if (overlong || surrogate || code > 0x10ffff || (code >= 0x80 && code <= 0x9f)) return 0;
  return length;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[at++];
    } else if (const std::size_t length = byte >= 0x80 ? PrintableSequence(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      AddEscaped(out, byte);
      ++at;
    }
  }
  return out;
}

std::string Cp437AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

std::string ReportTextShown(std::string_view text) {
  return TerminalSafe(Cp437AsUtf8(text));
}

namespace {

// Whether any of the eight bytes of `word` is not printable ASCII (below
// 0x20, or 0x7f and above).
bool HoldsUnprintable(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below = (word - 0x20 * kOnes) & ~word;
  const std::uint64_t above = word | (word + kOnes);
  return ((below | above) & kHighs) != 0;
}

}  // namespace

void AppendReportTextShown(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::uint64_t word = 0; plain + 8 <= text.size(); plain += 8) {
    std::memcpy(&word, text.data() + plain, 8);
    if (HoldsUnprintable(word)) break;
  }
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f) ++plain;
  out.append(text.substr(0, plain));
  // Each byte is a character of its own on both sides, so the rest is
  // shown as it would be with the plain part before it.
  if (plain < text.size()) out += ReportTextShown(text.substr(plain));
}

}  // namespace meridane
