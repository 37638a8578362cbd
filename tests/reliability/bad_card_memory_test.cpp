// A whole order by card through the built door, its card checked against a
// bad-card list of a few lines and against one of hundreds of thousands: the
// door reads the list a block at a time, so the two calls' peak memory is the
// same but for a little (a list read whole would add its own size).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

// Lines of the list's usual layout whose digits never hold the caller's card.
std::string BadCardList(int lines) {
  std::string list;
  list.reserve(static_cast<std::size_t>(lines) * 35);
  char line[64];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "5%03d-%04d-%04d-%04d  stolen 12/95\r\n", i % 1000,
                  (i / 1000) % 10000, (i * 7) % 10000, (i * 13) % 10000);
    list += line;
  }
  return list;
}

struct OrderPeak {
  long peakKb = 0;  // the door's memory once the order was done
  std::string report;
  std::string screen;
  bool ended = false;
};

// An order whose card is checked against a list of `lines` lines; its peak is
// read at the last prompt, after the list check and the authoriser.
OrderPeak OrderWithList(const std::filesystem::path& directory, int lines) {
  NodeOptions options;
  options.extraConfig = "CCREJECT=BADCARDS.LST\r\n";
  const Node node(directory, options);
  node.Write("BADCARDS.LST", BadCardList(lines));
  Launch launch = node.RemoteCall();
  // A sanitized door's quarantine keeps what it frees: turned off to measure.
  constexpr const char* kNoQuarantine = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  bool set = false;
  for (std::string& entry : launch.environment) {
    if (entry.starts_with("ASAN_OPTIONS=")) {
      entry += std::string(":") + kNoQuarantine;
      set = true;
    }
  }
  if (!set) launch.environment.push_back(std::string("ASAN_OPTIONS=") + kNoQuarantine);
  ChildProgram door(launch);
  OrderPeak run;
  const std::vector<Step> steps = OrderCall();
  std::size_t from = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!door.WaitFor(steps[i].prompt, milliseconds(60000), from)) {
      run.screen = door.Screen();
      return run;
    }
    from = door.Screen().find(steps[i].prompt, from) + steps[i].prompt.size();
    if (i + 1 == steps.size()) run.peakKb = door.PeakMemoryKb();
    door.Type(steps[i].subscriptionMenu ? "S" : steps[i].keys);
  }
  const std::optional<ChildEnd> end = door.Wait(milliseconds(60000));
  run.ended = end && end->exitedWith(0);
  run.report = node.Read("MERIDANE.RPT");
  run.screen = door.Screen();
  return run;
}

TEST(BadCardMemoryTest, AnOrderChecksALargeListInTheMemoryOfASmallOne) {
  testing::ScopedTempDir board;
  struct Size {
    const char* name;
    int lines;
  };
  // 5 lines; 400,000 lines (14 MB).
  const Size sizes[] = {{"SMALL", 5}, {"LARGE", 400'000}};
  std::vector<OrderPeak> runs;
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    runs.push_back(OrderWithList(board.path() / size.name, size.lines));
    const OrderPeak& run = runs.back();
    ASSERT_TRUE(run.ended) << run.screen.substr(run.screen.size() > 600 ? run.screen.size() - 600
                                                                        : 0);
    // The card is not in the list: the whole list was read and the order
    // went on to the authoriser.
    EXPECT_NE(run.report.find("   Transaction result: ACCEPTED\r\n"), std::string::npos)
        << run.report;
    ASSERT_GT(run.peakKb, 0);
  }
  EXPECT_LE(runs[1].peakKb, runs[0].peakKb + 256)
      << "a 5-line list: " << runs[0].peakKb << " KB, a 400,000-line list: " << runs[1].peakKb
      << " KB";
}

}  // namespace
}  // namespace meridane::testing
