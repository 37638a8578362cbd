#include "order_rules/bad_card_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace meridane {
namespace {

constexpr std::uint32_t kRow = 256;
// Stretches scanned side by side: independent automata keep the processor's
// load units busy where one automaton would wait on each of its own steps.
constexpr std::size_t kStreams = 8;
// Below this a block is scanned as one stretch.
constexpr std::size_t kParallelMinimum = 16 * 1024;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

BadCardMatcher::BadCardMatcher(std::string_view cardNumber) {
  std::string digits;
  for (char c : cardNumber) {
    if (IsDigit(c)) digits.push_back(c);
  }
  const std::size_t length = digits.size();
  table_.assign((length + 1) * kRow, 0);
  accept_ = static_cast<std::uint32_t>(length * kRow);
  if (length < 2) {
    // Nothing can match: the start state only ever leads back to itself.
    accept_ = static_cast<std::uint32_t>(-1);
    return;
  }

  // The automaton of the card's digits: state s means the last s digits of
  // the current line are the card's first s. A digit moves it as in
  // Knuth-Morris-Pratt, a line end resets it, any other byte leaves it.
  // The whole-number state absorbs everything: a match stays a match.
  std::vector<std::array<std::uint32_t, 10>> next(length + 1);
  std::size_t fallback = 0;
  for (std::size_t s = 0; s < length; ++s) {
    next[s] = s == 0 ? std::array<std::uint32_t, 10>{} : next[fallback];
    const int digit = digits[s] - '0';
    next[s][digit] = static_cast<std::uint32_t>(s + 1);
    if (s > 0) fallback = next[fallback][digit];
  }
  for (std::size_t s = 0; s <= length; ++s) {
    std::uint32_t* row = &table_[s * kRow];
    for (std::uint32_t byte = 0; byte < kRow; ++byte) {
      if (s == length) {
        row[byte] = accept_;
      } else if (byte >= '0' && byte <= '9') {
        row[byte] = next[s][byte - '0'] * kRow;
      } else if (byte == '\n' || byte == '\r') {
        row[byte] = 0;
      } else {
        row[byte] = static_cast<std::uint32_t>(s * kRow);
      }
    }
  }
}

std::uint32_t BadCardMatcher::Run(std::uint32_t state, const unsigned char* begin,
                                  const unsigned char* end) const {
  const std::uint32_t* table = table_.data();
  for (const unsigned char* p = begin; p != end; ++p) state = table[state + *p];
  return state;
}

bool BadCardMatcher::Feed(std::string_view block) {
  if (matched_ || accept_ == static_cast<std::uint32_t>(-1)) return matched_;
  const auto* data = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();

  if (size < kParallelMinimum) {
    state_ = Run(state_, data, data + size);
    matched_ = state_ == accept_;
    return matched_;
  }

  // Cut the block into stretches that each begin a line, so that every
  // stretch but the first starts from the reset state.
  std::array<std::size_t, kStreams + 1> starts{};
  std::size_t count = 1;
  for (std::size_t k = 1; k < kStreams; ++k) {
    const std::size_t from = std::max(k * (size / kStreams), starts[count - 1]);
    const void* newline = std::memchr(data + from, '\n', size - from);
    if (newline == nullptr) break;
    const std::size_t start =
        static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - data) + 1;
    if (start >= size) break;
    starts[count++] = start;
  }
  starts[count] = size;

  std::array<std::uint32_t, kStreams> states{};
  states[0] = state_;
  std::size_t shortest = size;
  for (std::size_t k = 0; k < count; ++k) shortest = std::min(shortest, starts[k + 1] - starts[k]);

  const std::uint32_t* table = table_.data();
  if (count == kStreams) {
    std::array<const unsigned char*, kStreams> cursor;
    for (std::size_t k = 0; k < kStreams; ++k) cursor[k] = data + starts[k];
    for (std::size_t i = 0; i < shortest; ++i) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kStreams; ++k) states[k] = table[states[k] + cursor[k][i]];
    }
    for (std::size_t k = 0; k < kStreams; ++k) {
      states[k] = Run(states[k], cursor[k] + shortest, data + starts[k + 1]);
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      states[k] = Run(states[k], data + starts[k], data + starts[k + 1]);
    }
  }

  for (std::size_t k = 0; k < count; ++k) matched_ = matched_ || states[k] == accept_;
  state_ = states[count - 1];
  return matched_;
}

bool IsCardInBadList(std::string_view list, std::string_view cardNumber) {
  BadCardMatcher matcher(cardNumber);
  return matcher.Feed(list);
}

}  // namespace meridane
