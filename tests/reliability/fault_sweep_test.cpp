// A full disk (ENOSPC) and an I/O error (EIO) on every write, flush and rename
// by which the door changes a file of the node (and on every file it
// creates), once or from that call on every time, for the upgrade grant and
// an applied order on each host version. Each time the door ends through its
// error trap with the message for the sysop (never for the caller) and exit
// code 0, every file is whole with the old one intact, nothing is renamed
// over a file after its new contents failed to be written or flushed, and no
// upgrade is given whose code could not be struck from the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/sweep.h"

namespace meridane::testing {
namespace {

struct Fault {
  const char* name;
  const char* errnoName;
  const char* message;  // the error trap's line for the sysop
  const char* ecode;    // or, for the user file, the file services' line
};

const Fault kDiskFull{"DiskFull", "ENOSPC", "Your disk is full - check your system.",
                      "Ecode error: 295 ; 0  0 "};
const Fault kDeviceError{"DeviceError", "EIO", "Device I/O error - check your system.",
                         "Ecode error: 287 ; 0  0 "};

struct FaultCase {
  Scenario scenario;
  Fault fault;
  bool everyTime;  // from the call on, every later call of its name fails
};

// The calls a fault is injected into: each write, flush and rename of a file
// of the node, and each file created there.
bool TakesFault(const Syscall& call, const std::string& node) {
  static const std::set<std::string> names = {"write",  "pwrite64", "fsync",     "fdatasync",
                                              "rename", "renameat", "renameat2", "openat"};
  if (!names.count(call.name) || !ChangesNode(call, node)) return false;
  return call.name != "openat" || call.line.find("O_CREAT") != std::string::npos;
}

// The descriptor's path in `name(5</path>, ...`, or "".
std::string DescriptorPath(const std::string& line) {
  const std::size_t open = line.find("(");
  const std::size_t angle = line.find('<', open);
  if (angle == std::string::npos || angle > line.find_first_of(",)", open)) return "";
  return line.substr(angle + 1, line.find('>', angle) - angle - 1);
}

// rename("/from", "/to") or renameat(AT_FDCWD<..>, "/from", ...): the source.
std::string RenameSource(const std::string& line) {
  const std::size_t quote = line.find('"');
  if (quote == std::string::npos) return "";
  return line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
}

struct FaultResult {
  std::vector<std::string> faults;
  // What the consistency checker found after the next call.
  std::vector<std::string> inconsistencies;
};

FaultResult RunWithFault(const Board& board, const Reference& reference, const Syscall& target,
                         const FaultCase& test, std::size_t slot) {
  FaultResult result;
  std::vector<std::string>& faults = result.faults;
  const Node node = board.FreshNode(slot);
  const std::filesystem::path trace = board.File("fault" + std::to_string(slot) + ".trace");
  const std::string inject = "inject=" + target.name + ":error=" + test.fault.errnoName +
                             ":when=" + std::to_string(target.ordinal) +
                             (test.everyTime ? "+" : "");
  ChildProgram door(node.FastCall(kSweepClockRate, TracePrefix(trace, {"-e", inject})));
  const CallResult call = PlayCall(door, StepsOf(board.scenario().kind));
  if (!call.EndedWell()) {
    faults.push_back("the door did not end with exit code 0: " + call.Describe());
    return result;
  }
  for (std::string& text : reference.checker->Check(TakeSnapshot(node.directory()))) {
    faults.push_back(std::move(text));
  }

  const std::vector<Syscall> run = ReadTrace(trace);
  bool injected = false;
  bool told = false;
  std::set<std::string> failedFiles;
  for (const Syscall& syscall : run) {
    if (syscall.line.find("(INJECTED)") != std::string::npos) {
      injected = true;
      if (syscall.name != "openat") failedFiles.insert(DescriptorPath(syscall.line));
    } else if (syscall.name.starts_with("rename") &&
               failedFiles.count(RenameSource(syscall.line))) {
      faults.push_back("renamed after its writing failed: " + syscall.line);
    }
    if (syscall.name == "write" && syscall.line.starts_with("write(2<") &&
        (syscall.line.find(test.fault.message) != std::string::npos ||
         syscall.line.find(test.fault.ecode) != std::string::npos)) {
      told = true;
    }
  }
  if (!injected) faults.push_back("the fault was never injected");
  if (!told) faults.push_back(std::string("the sysop was not told \"") + test.fault.message + "\"");
  if (call.screen.find("check your") != std::string::npos ||
      call.screen.find("Error type") != std::string::npos) {
    faults.push_back("the caller was shown the error");
  }

  // The next call, without the fault, finishes what the failed one left.
  std::filesystem::remove(node.directory() / "REQUEST.DAT");
  ChildProgram next(node.FastCall(kSweepClockRate));
  const CallResult again = PlayCall(next, StepsOf(board.scenario().kind));
  if (!again.EndedWell()) {
    faults.push_back("the next call did not end well: " + again.Describe());
    return result;
  }
  result.inconsistencies =
      reference.consistency->Check(TakeSnapshot(node.directory()), board.Charges(slot));
  return result;
}

void PrintTo(const FaultCase& test, std::ostream* out) {
  *out << test.scenario.name << ", " << test.fault.errnoName
       << (test.everyTime ? " every time" : " once");
}

class FaultSweepTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultSweepTest, TheDoorEndsThroughItsErrorTrapAndEveryFileIsWhole) {
  const FaultCase& test = GetParam();
  const Board board(test.scenario);
  const Reference reference = MakeReference(board);
  ASSERT_TRUE(reference.failure.empty()) << reference.failure;
  std::vector<Syscall> targets;
  for (const Syscall& call : reference.calls) {
    if (TakesFault(call, board.NodeDirectory(0).string())) targets.push_back(call);
  }
  ASSERT_GE(targets.size(), 6u);

  std::vector<FaultResult> results(targets.size());
  InParallel(targets.size(), 8, [&](std::size_t item, std::size_t slot) {
    results[item] = RunWithFault(board, reference, targets[item], test, slot + 1);
  });
  std::size_t inconsistent = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (const std::string& fault : results[i].faults)
      ADD_FAILURE() << targets[i].line << ": " << fault;
    inconsistent += results[i].inconsistencies.empty() ? 0 : 1;
    for (const std::string& fault : results[i].inconsistencies)
      ADD_FAILURE() << targets[i].line << ", then the next call: " << fault;
  }
  RecordProperty("faults_injected", static_cast<int>(targets.size()));
  RecordProperty("inconsistent_states", static_cast<int>(inconsistent));
  std::printf("%s, %s %s: %zu faults injected, %zu inconsistent states\n", test.scenario.name,
              test.fault.errnoName, test.everyTime ? "every time" : "once", targets.size(),
              inconsistent);
}

// A report or a log path the door cannot open (here a directory stands at
// its name): the caller is told before a card or a code is asked for, the
// call ends through the error trap before anything changes, with nothing of
// success for the caller; once the sysop has mended the
// path, the next call runs and the node is consistent.
struct PathCase {
  Scenario scenario;
  const char* file;  // MERIDANE.RPT or MERIDANE.LOG
};

void PrintTo(const PathCase& test, std::ostream* out) {
  *out << test.scenario.name << ", " << test.file;
}

class UnwritablePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(UnwritablePathTest, NothingChangesAndTheNextCallIsConsistent) {
  const PathCase& test = GetParam();
  const Board board(test.scenario);
  const Reference reference = MakeReference(board);
  ASSERT_TRUE(reference.failure.empty()) << reference.failure;
  const Node node = board.FreshNode(1);
  std::filesystem::create_directory(node.directory() / test.file);
  const Snapshot before = TakeSnapshot(node.directory());
  {
    ChildProgram door(node.FastCall(kSweepClockRate));
    const CallResult call = PlayCall(door, StepsOf(test.scenario.kind));
    ASSERT_TRUE(call.EndedWell()) << call.Describe();
    const Snapshot after = TakeSnapshot(node.directory());
    for (const std::string& name : {node.UserFile(), std::string("MERIDANE.LST")}) {
      EXPECT_EQ(after.at(name).bytes, before.at(name).bytes) << name << " changed";
    }
    // The file that can still be written says why nothing was taken, and
    // holds nothing else.
    for (const char* name : {"MERIDANE.RPT", "MERIDANE.LOG"}) {
      if (name == std::string(test.file)) continue;
      const std::string bytes = after.count(name) ? after.at(name).bytes : "";
      EXPECT_NE(bytes.find("ERROR: No "), std::string::npos) << name << ": " << bytes;
      EXPECT_EQ(bytes.find(std::string(65, '=')), std::string::npos) << name << ": " << bytes;
    }
    // Found before the caller typed a card or a code.
    for (const char* asked : {"credit card #", "upgrade code:"}) {
      EXPECT_EQ(call.screen.find(asked), std::string::npos) << "the caller was asked " << asked;
    }
    EXPECT_NE(call.screen.find("cannot be taken just now - please try again later."),
              std::string::npos);
    EXPECT_EQ(board.Charges(1), 0) << "a card was charged";
    for (const char* success : {"Congratulations", "processed later", "The NEWSUB screen",
                                "The NEWPEND screen", "The WELCOME screen."}) {
      EXPECT_EQ(call.screen.find(success), std::string::npos) << "the caller saw " << success;
    }
    EXPECT_NE(ReadFile(node.directory().parent_path() / "NODE2.stderr")
                  .find("File access denied by DOS - check your system."),
              std::string::npos);
  }
  std::filesystem::remove(node.directory() / test.file);
  ChildProgram door(node.FastCall(kSweepClockRate));
  const CallResult call = PlayCall(door, StepsOf(test.scenario.kind));
  ASSERT_TRUE(call.EndedWell()) << call.Describe();
  for (const std::string& fault :
       reference.consistency->Check(TakeSnapshot(node.directory()), board.Charges(1))) {
    ADD_FAILURE() << fault;
  }
}

std::vector<PathCase> AllPathCases() {
  std::vector<PathCase> cases;
  for (const Scenario& scenario : AllScenarios()) {
    for (const char* file : {"MERIDANE.RPT", "MERIDANE.LOG"}) cases.push_back({scenario, file});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, UnwritablePathTest, ::testing::ValuesIn(AllPathCases()),
                         [](const auto& test) {
                           return std::string(test.param.scenario.name) +
                                  (std::string(test.param.file) == "MERIDANE.RPT" ? "Report"
                                                                                  : "Log");
                         });

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const Scenario& scenario : AllScenarios()) {
    for (const Fault& fault : {kDiskFull, kDeviceError}) {
      for (bool everyTime : {false, true}) cases.push_back({scenario, fault, everyTime});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweepTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& test) {
                           return std::string(test.param.scenario.name) + test.param.fault.name +
                                  (test.param.everyTime ? "EveryTime" : "Once");
                         });

}  // namespace
}  // namespace meridane::testing
