// Sixteen nodes of one board at the same moment, each a door of its own in a
// node directory of its own, sharing the board's upgrade list, report and log.
// One upgrade code typed on all of them at once is granted exactly once, round
// after round; sixteen callers granted at once each leave one whole entry in
// the report and in the log, and none is lost. The doors meet at the same
// instant: each pauses to the next whole second after the code is typed.
// The test command runs a few rounds; tools/soak runs many
// (MERIDANE_RACE_ROUNDS).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hostdata/user_record.h"
#include "support/call_checker.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/sweep.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

constexpr std::size_t kNodes = 16;

struct RoundResult {
  std::vector<std::string> profiles;  // each node's user file after the call
  std::string list;
  EntryParse report;
  EntryParse log;
};

// One round: the board's list holds `list`; node i's caller is names[i] and
// types codes[i]. Every door is started and brought to the code prompt
// before any code is typed.
RoundResult RunRound(const std::filesystem::path& board, const std::string& list,
                     const std::vector<std::string>& names, const std::vector<std::string>& codes) {
  std::filesystem::remove_all(board);
  WriteFile(board / "MERIDANE.LST", list);
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<ChildProgram>> doors;
  for (std::size_t i = 0; i < names.size(); ++i) {
    NodeOptions options;
    options.callerName = names[i];
    options.listPath = board.string() + "/";
    options.reportPath = board.string() + "/MERIDANE.RPT";
    options.logPath = board.string() + "/MERIDANE.LOG";
    nodes.push_back(std::make_unique<Node>(board / ("NODE" + std::to_string(i + 1)), options));
    doors.push_back(std::make_unique<ChildProgram>(nodes.back()->RemoteCall()));
  }
  for (auto& door : doors) {
    EXPECT_TRUE(door->WaitFor("Your choice: ", milliseconds(60000))) << door->Screen();
    door->Type("U");
  }
  for (auto& door : doors) {
    EXPECT_TRUE(door->WaitFor("Please enter your upgrade code: ", milliseconds(60000)))
        << door->Screen();
  }
  for (std::size_t i = 0; i < doors.size(); ++i) doors[i]->Type(codes[i] + "\r");
  for (auto& door : doors) {
    EXPECT_TRUE(door->WaitFor("[ any key to continue ]", milliseconds(60000))) << door->Screen();
    door->Type(" ");
  }
  RoundResult result;
  for (std::size_t i = 0; i < doors.size(); ++i) {
    const std::optional<ChildEnd> end = doors[i]->Wait(milliseconds(60000));
    EXPECT_TRUE(end && end->exitedWith(0)) << doors[i]->Screen();
    result.profiles.push_back(
        ParseUserRecord(nodes[i]->Read("USERREC.BIN"), 4).Line(kProfileEntry));
  }
  result.list = ReadFile(board / "MERIDANE.LST");
  result.report = ParseEntries(ReadFile(board / "MERIDANE.RPT"));
  result.log = ParseEntries(ReadFile(board / "MERIDANE.LOG"));
  return result;
}

int UpgradeEntries(const EntryParse& parse) {
  int count = 0;
  for (const Entry& entry : parse.entries) {
    for (const std::string& line : entry.lines)
      count += line == "   User was upgraded to GOLD" ? 1 : 0;
  }
  return count;
}

TEST(DoubleSpendTest, OneCodeTypedOnSixteenNodesAtOnceIsGrantedOnce) {
  const std::size_t rounds = CountFromEnvironment("MERIDANE_RACE_ROUNDS", 6);
  testing::ScopedTempDir temp;
  const std::string others = "MARY JONES RIVER22\r\nPAUL KLEE CANVAS9\r\n";
  for (std::size_t round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    // The caller's line in a different place each round.
    const std::string line = "JOHN SMITH MAPLE7\r\n";
    const std::string list = round % 2 == 0 ? line + others : others + line;
    const RoundResult result =
        RunRound(temp.path() / "BOARD", list, std::vector<std::string>(kNodes, "JOHN SMITH"),
                 std::vector<std::string>(kNodes, round % 3 == 0 ? "maple7" : "MAPLE7"));
    int granted = 0;
    for (const std::string& profile : result.profiles) granted += profile == "GOLD" ? 1 : 0;
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(result.list, others);
    ASSERT_TRUE(result.report.fault.empty()) << result.report.fault;
    ASSERT_TRUE(result.log.fault.empty()) << result.log.fault;
    EXPECT_EQ(UpgradeEntries(result.report), 1);
    EXPECT_EQ(UpgradeEntries(result.log), 1);
  }
  RecordProperty("rounds", static_cast<int>(rounds));
  std::printf("one code on %zu nodes at once: granted once in each of %zu rounds\n", kNodes,
              rounds);
}

TEST(SharedEntriesTest, SixteenNodesGrantedAtOnceEachLeaveOneWholeEntry) {
  const std::size_t rounds =
      std::max<std::size_t>(1, CountFromEnvironment("MERIDANE_RACE_ROUNDS", 6) / 3);
  testing::ScopedTempDir temp;
  std::vector<std::string> names;
  std::vector<std::string> codes;
  std::string list;
  for (std::size_t i = 0; i < kNodes; ++i) {
    names.push_back("NODE CALLER " + std::to_string(10 + i));
    codes.push_back("CODE" + std::to_string(1000 + i));
    list += names.back() + " " + codes.back() + "\r\n";
  }
  for (std::size_t round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    const RoundResult result = RunRound(temp.path() / "BOARD", list, names, codes);
    for (const std::string& profile : result.profiles) EXPECT_EQ(profile, "GOLD");
    EXPECT_EQ(result.list, "");
    for (const EntryParse* parse : {&result.report, &result.log}) {
      ASSERT_TRUE(parse->fault.empty()) << parse->fault;
      ASSERT_EQ(parse->entries.size(), kNodes);
      std::set<std::string> callers;
      for (const Entry& entry : parse->entries) {
        ASSERT_EQ(entry.lines.size(), 4u);
        callers.insert(entry.lines[1]);
      }
      EXPECT_EQ(callers.size(), kNodes) << "an entry is missing or doubled";
    }
  }
  std::printf(
      "%zu nodes granted at once: %zu whole entries in the report and the log, %zu rounds\n",
      kNodes, kNodes, rounds);
}

}  // namespace
}  // namespace meridane::testing
