// The authoriser's reply file, whatever the program left there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "order_rules/authorization_rules.h"
#include "order_rules/transaction_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto first = meridane::FirstReplyLine(bytes)) {
    const auto tested = meridane::NormalizeReplyLine(*first);
    meridane::IsRetryStatus(tested);
    meridane::ClassifyReply(tested);
  }
  meridane::AuthorizationResponse(bytes);
  // Masking keeps the layout and leaves no bare run of the number.
  constexpr std::string_view kCard = "4111111111111111";
  const std::string masked = meridane::MaskCardNumberIn(std::string(bytes), kCard);
  if (masked.size() != bytes.size() || masked.find(kCard) != std::string::npos) std::abort();
  return 0;
}
