// An entry's hash made many at a time, in the processor's wide lanes or in
// step, is the hash made one at a time, whatever the texts' lengths.
#include "order_rules/entry_id.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace meridane {
namespace {

TEST(EntryIdTest, TheHashIsSixtyFourBitFnv1a) {
  EXPECT_EQ(EntryHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(EntryHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(EntryHash("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(EntryHash("bar", EntryHash("foo")), EntryHash("foobar"));
}

TEST(EntryIdTest, ManyAtATimeAsOneAtATime) {
  constexpr std::size_t kAtOnce = kEntryHashesAtOnce;
  using Lengths = std::array<std::size_t, kAtOnce>;
  const auto alike = [](std::size_t length) {
    Lengths lengths;
    lengths.fill(length);
    return lengths;
  };
  const auto with = [](Lengths lengths, std::size_t at, std::size_t length) {
    lengths[at] = length;
    return lengths;
  };
  const struct {
    const char* name;
    Lengths lengths;
  } cases[] = {
      {"alike", alike(535)},
      {"one empty", with(alike(535), 1, 0)},
      {"the last empty", with(alike(535), kAtOnce - 1, 0)},
      {"shorter than a gathering", {7, 3, 1, 7, 5, 2, 6, 4, 1, 1, 2, 3, 5, 7, 7, 6}},
      {"ending inside a gathering", {9, 17, 23, 8, 16, 31, 40, 13, 9, 10, 11, 12, 14, 15, 18, 19}},
      {"one long", with(alike(83), 11, 4000)},
      {"the shortest last", with(alike(600), kAtOnce - 1, 41)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One buffer, the texts in order, as the entries of a block.
    std::string block;
    for (std::size_t length : c.lengths) {
      for (std::size_t i = 0; i < length; ++i) {
        block += static_cast<char>((block.size() * 131 + length) % 256);
      }
    }
    std::array<std::string_view, kAtOnce> texts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < kAtOnce; ++i) {
      texts[i] = std::string_view(block).substr(at, c.lengths[i]);
      at += c.lengths[i];
    }
    std::array<std::uint64_t, kAtOnce> wide{};
    std::array<std::uint64_t, kAtOnce> inStep{};
    EntryHashesAtOnce(texts.data(), wide.data());
    EntryHashesAtOnceInStep(texts.data(), inStep.data());
    for (std::size_t i = 0; i < kAtOnce; ++i) {
      EXPECT_EQ(wide[i], EntryHash(texts[i])) << i;
      EXPECT_EQ(inStep[i], EntryHash(texts[i])) << i;
    }
  }
}

// A block's last few entries are hashed with the first of them in the
// lanes left over.
TEST(EntryIdTest, ATextGivenMoreThanOnceHashesAsGivenOnce) {
  const std::string block = "12-22-2026 at 14:03:27\r\nFIRST\r\nSECOND ONE\r\nTHIRD\r\n";
  const std::string_view first = std::string_view(block).substr(0, 31);
  const std::string_view second = std::string_view(block).substr(31, 12);
  const std::string_view third = std::string_view(block).substr(43);
  std::array<std::string_view, kEntryHashesAtOnce> texts;
  texts.fill(first);
  texts[1] = second;
  texts[2] = third;
  std::array<std::uint64_t, kEntryHashesAtOnce> hashes{};
  EntryHashesAtOnce(texts.data(), hashes.data());
  EXPECT_EQ(hashes[0], EntryHash(first));
  EXPECT_EQ(hashes[1], EntryHash(second));
  EXPECT_EQ(hashes[2], EntryHash(third));
  EXPECT_EQ(hashes[kEntryHashesAtOnce - 1], EntryHash(first));
}

}  // namespace
}  // namespace meridane
