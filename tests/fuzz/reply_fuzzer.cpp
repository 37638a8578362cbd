// The authoriser's reply file, whatever the program left there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "order_rules/authorization_rules.h"
#include "order_rules/card_masking.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text with every short run of separators between two digits taken
// out, so that a number written in groups reads as one run of digits.
std::string Joined(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && meridane::IsNumberSeparator(text[end])) ++end;
    const bool between = end > at && at > 0 && IsDigit(text[at - 1]) && end < text.size() &&
                         IsDigit(text[end]) && end - at <= meridane::kMaxSeparatorRun;
    if (end > at) {
      if (!between) out.append(text.substr(at, end - at));
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

// Whether every stretch of whole digit groups of `text` that may be a card
// number (12 to 19 digits, or one group of 12 or more) shows no more than
// its last four digits in `masked`.
bool NoCardLikeRunShown(std::string_view text, std::string_view masked) {
  for (std::size_t first = 0; first < text.size(); ++first) {
    if (!IsDigit(text[first]) || (first > 0 && IsDigit(text[first - 1]))) continue;
    std::size_t digits = 0;
    std::size_t shown = 0;
    std::size_t groups = 0;
    for (std::size_t at = first; at < text.size();) {
      const std::size_t start = at;
      while (at < text.size() && IsDigit(text[at])) {
        ++digits;
        shown += IsDigit(masked[at]) ? 1 : 0;
        ++at;
      }
      if (at == start) break;
      ++groups;
      if (digits > 19 && groups > 1) break;
      if (digits >= 12 && shown > 4) return false;
      const std::size_t gap = at;
      while (at < text.size() && at - gap <= meridane::kMaxSeparatorRun &&
             meridane::IsNumberSeparator(text[at])) {
        ++at;
      }
      if (at == gap || at - gap > meridane::kMaxSeparatorRun) break;
    }
  }
  return true;
}

// Masking keeps every byte but the digits it turns into "*".
bool OnlyDigitsMasked(std::string_view before, std::string_view after) {
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !(IsDigit(before[i]) && after[i] == '*')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto first = meridane::FirstReplyLine(bytes)) {
    const auto tested = meridane::NormalizeReplyLine(*first);
    meridane::IsRetryStatus(tested);
    meridane::ClassifyReply(tested);
  }
  meridane::AuthorizationResponse(bytes);
  // Masking keeps the layout and leaves the number in no layout: neither
  // whole nor in groups.
  constexpr std::string_view kCard = "4111111111111111";
  const std::string masked = meridane::MaskCardNumberIn(std::string(bytes), kCard);
  if (!OnlyDigitsMasked(bytes, masked) || Joined(masked).find(kCard) != std::string::npos) {
    std::abort();
  }
  // With the card not known, no number that may be a card's is left.
  const std::string unknown = meridane::MaskLongDigitRuns(std::string(bytes));
  if (!OnlyDigitsMasked(bytes, unknown) || !NoCardLikeRunShown(bytes, unknown)) {
    std::abort();
  }
  return 0;
}
