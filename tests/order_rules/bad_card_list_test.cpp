#include "order_rules/bad_card_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace meridane {
namespace {

constexpr std::string_view kCard = "4111111111111111";

// The rule written the slow way: each line's digits joined, then searched.
bool ListedTheSlowWay(std::string_view list, std::string_view card) {
  std::string digits;
  auto lineMatches = [&] { return digits.size() >= 2 && digits.find(card) != std::string::npos; };
  for (char c : list) {
    if (c == '\n' || c == '\r') {
      if (lineMatches()) return true;
      digits.clear();
    } else if (c >= '0' && c <= '9') {
      digits.push_back(c);
    }
  }
  return lineMatches();
}

// Feeds `list` in blocks of `blockSize` bytes.
bool FeedInBlocks(std::string_view list, std::string_view card, std::size_t blockSize) {
  BadCardMatcher matcher(card);
  for (std::size_t at = 0; at < list.size(); at += blockSize) {
    if (matcher.Feed(list.substr(at, blockSize))) break;
  }
  return matcher.matched();
}

TEST(BadCardListTest, MatchesTheDigitsOfALine) {
  const struct {
    const char* list;
    bool listed;
  } cases[] = {
      {"4111-1111-1111-1111  stolen 12/95\r\n", true},
      {"5555555555554444\r\n4111 1111 1111 1111\r\n", true},
      {"x4111111111111111", true},
      {"card 94111111111111111 and more digits 77\r\n", true},
      {"4111-1111-1111-111\r\n", false},
      // The number must not run across a line end.
      {"4111-1111\r\n1111-1111\r\n", false},
      {"41111111\n11111111\n", false},
      {"41111111\r11111111\r", false},
      {"411111111111111 1\r\n", true},
      {"", false},
      {"\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCardInBadList(c.list, kCard), c.listed) << c.list;
    EXPECT_EQ(FeedInBlocks(c.list, kCard, 1), c.listed) << c.list;
  }
}

TEST(BadCardListTest, ShortNumbersAndShortLines) {
  // Lines of fewer than two digits never count, whatever the number.
  EXPECT_FALSE(IsCardInBadList("1\r\n", "1"));
  EXPECT_FALSE(IsCardInBadList("12\r\n", ""));
  EXPECT_TRUE(IsCardInBadList("a 1 b 2\r\n", "12"));
  EXPECT_TRUE(IsCardInBadList("stolen: 4111-1111-1111-1111", "4111 1111 1111 1111"));
}

// A list large enough to be scanned in stretches side by side, with the
// listed line placed on and around every point where a stretch could begin
// or end, and blocks that cut lines in two.
TEST(BadCardListTest, FindsTheLineWhereverBlocksAndStretchesAreCut) {
  std::string filler;
  for (int i = 0; filler.size() < 300'000; ++i) {
    filler += '5' + std::to_string(100000000000000 + i * 7919) + "  lost 01/99\r\n";
  }
  const std::string listed = "4111-1111-1111-1111  stolen 12/95\r\n";
  for (std::size_t cut = 1; cut < 8; ++cut) {
    for (long shift : {-40L, -17L, -1L, 0L, 1L, 9L, 33L}) {
      const std::size_t at =
          static_cast<std::size_t>(static_cast<long>(filler.size() * cut / 8) + shift);
      std::string list = filler;
      list.insert(at, listed);
      for (std::size_t block : {list.size(), std::size_t{65536}, std::size_t{100'003}}) {
        EXPECT_EQ(FeedInBlocks(list, kCard, block), ListedTheSlowWay(list, kCard))
            << "at " << at << " block " << block;
      }
    }
  }
  EXPECT_FALSE(FeedInBlocks(filler, kCard, filler.size()));
}

TEST(BadCardListTest, AgreesWithTheRuleOnRandomLists) {
  std::mt19937 random(20261222);
  const std::string alphabet = "0123456789001122- /\r\n";
  for (int round = 0; round < 300; ++round) {
    // Small lists with short numbers of few digits match often; large ones
    // with longer numbers only where one is planted, with separators in it.
    const bool large = round >= 250;
    std::string card;
    const int length = large ? 10 : 2 + static_cast<int>(random() % 5);
    for (int i = 0; i < length; ++i) card.push_back(static_cast<char>('0' + random() % 3));
    std::string list;
    const std::size_t size = large ? 70'000 + random() % 70'000 : random() % 200;
    for (std::size_t i = 0; i < size; ++i) {
      list.push_back(alphabet[random() % alphabet.size()]);
    }
    if (large && random() % 2 == 0) {
      std::string planted;
      for (char digit : card) planted += std::string(1, digit) + (random() % 2 ? "-" : "");
      list.insert(random() % list.size(), planted);
    }
    const bool expected = ListedTheSlowWay(list, card);
    for (std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{65536}, list.size() + 1}) {
      ASSERT_EQ(FeedInBlocks(list, card, block), expected)
          << "card " << card << " block " << block << " round " << round;
    }
  }
}

}  // namespace
}  // namespace meridane
