// Random kills across whole calls: the door killed (SIGKILL) on entering a
// system call picked at random from everything a clean call does, from the
// first call after start-up to the goodbye, for the upgrade grant and an
// applied order on each host version; after each kill every file is whole.
// The picks follow a fixed seed, so a failure can be run again. The test
// command runs a short soak; tools/soak runs a long one (MERIDANE_SOAK_KILLS
// kills for each call, MERIDANE_SOAK_SEED to vary the picks).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/sweep.h"

namespace meridane::testing {
namespace {

class RandomKillTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(RandomKillTest, EveryFileIsWholeAfterEachKill) {
  const std::size_t kills = CountFromEnvironment("MERIDANE_SOAK_KILLS", 25);
  const std::size_t seed = CountFromEnvironment("MERIDANE_SOAK_SEED", 1);
  const Board board(GetParam());
  const Reference reference = MakeReference(board);
  ASSERT_TRUE(reference.failure.empty()) << reference.failure;
  ASSERT_FALSE(reference.calls.empty());

  std::mt19937_64 random(seed * 1000003 + static_cast<std::size_t>(GetParam().kind) * 10 +
                         static_cast<std::size_t>(GetParam().hostVersion));
  std::uniform_int_distribution<std::size_t> pick(0, reference.calls.size() - 1);
  std::vector<KillPoint> points;
  // Some picks are not reached (a call whose count depends on timing); there
  // are picks to spare.
  for (std::size_t i = 0; i < kills * 2; ++i) {
    const Syscall& call = reference.calls[pick(random)];
    points.push_back({call.name, call.ordinal, call.line});
  }

  struct Outcome {
    bool killed = false;
    std::vector<std::string> faults;
  };
  std::vector<Outcome> outcomes(points.size());
  std::atomic<std::size_t> killedSoFar{0};
  InParallel(points.size(), 8, [&](std::size_t item, std::size_t slot) {
    if (killedSoFar >= kills) return;
    Outcome& outcome = outcomes[item];
    const Node node = board.FreshNode(slot + 1);
    const std::filesystem::path trace = board.File("random" + std::to_string(slot) + ".trace");
    ChildProgram door(node.FastCall(kSweepClockRate, TracePrefix(trace, KillAt(points[item]))));
    const CallResult call = PlayCall(door, StepsOf(GetParam().kind));
    if (!call.end) {
      outcome.faults.push_back("the door did not end");
      return;
    }
    if (!call.end->killedBy(SIGKILL)) {
      if (!call.EndedWell()) outcome.faults.push_back("the door ended badly: " + call.Describe());
      return;
    }
    outcome.killed = true;
    ++killedSoFar;
    outcome.faults = reference.checker->Check(TakeSnapshot(node.directory()));
  });

  std::size_t killed = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    killed += outcomes[i].killed ? 1 : 0;
    for (const std::string& fault : outcomes[i].faults) {
      ADD_FAILURE() << "killed on entering " << points[i].what << ": " << fault;
    }
  }
  EXPECT_GE(killed, kills);
  RecordProperty("random_kills", static_cast<int>(killed));
  std::printf("%s: %zu random kills over %zu calls of a clean run, every file whole\n",
              GetParam().name, killed, reference.calls.size());
}

INSTANTIATE_TEST_SUITE_P(Calls, RandomKillTest, ::testing::ValuesIn(AllScenarios()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace meridane::testing
