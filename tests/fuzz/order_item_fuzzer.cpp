// ITEM= and EXTRA= texts, and what a caller types for an open amount.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order_rules/order_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first newline parts the two texts, so "A\n5" gives "A" as configured and "5" as typed;
  // later newlines stay in the typed part.
  const auto split = bytes.find('\n');
  const auto configured = bytes.substr(0, split);
  // With no newline, npos + 1 would wrap to 0 and pass the whole input as typed too.
  const auto typed = split == std::string_view::npos ? std::string_view{} : bytes.substr(split + 1);
  const auto item = meridane::MakeOrderItem(configured);
  meridane::HasOpenEntryMark(item);
  meridane::MakeListingLine(item, 20);
  // Both lines need a choice, so input that yields none ends here.
  if (auto choice = meridane::MakeOrderChoice(meridane::TransactionKind::Extra, 3, item, typed)) {
    meridane::ChosenLine(*choice);
    meridane::PriceLine(*choice);
  }
  return 0;
}
