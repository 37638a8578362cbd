/*
 * Small text and number helpers that work byte by byte without the locale. ReplaceChar and
 * ProperCase change the caller's string in place, TrimBlanks returns a view into the caller's
 * text, which must outlive it, and the other text functions return new strings.
 */
#include "hostdata/text_helpers.h"

#include <limits>

namespace meridane {

void ReplaceChar(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty() || text.empty()) return;
  const char target = from.front();
  // Both characters are copied before the loop, so the views may even point into `text`.
  const char replacement = to.empty() ? '\0' : to.front();
  for (char& c : text) {
    if (c == target) c = replacement;
  }
}

void ProperCase(std::string& text) {
  bool wordStart = true;
  for (char& c : text) {
    if (wordStart) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    // Only a blank or an apostrophe starts a word, so MARY-ANN becomes Mary-ann.
    wordStart = c == ' ' || c == '\'';
  }
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string CleanAnswer(std::string_view typed) {
  // UpperCase copies the trimmed view, so the answer does not depend on `typed` afterwards: " yes
  // " gives "YES".
  return UpperCase(TrimBlanks(typed));
}

std::string KeepChars(std::string_view text, std::string_view allowed) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    // Repeats are kept: "5-5a" with the digits allowed gives "55".
    if (allowed.find(c) != std::string_view::npos) kept.push_back(c);
  }
  return kept;
}

std::string WithLeadingBlank(std::int64_t number) {
  std::string text = std::to_string(number);
  return number < 0 ? text : " " + text;
}

std::int32_t ClampToInt32(std::int64_t value) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  // Compared in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead of wrapping
  // round.
  return static_cast<std::int32_t>(value < kLow ? kLow : (value > kHigh ? kHigh : value));
}

bool Contains(std::string_view text, std::string_view part) {
  // An empty `part` is found in every text, even an empty one.
  return text.find(part) != std::string_view::npos;
}

}  // namespace meridane
