// The machine loses power during a call: a clean call of each scenario is
// recorded with every process it starts (strace -f), on a fresh node or on
// one where an earlier call stopped with its journal waiting (so that the
// recovery's own changes lose power too), and at each change the
// call makes to the node the disk states the persistence model of
// support/crash_states.h allows are built. On each state the next call runs,
// and the node must then be consistent as after a kill (support/consistency.h).
// The test command runs a sample of the states (MERIDANE_CRASH_STATES of
// them per scenario, 12 unless told); tools/soak runs every one (0).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/crash_states.h"
#include "support/sweep.h"

namespace meridane::testing {
namespace {

struct CrashScenario {
  const char* name;
  CallKind kind;
  int hostVersion;
  bool online;
  // The call starts on the node a call cut short left: its journal waiting,
  // made durable, and the change it holds not yet begun.
  bool journalWaiting = false;
};

void PrintTo(const CrashScenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

const std::vector<CrashScenario>& CrashScenarios() {
  static const std::vector<CrashScenario> scenarios = {
      {"UpgradeOnVersion4", CallKind::Upgrade, 4, true},
      {"UpgradeOnVersion3", CallKind::Upgrade, 3, true},
      {"OnlineOrderOnVersion4", CallKind::Order, 4, true},
      {"OnlineOrderOnVersion3", CallKind::Order, 3, true},
      {"DeferredOrderOnVersion4", CallKind::Order, 4, false},
      {"DeferredOrderOnVersion3", CallKind::Order, 3, false},
      {"UpgradeOnVersion4AfterAJournal", CallKind::Upgrade, 4, true, true},
      {"UpgradeOnVersion3AfterAJournal", CallKind::Upgrade, 3, true, true},
      {"OnlineOrderOnVersion4AfterAJournal", CallKind::Order, 4, true, true},
      {"OnlineOrderOnVersion3AfterAJournal", CallKind::Order, 3, true, true},
      {"DeferredOrderOnVersion4AfterAJournal", CallKind::Order, 4, false, true},
      {"DeferredOrderOnVersion3AfterAJournal", CallKind::Order, 3, false, true},
  };
  return scenarios;
}

struct CrashState {
  std::string what;
  int charges = 0;
  Snapshot files;
};

// The node's own paths in the files of another node (the slots' directories
// have names of one length).
std::string Moved(std::string bytes, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size())
    bytes.replace(at, from.size(), to);
  return bytes;
}

// The model gives a new file the mode it has on disk: the one asked for less
// its process's umask, which a child inherits and a umask call changes; a
// chmod changes it later. A mode asked for as 0666 is never the file's own
// under a umask that takes go-w, and the trust rule would judge it so.
TEST(CrashModelTest, ANewFileHasTheModeItsProcessUmaskGivesIt) {
  const std::string node = "/n/NODE1";
  const auto open = [&](int pid, const char* name, const char* mode, int fd) {
    return TracedCall{
        pid, "openat",
        std::string("AT_FDCWD</n/NODE1>, \"") + name + "\", O_WRONLY|O_CREAT|O_TRUNC, " + mode,
        std::to_string(fd) + "<" + node + "/" + name + ">"};
  };
  const std::vector<TracedCall> calls = {
      open(10, "DOOR.DAT", "0666", 3),
      {10, "clone", "child_stack=NULL", "11"},
      {11, "umask", "022", "02"},
      open(11, "REPLY.DAT", "0666", 1),
      {10, "clone", "child_stack=NULL", "12"},
      open(12, "CHILD.DAT", "0666", 4),
      {10, "fchmod", "3</n/NODE1/DOOR.DAT>, 0600", "0"},
  };
  const std::vector<DiskChange> changes = NodeChanges(calls, node, "/n/NODE1.charges", 02);
  struct Expected {
    DiskChange::Kind kind;
    const char* name;
    unsigned mode;
  };
  const std::vector<Expected> expected = {
      {DiskChange::Create, "DOOR.DAT", 0664},  {DiskChange::Truncate, "DOOR.DAT", 0},
      {DiskChange::Create, "REPLY.DAT", 0644}, {DiskChange::Truncate, "REPLY.DAT", 0},
      {DiskChange::Create, "CHILD.DAT", 0664}, {DiskChange::Truncate, "CHILD.DAT", 0},
      {DiskChange::Mode, "DOOR.DAT", 0600},
  };
  ASSERT_EQ(changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].kind, expected[i].kind) << changes[i].what;
    EXPECT_EQ(changes[i].name, expected[i].name) << changes[i].what;
    if (expected[i].mode != 0) {
      EXPECT_EQ(changes[i].mode, expected[i].mode) << changes[i].what;
    }
  }
  ModelDisk disk(Snapshot{});
  for (const DiskChange& change : changes) disk.Apply(change);
  const Snapshot all = disk.CrashStates().front().second;
  EXPECT_EQ(all.at("DOOR.DAT").mode, 0600u);
  EXPECT_EQ(all.at("REPLY.DAT").mode, 0644u);
  EXPECT_EQ(all.at("CHILD.DAT").mode, 0664u);
}

class CrashStateTest : public ::testing::TestWithParam<CrashScenario> {};

TEST_P(CrashStateTest, EveryStateAPowerLossMayLeaveIsConsistentAfterTheNextCall) {
  if (FindProgram("strace").empty()) GTEST_SKIP() << "strace is not installed (tools/deps)";
  const CrashScenario& scenario = GetParam();
  const Board board(Scenario{scenario.name, scenario.kind, scenario.hostVersion});
  // The authoriser counts the charge before it answers, and flushes its
  // reply, name and bytes, as the sysop's guide asks.
  NodeOptions options = OptionsOf(board.scenario());
  options.authoriser += "sync REPLY.DAT .\n";
  options.online = scenario.online;
  const std::vector<Step> steps = StepsOf(scenario.kind);

  // The recording of a clean call, every process it starts traced.
  const auto record = [&](const Node& node, const std::string& traceName) {
    const std::filesystem::path trace = board.File(traceName);
    {
      ChildProgram door(node.FastCall(
          kSweepClockRate,
          TracePrefix(trace, {"-f", "-x", "-s", "1000000", "-e",
                              "trace=file,desc,write,fsync,fdatasync,process,umask"})));
      const CallResult call = PlayCall(door, steps);
      EXPECT_TRUE(call.EndedWell()) << call.Describe();
    }
    return NodeChanges(ReadForkedTrace(trace), node.directory().string(),
                       board.File(node.directory().filename().string() + ".charges").string());
  };
  const Node earlierNode = board.FreshNode(0, options);
  const Snapshot before = TakeSnapshot(earlierNode.directory());
  // The call whose crash states are explored, on node 0, or on node 5 when
  // it starts where an earlier call on node 0 stopped: at the first point
  // where that call's last journal and its name are flushed (the one that
  // holds the authoriser's reply, when there is one), as a kill leaves it
  // there, less a request no authoriser took, which the sysop removes.
  std::size_t recorded = 0;
  Snapshot start = before;
  int startCharges = 0;
  if (scenario.journalWaiting) {
    const std::vector<DiskChange> earlier = record(earlierNode, "journal.trace");
    ASSERT_FALSE(HasFailure());
    ModelDisk disk(before);
    int journalCharges = -1;
    for (const DiskChange& change : earlier) {
      disk.Apply(change);
      if (change.kind != DiskChange::FlushDirectory || change.charges <= journalCharges) continue;
      Snapshot cut = disk.CrashStates().front().second;
      if (!cut.count("MERIDANE.JNL")) continue;
      start = std::move(cut);
      startCharges = journalCharges = change.charges;
    }
    if (!start.count("MERIDANE.JNL")) GTEST_SKIP() << "the call keeps no journal";
    start.erase("REQUEST.DAT");
    recorded = 5;
  }
  const Node reference = board.FreshNode(recorded, options);
  const std::string node = reference.directory().string();
  if (scenario.journalWaiting) {
    for (const auto& entry : std::filesystem::directory_iterator(reference.directory())) {
      if (!entry.is_directory()) std::filesystem::remove(entry.path());
    }
    for (const auto& [name, file] : start) {
      const std::filesystem::path path = reference.directory() / name;
      WriteFile(path, Moved(file.bytes, earlierNode.directory().string(), node));
      std::filesystem::permissions(path, std::filesystem::perms(file.mode));
    }
    std::string count;
    for (int i = 0; i < startCharges; ++i) count += "charged\n";
    WriteFile(board.File(reference.directory().filename().string() + ".charges"), count);
  }
  const Snapshot recordedBefore = TakeSnapshot(reference.directory());
  std::vector<DiskChange> changes = record(reference, "crash.trace");
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(changes.empty());
  for (DiskChange& change : changes) change.charges += startCharges;

  // A charge whose reply a power loss took whole, before the reply was
  // flushed with its name, is beyond the door (the sysop learns of it from
  // the card processor); every charge whose reply the disk holds, in any
  // part, must reach exactly one entry.
  std::vector<CrashState> states;
  ModelDisk disk(recordedBefore);
  int answered = startCharges;  // charges whose reply is flushed with its name
  bool replyFlushed = false;
  for (const DiskChange& change : changes) {
    disk.Apply(change);
    if (change.kind == DiskChange::FlushFile && change.name == "REPLY.DAT") replyFlushed = true;
    if (change.kind == DiskChange::FlushDirectory && replyFlushed) {
      answered = change.charges;
      replyFlushed = false;
    }
    bool first = true;
    for (auto& [what, files] : disk.CrashStates()) {
      // Everything persisting is the state a kill leaves: the kill sweep's.
      if (first) {
        first = false;
        continue;
      }
      const int made =
          files.count("REPLY.DAT") ? change.charges : std::max(answered, change.charges - 1);
      states.push_back({"after " + change.what + ", " + what, made, std::move(files)});
    }
  }
  const ConsistencyChecker consistency(scenario.kind, scenario.hostVersion, reference.UserFile(),
                                       before);

  // A sample spread over the call, or every state.
  const std::size_t wanted = CountFromEnvironment("MERIDANE_CRASH_STATES", 12);
  const bool all = std::getenv("MERIDANE_CRASH_STATES") != nullptr &&
                   std::string(std::getenv("MERIDANE_CRASH_STATES")) == "0";
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (all || states.size() <= wanted ||
        i * wanted / states.size() != (i + 1) * wanted / states.size())
      picked.push_back(i);
  }

  std::vector<std::vector<std::string>> found(picked.size());
  InParallel(picked.size(), 4, [&](std::size_t item, std::size_t slot) {
    const CrashState& state = states[picked[item]];
    const Node next = board.FreshNode(slot + 1, options);
    const std::string here = next.directory().string();
    for (const auto& entry : std::filesystem::directory_iterator(next.directory())) {
      if (!entry.is_directory()) std::filesystem::remove(entry.path());
    }
    for (const auto& [name, file] : state.files) {
      const std::filesystem::path path = next.directory() / name;
      WriteFile(path, Moved(file.bytes, node, here));
      std::filesystem::permissions(path, std::filesystem::perms(file.mode));
    }
    std::string count;
    for (int i = 0; i < state.charges; ++i) count += "charged\n";
    WriteFile(board.File("NODE" + std::to_string(slot + 2) + ".charges"), count);
    // A request no authoriser took is removed by the sysop, as after a kill.
    std::filesystem::remove(next.directory() / "REQUEST.DAT");
    ChildProgram door(next.FastCall(kSweepClockRate));
    const CallResult call = PlayCall(door, steps);
    if (!call.EndedWell()) {
      found[item].push_back("the next call did not end well: " + call.Describe());
      return;
    }
    found[item] = consistency.Check(TakeSnapshot(next.directory()), board.Charges(slot + 1));
  });

  std::size_t inconsistent = 0;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (!found[i].empty()) ++inconsistent;
    for (const std::string& fault : found[i])
      ADD_FAILURE() << states[picked[i]].what << ", then the next call: " << fault;
  }
  RecordProperty("crash_states", static_cast<int>(states.size()));
  RecordProperty("explored", static_cast<int>(picked.size()));
  RecordProperty("inconsistent_states", static_cast<int>(inconsistent));
  std::printf("%s: %zu changes, %zu crash states, %zu explored, %zu inconsistent\n", scenario.name,
              changes.size(), states.size(), picked.size(), inconsistent);
}

INSTANTIATE_TEST_SUITE_P(Calls, CrashStateTest, ::testing::ValuesIn(CrashScenarios()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace meridane::testing
