// Several reports merged as they are read: each report's rows in the order
// they were written, and at each step the earliest of the reports' next
// rows, the report given first when two are alike. The reports are real
// files of upgrade entries, as the door writes them.
#include "sysop/book_reading.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hostdata/environment.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

// An upgrade entry of `caller` on 12-21-2026 at `time`.
std::string Upgrade(const std::string& time, const std::string& caller) {
  return "12-21-2026 at " + time + "\r\n" + std::string(kUserLabel) + caller + "\r\n" +
         std::string(kUpgradedLabel) + "GOLD\r\n" + std::string(65, '=') + "\r\n";
}

TEST(BookReadingTest, ReportsAreMergedByTimeEachInItsOwnOrder) {
  struct Entry {
    const char* time;
    const char* caller;
  };
  const struct {
    const char* name;
    std::vector<std::vector<Entry>> reports;
    std::vector<std::string> callers;  // as the merge hands them out
  } cases[] = {
      {"interleaved, a tie taken from the first report",
       {{{"10:00:00", "A1"}, {"10:02:00", "A2"}, {"10:04:00", "A3"}},
        {{"10:01:00", "B1"}, {"10:02:00", "B2"}, {"10:05:00", "B3"}}},
       {"A1", "B1", "A2", "B2", "A3", "B3"}},
      {"one report after the other",
       {{{"09:00:00", "A1"}, {"09:30:00", "A2"}}, {{"08:00:00", "B1"}}},
       {"B1", "A1", "A2"}},
      {"a node's clock behind: its report keeps its written order",
       {{{"10:05:00", "A1"}, {"10:00:00", "A2"}}, {{"10:03:00", "B1"}}},
       {"B1", "A1", "A2"}},
      {"an empty report", {{}, {{"10:00:00", "B1"}}}, {"B1"}},
      {"three reports",
       {{{"10:03:00", "A1"}}, {{"10:01:00", "B1"}}, {{"10:02:00", "C1"}}},
       {"B1", "C1", "A1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScopedTempDir temp;
    const MapEnvironment environment;
    const DosFiles files(temp.path().string(), environment);
    std::vector<std::unique_ptr<ReportRows>> reports;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      const std::string name = "R" + std::to_string(i) + ".RPT";
      std::ofstream out(temp.path() / name, std::ios::binary);
      for (const Entry& entry : c.reports[i]) out << Upgrade(entry.time, entry.caller);
      out.close();
      reports.push_back(std::make_unique<ReportRows>(files, name, name));
    }
    std::vector<ReportRows*> each;
    for (const auto& report : reports) each.push_back(report.get());
    MergedRows merged(each);
    std::vector<std::string> callers;
    while (const BookRow* row = merged.Next()) callers.push_back(row->caller);
    EXPECT_EQ(callers, c.callers);
    for (const auto& report : reports) {
      EXPECT_EQ(report->error(), 0);
      EXPECT_TRUE(report->faults().empty());
    }
  }
}

// A report larger than a block, merged with a small one: every row comes
// out, once, in its order.
TEST(BookReadingTest, AReportOfManyBlocksIsReadWhole) {
  const testing::ScopedTempDir temp;
  const MapEnvironment environment;
  const DosFiles files(temp.path().string(), environment);
  {
    std::ofstream big(temp.path() / "BIG.RPT", std::ios::binary);
    for (int i = 0; i < 3000; ++i) {  // some 300 KB: several blocks
      big << Upgrade("10:00:00", "CALLER " + std::to_string(i));
    }
    std::ofstream small(temp.path() / "SMALL.RPT", std::ios::binary);
    small << Upgrade("11:00:00", "LAST");
  }
  ReportRows big(files, "BIG.RPT", "BIG.RPT");
  ReportRows small(files, "SMALL.RPT", "SMALL.RPT");
  MergedRows merged({&small, &big});
  std::size_t count = 0;
  std::string last;
  while (const BookRow* row = merged.Next()) {
    if (row->caller != "LAST") {
      EXPECT_EQ(row->caller, "CALLER " + std::to_string(count));
    }
    last = row->caller;
    ++count;
  }
  EXPECT_EQ(count, 3001u);
  EXPECT_EQ(last, "LAST");
}

}  // namespace
}  // namespace meridane
