// The charge line read back: as this tool writes it and as earlier versions
// wrote it, so that an order charged then is never offered again and one
// declined then is counted as declined; and what an entry gave the caller at
// once, in the report's own words.
#include "sysop/order_charge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "order_rules/report_book.h"
#include "order_rules/report_format.h"

namespace meridane {
namespace {

TEST(OrderChargeTest, EveryChargeLineReadsAsTheResultItRecords) {
  const LocalDateTime when{2026, 12, 24, 16, 30, 0, 0};
  const struct {
    const char* name;
    std::string line;
    std::optional<ChargeResult> result;
  } cases[] = {
      {"charged", ChargeLineText({ChargeResult::Accepted, "alice", when, "", "1a2b3c4d"}),
       ChargeResult::Accepted},
      {"declined", ChargeLineText({ChargeResult::Declined, "alice", when, "", "1a2b3c4d"}),
       ChargeResult::Declined},
      {"charged, earlier", "ACCEPTED, by alice on 12-24-2026 at 16:30:00 (order 1a2b3c4d)",
       ChargeResult::Accepted},
      {"declined, earlier", "DECLINED, by alice on 12-24-2026 at 16:30:00 (order 1a2b3c4d)",
       ChargeResult::Declined},
      {"a word of neither", "REFUNDED on 12-24-2026", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChargeLineResult(c.line), c.result) << c.line;
  }
}

// The sysop who takes back what a declined charge gave reads it in the words
// the report's entry has, without the entry's indent.
TEST(OrderChargeTest, WhatWasGivenAtOnceIsInTheReportsWords) {
  const std::string entry =
      "12-22-2026 at 14:03:27\r\n"
      "   User name from record: JOHN SMITH\r\n"
      "                  Status: RENEWAL, previous exp. date: 12/31/26\r\n"
      "     New expiration date: 12/31/27\r\n"
      "   Choice # 1: One year subscription\r\n"
      "   Amount charged: $30.00\r\n"
      "   Transaction result: NOT PROCESSED\r\n"
      "   Card Used: Visa Card 4111111111111111,  Exp: 07/28\r\n"
      " Increased User Account: $5.00\r\n" +
      std::string(kEntryRule) + "\r\n";
  const ReportBook book = ParseReport(entry);
  ASSERT_EQ(book.entries.size(), 1u);
  const std::optional<OrderFields> order = ReadOrder(book.entries[0]);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(GivenAtOnce(*order),
            (std::vector<std::string>{
                "Choice # 1: One year subscription (RENEWAL, previous exp. date: 12/31/26)",
                "New expiration date: 12/31/27", "Increased User Account: $5.00"}));
}

}  // namespace
}  // namespace meridane
