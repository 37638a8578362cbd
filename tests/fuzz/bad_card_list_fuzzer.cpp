// The sysop's bad-card list, in any layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order_rules/bad_card_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  meridane::IsCardInBadList(bytes, "4111111111111111");
  meridane::IsCardInBadList(bytes, "411111111111");
  return 0;
}
