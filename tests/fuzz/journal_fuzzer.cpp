// MERIDANE.JNL as a damaged disk or a planted file may leave it: whatever
// reads as a journal is written again, and what is written reads back as the
// same journal, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/transaction_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<meridane::TransactionJournal> journal = meridane::ParseJournal(bytes);
  if (!journal) return 0;
  const std::string written = meridane::JournalBytes(*journal);
  const std::optional<meridane::TransactionJournal> back = meridane::ParseJournal(written);
  if (!back || *back != *journal) std::abort();
  // One layout for each journal: the reader takes only what the writer writes.
  if (written != bytes) std::abort();
  return 0;
}
