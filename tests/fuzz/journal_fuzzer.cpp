// MERIDANE.JNL as a damaged disk or a planted file may leave it: whatever
// reads as a journal is written again, and what is written reads back as the
// same journal, byte for byte; one of the previous release's layout is
// written in this release's. An order's offsets for its reply's line lie
// within their entries.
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
  // One layout for each journal: the reader takes only what the writer
  // writes, or what the previous release's wrote.
  if (bytes.starts_with("MERIDANE JOURNAL 1\r\n")) {
    if (!written.starts_with("MERIDANE JOURNAL 2\r\n") || journal->underWay) std::abort();
  } else if (written != bytes) {
    std::abort();
  }
  const auto within = [](const std::string& entry, std::int64_t at) {
    return at >= 0 && static_cast<std::uint64_t>(at) <= entry.size();
  };
  if (!within(journal->acceptedReport, journal->acceptedReportAt) ||
      !within(journal->acceptedLog, journal->acceptedLogAt) ||
      !within(journal->rejectedReport, journal->rejectedReportAt) ||
      !within(journal->rejectedLog, journal->rejectedLogAt) ||
      !within(journal->pendingReport, journal->pendingReportAt) ||
      !within(journal->pendingLog, journal->pendingLogAt)) {
    std::abort();
  }
  return 0;
}
