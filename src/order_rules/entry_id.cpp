#include "order_rules/entry_id.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace meridane {
namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// The top 32 bits of `hash` as eight hexadecimal digits.
std::string HexId(std::uint64_t hash) {
  constexpr char kHex[] = "0123456789abcdef";
  char digits[8];
  for (int i = 0; i < 8; ++i) digits[i] = kHex[(hash >> (60 - 4 * i)) & 0xF];
  return std::string(digits, sizeof digits);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The sixteen chains in the lanes of two registers, on a processor that
// multiplies eight 64-bit lanes at once: eight bytes of each text gathered,
// then taken a byte at a time, for the texts' common length; then each
// text's rest. (Two registers, as each multiplication waits for the one
// before in its lane.)
[[gnu::target("avx512f,avx512dq")]] void HashesInLanes(const std::string_view* texts,
                                                       std::uint64_t* hashes) {
  std::size_t common = texts[0].size();
  for (std::size_t i = 1; i < kEntryHashesAtOnce; ++i) common = std::min(common, texts[i].size());
  const char* base = texts[0].data();
  alignas(64) long long from[kEntryHashesAtOnce];
  for (std::size_t i = 0; i < kEntryHashesAtOnce; ++i) from[i] = texts[i].data() - base;
  const __m512i offsetsA = _mm512_load_si512(from);
  const __m512i offsetsB = _mm512_load_si512(from + 8);
  const __m512i prime = _mm512_set1_epi64(static_cast<long long>(kFnvPrime));
  const __m512i lowByte = _mm512_set1_epi64(0xff);
  __m512i a = _mm512_set1_epi64(static_cast<long long>(kEntryHashStart));
  __m512i b = a;
  // (The masked forms, with every lane taken: the plain ones start from an
  // undefined register, which the compiler warns of.)
  constexpr __mmask8 kAll = 0xff;
  const __m512i zero = _mm512_setzero_si512();
  std::size_t at = 0;
  for (; at + 8 <= common; at += 8) {
    __m512i eightA = _mm512_mask_i64gather_epi64(zero, kAll, offsetsA, base + at, 1);
    __m512i eightB = _mm512_mask_i64gather_epi64(zero, kAll, offsetsB, base + at, 1);
    for (int i = 0; i < 8; ++i) {
      a = _mm512_mullo_epi64(_mm512_xor_si512(a, _mm512_and_si512(eightA, lowByte)), prime);
      b = _mm512_mullo_epi64(_mm512_xor_si512(b, _mm512_and_si512(eightB, lowByte)), prime);
      eightA = _mm512_maskz_srli_epi64(kAll, eightA, 8);
      eightB = _mm512_maskz_srli_epi64(kAll, eightB, 8);
    }
  }
  alignas(64) std::uint64_t lanes[kEntryHashesAtOnce];
  _mm512_store_si512(lanes, a);
  _mm512_store_si512(lanes + 8, b);
  for (std::size_t i = 0; i < kEntryHashesAtOnce; ++i) {
    hashes[i] = EntryHash(texts[i].substr(at), lanes[i]);
  }
}
#endif

}  // namespace

std::uint64_t EntryHash(std::string_view bytes, std::uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return hash;
}

namespace {

// Eight texts' common length in step, each chain's multiplications
// independent of the others' (kept in registers, written out one by one),
// then each text's rest.
void HashesOfEightInStep(const std::string_view* texts, std::uint64_t* hashes) {
  std::size_t common = texts[0].size();
  for (std::size_t i = 1; i < 8; ++i) common = std::min(common, texts[i].size());
  const auto bytes = [texts](std::size_t i) {
    return reinterpret_cast<const unsigned char*>(texts[i].data());
  };
  const unsigned char *b0 = bytes(0), *b1 = bytes(1), *b2 = bytes(2), *b3 = bytes(3);
  const unsigned char *b4 = bytes(4), *b5 = bytes(5), *b6 = bytes(6), *b7 = bytes(7);
  constexpr std::uint64_t kStart = kEntryHashStart;
  std::uint64_t h0 = kStart, h1 = kStart, h2 = kStart, h3 = kStart;
  std::uint64_t h4 = kStart, h5 = kStart, h6 = kStart, h7 = kStart;
  for (std::size_t i = 0; i < common; ++i) {
    h0 = (h0 ^ b0[i]) * kFnvPrime;
    h1 = (h1 ^ b1[i]) * kFnvPrime;
    h2 = (h2 ^ b2[i]) * kFnvPrime;
    h3 = (h3 ^ b3[i]) * kFnvPrime;
    h4 = (h4 ^ b4[i]) * kFnvPrime;
    h5 = (h5 ^ b5[i]) * kFnvPrime;
    h6 = (h6 ^ b6[i]) * kFnvPrime;
    h7 = (h7 ^ b7[i]) * kFnvPrime;
  }
  const std::uint64_t h[8] = {h0, h1, h2, h3, h4, h5, h6, h7};
  for (std::size_t i = 0; i < 8; ++i) hashes[i] = EntryHash(texts[i].substr(common), h[i]);
}

}  // namespace

void EntryHashesAtOnceInStep(const std::string_view* texts, std::uint64_t* hashes) {
  static_assert(kEntryHashesAtOnce == 16);
  HashesOfEightInStep(texts, hashes);
  HashesOfEightInStep(texts + 8, hashes + 8);
}

void EntryHashesAtOnce(const std::string_view* texts, std::uint64_t* hashes) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512dq")) {
    HashesInLanes(texts, hashes);
    return;
  }
#endif
  EntryHashesAtOnceInStep(texts, hashes);
}

std::string EntryId(std::uint64_t hash, std::size_t index) {
  // "#" and the index in decimal, without a text made for them.
  char place[24];
  std::size_t at = sizeof place;
  do {
    place[--at] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index > 0);
  place[--at] = '#';
  return HexId(EntryHash(std::string_view(place + at, sizeof place - at), hash));
}

}  // namespace meridane
