// MERIDANE.CFG as the sysop may have written it, or anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // What --check says about lines start-up passes over.
  for (const meridane::ConfigLineWarning& warning : meridane::FindConfigLineWarnings(bytes)) {
    if (warning.lineNumber < 1 || warning.subject.empty() || warning.message.empty())
      __builtin_trap();
  }
  for (bool present : {false, true}) {
    meridane::DoorConfig config;
    if (meridane::ParseConfig(bytes, config).Ok()) {
      meridane::ValidateConfig(config, [present](std::string_view) { return present; });
    }
  }
  return 0;
}
