// MAKEWILD.DAT as the host left it, or damaged: short, overlong, any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hostdata/host_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const meridane::HostConfigParse parsed = meridane::ParseHostConfig(bytes);
  const meridane::HostConfig& config = parsed.config;
  // A file the door accepts names a generation it serves and both maxima.
  if (parsed.failureMessage.empty()) {
    if (config.version != 3 && config.version != 4) std::abort();
    if (config.maxConference == 0 || config.maxFileArea == 0) std::abort();
    const auto limit = config.version == 4 ? meridane::kV4MaxNumber : meridane::kV3MaxNumber;
    if (config.maxConference > limit || config.maxFileArea > limit) std::abort();
  }
  if (config.bbsName.size() > meridane::kBbsNameField) std::abort();
  return 0;
}
