// Looks a card up in the sysop's bad-card list (CCREJECT=): a text file of one
// card per line in any layout, where only the digits of a line count. A line
// matches when its digits, joined in order, hold the card number as one
// consecutive run ("4111-1111-1111-1111  stolen 12/95" holds
// 4111111111111111). Lines with fewer than two digits are ignored.
//
// Lists can be large (millions of lines), so the matcher never builds a line:
// it runs the bytes through a small automaton, several stretches of a block at
// once and (where the processor has SSE2) two bytes a step, and is fed the
// file block by block; a line may run across blocks. CR and LF both end a
// line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace meridane {

class BadCardMatcher {
 public:
  // REQUIRES: `cardNumber` holds at least two digits; other characters in it
  // are not looked at. A shorter number matches nothing.
  explicit BadCardMatcher(std::string_view cardNumber);

  // Scans the next block of the list. Returns true once some line has
  // matched; later blocks then need not be fed.
  bool Feed(std::string_view block);

  bool matched() const { return matched_; }

 private:
  std::uint32_t Run(std::uint32_t state, const unsigned char* begin,
                    const unsigned char* end) const;

  // next state = table_[state + byte]; a state is its row's offset (row * 256).
  std::vector<std::uint32_t> table_;
  // Two bytes a step: next = pairs_[state + pair], where a state is its row's
  // offset (row * 144) and a pair is the two bytes' classes (a digit its
  // value, a line end 10, any other byte 11) as first * 12 + second.
  std::vector<std::uint32_t> pairs_;
  std::uint32_t accept_ = 0;
  std::uint32_t state_ = 0;
  bool matched_ = false;
};

// Whether `list`, a whole bad-card list, holds `cardNumber`.
bool IsCardInBadList(std::string_view list, std::string_view cardNumber);

}  // namespace meridane
