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

#include "reliability/sweep.h"

namespace meridane::reliability {
namespace {

struct Fault {
  const char* name;
  const char* errnoName;
  const char* message;  // the error trap's line for the sysop
};

const Fault kDiskFull{"DiskFull", "ENOSPC", "Your disk is full - check your system."};
const Fault kDeviceError{"DeviceError", "EIO", "Device I/O error - check your system."};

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

std::vector<std::string> RunWithFault(const Board& board, const Reference& reference,
                                      const Syscall& target, const FaultCase& test,
                                      std::size_t slot) {
  std::vector<std::string> faults;
  const Node node = board.FreshNode(slot);
  const std::filesystem::path trace = board.File("fault" + std::to_string(slot) + ".trace");
  const std::string inject = "inject=" + target.name + ":error=" + test.fault.errnoName +
                             ":when=" + std::to_string(target.ordinal) +
                             (test.everyTime ? "+" : "");
  DoorProcess door(node.FastCall(kSweepClockRate, TracePrefix(trace, {"-e", inject})));
  const CallResult call = PlayCall(door, StepsOf(board.scenario().kind));
  if (!call.EndedWell()) {
    faults.push_back("the door did not end with exit code 0: " + call.Describe());
    return faults;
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
        syscall.line.find(test.fault.message) != std::string::npos) {
      told = true;
    }
  }
  if (!injected) faults.push_back("the fault was never injected");
  if (!told) faults.push_back(std::string("the sysop was not told \"") + test.fault.message + "\"");
  if (call.screen.find("check your") != std::string::npos ||
      call.screen.find("Error type") != std::string::npos) {
    faults.push_back("the caller was shown the error");
  }
  return faults;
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

  std::vector<std::vector<std::string>> results(targets.size());
  InParallel(targets.size(), 8, [&](std::size_t item, std::size_t slot) {
    results[item] = RunWithFault(board, reference, targets[item], test, slot + 1);
  });
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (const std::string& fault : results[i]) ADD_FAILURE() << targets[i].line << ": " << fault;
  }
  RecordProperty("faults_injected", static_cast<int>(targets.size()));
  std::printf("%s, %s %s: %zu faults injected\n", test.scenario.name, test.fault.errnoName,
              test.everyTime ? "every time" : "once", targets.size());
}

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
}  // namespace meridane::reliability
