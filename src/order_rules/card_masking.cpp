#include "order_rules/card_masking.h"

#include <vector>

namespace meridane {
namespace {

constexpr std::size_t kVisibleDigits = 4;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where the number goes on after the digit before `at`: `at` itself when a
// digit stands there, the digit after a short run of separators, or npos.
std::size_t NextDigit(std::string_view text, std::size_t at) {
  if (at < text.size() && IsDigit(text[at])) return at;
  std::size_t end = at;
  while (end < text.size() && end - at <= kMaxSeparatorRun && IsNumberSeparator(text[end])) ++end;
  if (end == at || end - at > kMaxSeparatorRun || end >= text.size() || !IsDigit(text[end])) {
    return std::string_view::npos;
  }
  return end;
}

void MaskAllButLastFour(std::string& text, const std::vector<std::size_t>& digits) {
  for (std::size_t k = 0; k + kVisibleDigits < digits.size(); ++k) text[digits[k]] = '*';
}

}  // namespace

bool IsNumberSeparator(char c) {
  if (c == ' ' || c == '\t') return true;
  if (c == ':' || c == '*') return false;
  return (c >= '!' && c <= '/') || (c >= ';' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

std::string MaskedCardNumber(std::string_view cardNumber) {
  std::string masked(cardNumber);
  if (masked.size() > kVisibleDigits) {
    masked.replace(0, masked.size() - kVisibleDigits, masked.size() - kVisibleDigits, '*');
  }
  return masked;
}

std::string MaskCardNumberIn(std::string text, std::string_view cardNumber) {
  if (cardNumber.size() <= kVisibleDigits) return text;
  std::vector<std::size_t> digits;  // where the number's digits stand in the text
  // Every start is tried on the text as masked so far: a match that shares
  // digits with one already masked holds a "*" and is masked already.
  for (std::size_t start = text.find(cardNumber.front()); start != std::string::npos;
       start = text.find(cardNumber.front(), start + 1)) {
    digits.assign(1, start);
    while (digits.size() < cardNumber.size()) {
      const std::size_t next = NextDigit(text, digits.back() + 1);
      if (next == std::string_view::npos || text[next] != cardNumber[digits.size()]) break;
      digits.push_back(next);
    }
    if (digits.size() == cardNumber.size()) MaskAllButLastFour(text, digits);
  }
  return text;
}

std::string MaskLongDigitRuns(std::string text) {
  std::vector<std::size_t> digits;  // a run's digits, where they stand
  std::vector<std::size_t> groups;  // where in `digits` each group of the run starts
  for (std::size_t at = 0; at < text.size();) {
    if (!IsDigit(text[at])) {
      ++at;
      continue;
    }
    digits.assign(1, at);
    groups.assign(1, 0);
    for (std::size_t next = NextDigit(text, at + 1); next != std::string_view::npos;
         next = NextDigit(text, next + 1)) {
      if (next != digits.back() + 1) groups.push_back(digits.size());
      digits.push_back(next);
    }
    groups.push_back(digits.size());
    // Every stretch of whole groups that may be one card number is masked
    // as one; a stretch too long for a card is not one (a number, its
    // expiry and an amount in one line of a request), unless it is a single
    // group.
    for (std::size_t first = 0; first + 1 < groups.size(); ++first) {
      for (std::size_t last = first + 1; last < groups.size(); ++last) {
        const std::size_t count = groups[last] - groups[first];
        if (count > kLongestCardNumber && last > first + 1) break;
        if (count < kShortestCardNumber) continue;
        for (std::size_t k = groups[first]; k + kVisibleDigits < groups[last]; ++k) {
          text[digits[k]] = '*';
        }
      }
    }
    at = digits.back() + 1;
  }
  return text;
}

}  // namespace meridane
