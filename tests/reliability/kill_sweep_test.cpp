// The door killed (SIGKILL) just before and just after every call by which it
// changes a file of the node (opening one for writing, each write, flush,
// rename, removal and lock), for the upgrade grant and for an applied order on
// each host version: every file is whole afterwards, the next call on the
// node runs to its end, whatever the killed one left (a lock, a hidden new
// file, a journal, a request the authoriser never took), and after it the
// node is consistent (support/consistency.h): every change and every
// charge has its entries.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/sweep.h"

namespace meridane::testing {
namespace {

struct PointResult {
  std::vector<std::string> faults;
  // What the consistency checker found after the next call.
  std::vector<std::string> inconsistencies;
};

// Kills the door at `point` on node `slot`, checks the files, then makes the
// next call on the node.
PointResult KillAndCheck(const Board& board, const Reference& reference, const KillPoint& point,
                         std::size_t slot) {
  PointResult result;
  const auto fault = [&result](std::string text) { result.faults.push_back(std::move(text)); };
  const std::vector<Step> steps = StepsOf(board.scenario().kind);
  const Node node = board.FreshNode(slot);
  const std::filesystem::path trace = board.File("kill" + std::to_string(slot) + ".trace");
  {
    ChildProgram door(node.FastCall(kSweepClockRate, TracePrefix(trace, KillAt(point))));
    const CallResult call = PlayCall(door, steps);
    if (!call.end || !call.end->killedBy(SIGKILL)) {
      fault("the door was not killed: " + call.Describe());
      return result;
    }
  }
  // The kill came where it was aimed: the last call the door entered is the
  // reference run's call at that point.
  const std::vector<Syscall> run = ReadTrace(trace);
  for (const Syscall& call : reference.calls) {
    if (call.name != point.name || call.ordinal != point.ordinal) continue;
    if (run.empty() || CallShape(run.back().line) != CallShape(call.line)) {
      fault("killed elsewhere: " + (run.empty() ? std::string("nothing ran") : run.back().line));
    }
  }
  for (std::string& text : reference.checker->Check(TakeSnapshot(node.directory()))) fault(text);

  // The next call, on the node as the killed door left it: a request it
  // wrote is the next start's to clear, not the sysop's.
  ChildProgram door(node.FastCall(kSweepClockRate));
  const CallResult call = PlayCall(door, steps);
  if (!call.EndedWell() || call.screen.find("Returning to main menu.") == std::string::npos) {
    fault("the next call did not run to its end: " + call.Describe());
    return result;
  }
  const Snapshot final = TakeSnapshot(node.directory());
  result.inconsistencies = reference.consistency->Check(final, board.Charges(slot));
  if (board.scenario().kind == CallKind::Upgrade) {
    // Granted by one of the two calls, or the code spent by the killed one.
    if (final.at("MERIDANE.LST").bytes != reference.checker->after().at("MERIDANE.LST").bytes) {
      fault("after the next call the list still holds the code");
    }
  } else {
    const EntryParse report = ParseEntries(final.at("MERIDANE.RPT").bytes);
    if (!report.fault.empty() || report.entries.empty())
      fault("the next order was not reported whole");
  }
  return result;
}

class KillSweepTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(KillSweepTest, EveryFileIsWholeWhereverTheDoorIsKilled) {
  const Board board(GetParam());
  const Reference reference = MakeReference(board);
  ASSERT_TRUE(reference.failure.empty()) << reference.failure;
  ASSERT_TRUE(reference.checker->Check(reference.checker->after()).empty());
  const std::vector<KillPoint> points =
      KillPointsAround(reference.calls, board.NodeDirectory(0).string());
  // A grant or an order changes several files, each with several calls.
  ASSERT_GE(points.size(), 12u);

  std::vector<PointResult> results(points.size());
  InParallel(points.size(), 4, [&](std::size_t item, std::size_t slot) {
    results[item] = KillAndCheck(board, reference, points[item], slot + 1);
  });
  std::size_t inconsistent = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (const std::string& fault : results[i].faults)
      ADD_FAILURE() << points[i].what << ": " << fault;
    inconsistent += results[i].inconsistencies.empty() ? 0 : 1;
    for (const std::string& fault : results[i].inconsistencies)
      ADD_FAILURE() << points[i].what << ", then the next call: " << fault;
  }
  RecordProperty("kill_points", static_cast<int>(points.size()));
  RecordProperty("inconsistent_states", static_cast<int>(inconsistent));
  std::printf("%s: killed at %zu points before and after its changes, %zu inconsistent states\n",
              GetParam().name, points.size(), inconsistent);
}

INSTANTIATE_TEST_SUITE_P(Calls, KillSweepTest, ::testing::ValuesIn(AllScenarios()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace meridane::testing
