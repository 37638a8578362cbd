// What the kill and fault sweeps share: the calls they sweep (the upgrade
// grant and an applied order, on either host version), a clean reference run
// of each under strace (the files before and after it, and the calls the
// door made), and running many doors side by side, each in a node directory
// of its own (the doors mostly sleep in the door's pauses, so several run at
// once even on a small machine).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/call_checker.h"
#include "support/child_program.h"
#include "support/consistency.h"
#include "support/door_node.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace meridane::testing {

// The sweeps run their calls with the door's clock this many times as fast,
// so that the door's pauses (two seconds before every remote call ends) do
// not dominate their time; the reference call and the swept calls alike.
inline constexpr int kSweepClockRate = 10;

struct Scenario {
  const char* name;
  CallKind kind;
  int hostVersion;
};

// Test names and messages show a scenario by its name.
inline void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

inline const std::vector<Scenario>& AllScenarios() {
  static const std::vector<Scenario> scenarios = {
      {"UpgradeOnVersion4", CallKind::Upgrade, 4},
      {"UpgradeOnVersion3", CallKind::Upgrade, 3},
      {"OrderOnVersion4", CallKind::Order, 4},
      {"OrderOnVersion3", CallKind::Order, 3},
  };
  return scenarios;
}

inline std::vector<Step> StepsOf(CallKind kind) {
  return kind == CallKind::Upgrade ? UpgradeCall() : OrderCall();
}

// The authoriser counts every charge it makes in a file beside the node
// (NODE1.charges), before it answers, so that a charge whose door was killed
// is counted too.
inline NodeOptions OptionsOf(const Scenario& scenario) {
  NodeOptions options;
  options.hostVersion = scenario.hostVersion;
  options.authoriser = "echo charged >> \"../$(basename \"$PWD\").charges\"\n" + options.authoriser;
  return options;
}

// A board of numbered node directories in a temporary directory.
class Board {
 public:
  explicit Board(Scenario scenario) : scenario_(scenario) {}
  std::filesystem::path NodeDirectory(std::size_t index) const {
    return temp_.path() / ("NODE" + std::to_string(index + 1));
  }
  // Node `index` as the host leaves it before the call.
  Node FreshNode(std::size_t index, NodeOptions options) const {
    // An authoriser a killed door left running may still be writing its
    // reply there for a moment: the directory is removed once it has done.
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::remove_all(NodeDirectory(index), error);
      if (!error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error)
      throw std::filesystem::filesystem_error("cannot remove", NodeDirectory(index), error);
    std::filesystem::remove(ChargesFile(index));
    return Node(NodeDirectory(index), std::move(options));
  }
  Node FreshNode(std::size_t index) const { return FreshNode(index, OptionsOf(scenario_)); }
  // The charges the authoriser made on node `index`.
  int Charges(std::size_t index) const {
    const std::string text = ReadFile(ChargesFile(index));
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  std::filesystem::path File(const std::string& name) const { return temp_.path() / name; }
  const Scenario& scenario() const { return scenario_; }

 private:
  std::filesystem::path ChargesFile(std::size_t index) const {
    return temp_.path() / ("NODE" + std::to_string(index + 1) + ".charges");
  }
  Scenario scenario_;
  testing::ScopedTempDir temp_;
};

// A clean call of the scenario on node 0, traced.
struct Reference {
  std::vector<Syscall> calls;
  std::optional<CallChecker> checker;
  std::optional<ConsistencyChecker> consistency;
  std::string userFile;
  std::string failure;  // why there is no reference, "" when there is
};

inline Reference MakeReference(const Board& board) {
  Reference reference;
  const std::filesystem::path trace = board.File("reference.trace");
  const Node node = board.FreshNode(0);
  const Snapshot before = TakeSnapshot(node.directory());
  ChildProgram door(node.FastCall(kSweepClockRate, TracePrefix(trace)));
  const CallResult call = PlayCall(door, StepsOf(board.scenario().kind));
  if (!call.EndedWell()) {
    reference.failure = "the clean call did not end well: " + call.Describe();
    return reference;
  }
  const Snapshot after = TakeSnapshot(node.directory());
  reference.userFile = node.UserFile();
  if (after.at(reference.userFile).bytes == before.at(reference.userFile).bytes) {
    reference.failure = "the clean call did not change the user file: " + call.screen;
    return reference;
  }
  reference.calls = ReadTrace(trace);
  reference.checker.emplace(board.scenario().kind, reference.userFile, before, after);
  reference.consistency.emplace(board.scenario().kind, board.scenario().hostVersion,
                                reference.userFile, before);
  return reference;
}

// Calls `work(item, slot)` for every item below `count`, `width` at a time;
// `slot` (below `width`) is the caller's own, for a node directory.
inline void InParallel(std::size_t count, std::size_t width,
                       const std::function<void(std::size_t item, std::size_t slot)>& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (std::size_t slot = 0; slot < width; ++slot) {
    threads.emplace_back([&, slot] {
      for (std::size_t item; (item = next++) < count;) work(item, slot);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// A whole number from the environment of the test run (a longer run asks for
// more), or `fallback`.
inline std::size_t CountFromEnvironment(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? static_cast<std::size_t>(std::atoi(value))
                                                  : fallback;
}

}  // namespace meridane::testing
