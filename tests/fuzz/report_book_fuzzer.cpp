// A report (MERIDANE.RPT) read back, whatever its bytes: its entries lie
// inside it in order, each id is made from the entry's bytes and place, read
// in blocks it gives what it gives read whole, the door's recovery finds
// each closed entry there, and charging any pending order and reading the report again keeps every
// entry whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "order_rules/entry_id.h"
#include "order_rules/report_book.h"
#include "sysop/order_charge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const meridane::ReportBook book = meridane::ParseReport(bytes);
  // Blocks of a size the first byte picks, so that they fall anywhere.
  const std::size_t blockSize = size == 0 ? 1 : 1 + data[0] % 13;
  std::size_t seen = 0;
  meridane::ReportReader reader([&](const meridane::BookEntry& entry) {
    if (seen >= book.entries.size()) std::abort();
    const meridane::BookEntry& whole = book.entries[seen++];
    if (entry.begin != whole.begin || entry.end != whole.end || entry.id != whole.id ||
        entry.lines != whole.lines || entry.firstLine != whole.firstLine) {
      std::abort();
    }
  });
  for (std::size_t at = 0; at < size; at += blockSize) reader.Feed(bytes.substr(at, blockSize));
  reader.Finish();
  if (seen != book.entries.size() || reader.faults() != book.faults) std::abort();
  std::size_t last = 0;
  for (const meridane::BookEntry& entry : book.entries) {
    if (entry.begin < last || entry.end <= entry.begin || entry.end > bytes.size()) std::abort();
    last = entry.end;
    const std::string_view entryBytes = bytes.substr(entry.begin, entry.end - entry.begin);
    // However many entries were hashed together, an id is that of the
    // entry's own bytes and place.
    if (entry.id != meridane::EntryId(meridane::EntryHash(entryBytes), entry.index)) std::abort();
    if (!entry.fatal && !meridane::HoldsEntry(bytes.substr(entry.begin), entryBytes)) std::abort();
    const auto order = meridane::ReadOrder(entry);
    // An entry is an order, an upgrade, or neither: never both.
    if (order && meridane::ReadUpgrade(entry)) std::abort();
    if (!order || !meridane::IsPending(*order) || !book.faults.empty()) continue;
    meridane::Charge charge;
    charge.by = "sysop";
    charge.id = entry.id;
    const std::string charged = std::string(bytes.substr(0, entry.begin)) +
                                meridane::ChargedEntryBytes(entry, *order, charge) +
                                std::string(bytes.substr(entry.end));
    const meridane::ReportBook again = meridane::ParseReport(charged);
    if (!again.faults.empty() || again.entries.size() != book.entries.size()) std::abort();
  }
  return 0;
}
