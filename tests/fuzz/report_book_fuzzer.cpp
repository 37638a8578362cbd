// A report (MERIDANE.RPT) as the sysop's tool reads it, whatever its bytes:
// its entries lie inside it in order, and charging any pending order and
// reading the report again keeps every entry whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sysop/order_charge.h"
#include "order_rules/report_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const meridane::ReportBook book = meridane::ParseReport(bytes);
  std::size_t last = 0;
  for (const meridane::BookEntry& entry : book.entries) {
    if (entry.begin < last || entry.end <= entry.begin || entry.end > bytes.size()) std::abort();
    last = entry.end;
    const auto order = meridane::ReadOrder(entry);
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
