// DOOR.SYS as a host may write it, truncated, overlong or binary.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  meridane::DropFileSaysLocal(bytes);
  meridane::ParseDropFile(bytes, meridane::LocalDateTime{2026, 12, 22, 23, 59, 59, 0});
  return 0;
}
