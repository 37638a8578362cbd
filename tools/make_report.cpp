// Writes a report of deferred card orders, as the door writes them, for the
// sysop tool's tests and benchmarks on reports of any size:
//
//   make-report FILE ENTRIES
//
// Each entry is an order still to charge, a minute after the one before, so
// that every entry's bytes and id are its own.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "order_rules/transaction_report.h"

namespace {

meridane::TransactionEntry Order(long number) {
  meridane::TransactionEntry entry;
  const long minute = number % (60 * 24 * 28);
  entry.when = {2026,
                2,
                static_cast<int>(1 + minute / (60 * 24)),
                static_cast<int>(minute / 60 % 24),
                static_cast<int>(minute % 60),
                static_cast<int>(number / (60 * 24 * 28) % 60),
                0};
  entry.kind = meridane::TransactionKind::Subscription;
  entry.userName = "CALLER " + std::to_string(number);
  entry.hostVersion = 4;
  entry.previousExpiryText = "12/31/25";
  entry.newExpiryText = "12/31/26";
  entry.choice.kind = entry.kind;
  entry.choice.choiceNumber = 1;
  entry.choice.amountText = "30.00";
  entry.choice.description = "One year subscription";
  entry.choice.daysToAdd = 365;
  entry.card.choiceLine = meridane::ChoiceLine(entry.choice);
  entry.card.amountLine = meridane::AmountLine(entry.choice);
  entry.card.cardNumber = "4111111111111111";
  entry.card.expiryAsTyped = "07/28";
  entry.card.cardholderName = "JOHN Q SMITH";
  entry.card.address1 = "12 MAIN ST";
  entry.card.cityStateZip = "SPRINGFIELD IL 62701";
  entry.card.phone = "217-555-0100";
  entry.card.cardTypeName = "Visa Card";
  entry.status = meridane::TransactionStatus::NotProcessed;
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-report FILE ENTRIES\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const long entries = std::strtol(argv[2], nullptr, 10);
  std::string block;
  for (long i = 0; i < entries; ++i) {
    block += meridane::ReportEntry(Order(i));
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
  out.close();
  return out ? 0 : 1;
}
