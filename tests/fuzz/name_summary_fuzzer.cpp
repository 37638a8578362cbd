// MERIDANE.IDX as a power loss, a copy or another account may leave it: any
// bytes. A file taken as a summary is exactly what its record writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hostdata/name_summary_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As many words as the bytes would hold, so that the size alone turns
  // nothing away; and the door's own count.
  const std::size_t fitting =
      size > meridane::kNameSummaryHeaderSize ? (size - meridane::kNameSummaryHeaderSize) / 8 : 0;
  for (const std::size_t words : {fitting, std::size_t{16384}}) {
    const auto summary = meridane::DecodeNameSummary(bytes, words);
    const auto header = meridane::DecodeNameSummaryHeader(bytes, words);
    if (!summary) continue;
    // The header alone says what the whole file says of the directory.
    if (!header || header->listed.st_ino != summary->listed.st_ino ||
        header->started.tv_nsec != summary->started.tv_nsec) {
      std::abort();
    }
    if (summary->bits.size() != words) std::abort();
    if (meridane::EncodeNameSummary(*summary) != bytes) std::abort();
  }
  return 0;
}
