// The authoriser's reply file, whatever the program left there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order_rules/authorization_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto first = meridane::FirstReplyLine(bytes)) {
    const auto tested = meridane::NormalizeReplyLine(*first);
    meridane::IsRetryStatus(tested);
    meridane::ClassifyReply(tested);
  }
  meridane::AuthorizationResponse(bytes);
  return 0;
}
