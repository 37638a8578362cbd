#include "order_rules/bad_card_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meridane {
namespace {

constexpr std::uint32_t kRow = 256;
constexpr std::uint32_t kClasses = 12;
constexpr std::uint32_t kPairRow = kClasses * kClasses;
// Pair steps worked out for each stretch at a time, on the stack.
constexpr std::size_t kChunk = 256;
// Stretches scanned side by side: independent automata keep the processor's
// load units busy where one automaton would wait on each of its own steps.
constexpr std::size_t kStreams = 8;
// Below this a block is scanned as one stretch.
constexpr std::size_t kParallelMinimum = 16 * 1024;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

#if defined(__SSE2__)
// The pairs of the 2 * count bytes at `data`, one a byte at `out`: sixteen
// pairs from each 32 bytes.
void PairsOf(const unsigned char* data, std::size_t count, unsigned char* out) {
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eleven = _mm_set1_epi8(11);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i twelve = _mm_set1_epi16(12);
  const auto classes = [&](__m128i bytes) {
    const __m128i value = _mm_sub_epi8(bytes, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
    const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    const __m128i other = _mm_sub_epi8(eleven, _mm_and_si128(end, one));
    return _mm_or_si128(_mm_and_si128(digit, value), _mm_andnot_si128(digit, other));
  };
  // Each 16-bit lane holds a pair: its first byte low, its second high.
  const auto pairs = [&](__m128i c) {
    return _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c, low), twelve), _mm_srli_epi16(c, 8));
  };
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i first = classes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i)));
    const __m128i second =
        classes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(pairs(first), pairs(second)));
  }
  for (; i < count; ++i) {
    const auto classOf = [](unsigned char byte) -> unsigned {
      if (byte >= '0' && byte <= '9') return byte - '0';
      return byte == '\n' || byte == '\r' ? 10 : 11;
    };
    out[i] = static_cast<unsigned char>(classOf(data[2 * i]) * kClasses + classOf(data[2 * i + 1]));
  }
}
#endif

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

  // The same automaton two bytes a step, each byte by a byte of its class.
  const unsigned char example[kClasses] = {'0', '1', '2', '3', '4',  '5',
                                           '6', '7', '8', '9', '\n', 'x'};
  pairs_.assign((length + 1) * kPairRow, 0);
  for (std::size_t s = 0; s <= length; ++s) {
    for (std::uint32_t first = 0; first < kClasses; ++first) {
      const std::uint32_t middle = table_[s * kRow + example[first]];
      for (std::uint32_t second = 0; second < kClasses; ++second) {
        pairs_[s * kPairRow + first * kClasses + second] =
            table_[middle + example[second]] / kRow * kPairRow;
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

  if (count == kStreams) {
    std::array<const unsigned char*, kStreams> cursor;
    for (std::size_t k = 0; k < kStreams; ++k) cursor[k] = data + starts[k];
#if defined(__SSE2__)
    // Two bytes a step: one look-up and one load of a pair where a byte at a
    // time takes two loads and two look-ups, and loads are what the scan is
    // short of.
    const std::uint32_t* pairs = pairs_.data();
    for (std::size_t k = 0; k < kStreams; ++k) states[k] = states[k] / kRow * kPairRow;
    alignas(16) unsigned char chunk[kStreams][kChunk];
    const std::size_t steps = shortest / 2;
    for (std::size_t done = 0; done < steps; done += kChunk) {
      const std::size_t n = std::min(kChunk, steps - done);
      for (std::size_t k = 0; k < kStreams; ++k) PairsOf(cursor[k] + 2 * done, n, chunk[k]);
      for (std::size_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kStreams; ++k) states[k] = pairs[states[k] + chunk[k][i]];
      }
    }
    for (std::size_t k = 0; k < kStreams; ++k) states[k] = states[k] / kPairRow * kRow;
    const std::size_t scanned = 2 * steps;
#else
    const std::uint32_t* table = table_.data();
    const std::size_t scanned = shortest;
    for (std::size_t i = 0; i < shortest; ++i) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kStreams; ++k) states[k] = table[states[k] + cursor[k][i]];
    }
#endif
    for (std::size_t k = 0; k < kStreams; ++k) {
      states[k] = Run(states[k], cursor[k] + scanned, data + starts[k + 1]);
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
