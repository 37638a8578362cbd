// The sysop's bad-card list, in any layout. A list read whole (stretches side
// by side, two bytes a step, from 16 KiB on) must say what the same list fed
// in small blocks (a byte at a time through the automaton) says.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order_rules/bad_card_list.h"

namespace {

bool InSmallBlocks(std::string_view bytes, std::string_view card) {
  meridane::BadCardMatcher matcher(card);
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    if (matcher.Feed(bytes.substr(at, 4096))) break;
  }
  return matcher.matched();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view card : {"4111111111111111", "411111111111"}) {
    if (meridane::IsCardInBadList(bytes, card) != InSmallBlocks(bytes, card)) __builtin_trap();
  }
  return 0;
}
