// The door's descriptors. Started with standard input, output or error
// closed, it never writes a message into one of its own files (a file it
// opens must not take the closed number and receive what was meant for the
// screen or the sysop). Every descriptor it opens is close-on-exec, and the
// authoriser it runs holds nothing of the door but /dev/null on 0, 1 and 2.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "order_rules/report_format.h"
#include "support/call_checker.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

struct ClosedSet {
  const char* name;
  bool input;
  bool output;
  bool error;
};

class ClosedDescriptorTest : public ::testing::TestWithParam<ClosedSet> {};

// A start-up error: the door tells the sysop (the local screen, standard
// error) and appends its three-line entry to the report and the log.
TEST_P(ClosedDescriptorTest, AStartUpErrorLeavesOnlyItsEntriesInTheDoorsFiles) {
  const ClosedSet& closed = GetParam();
  testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  std::filesystem::remove(node.directory() / "TEXT" / "FAILED.TXT");
  const Snapshot before = TakeSnapshot(node.directory());

  Launch launch = node.RemoteCall();
  launch.input = closed.input ? Standard::Closed : Standard::Null;
  launch.output = closed.output ? Standard::Closed : Standard::Null;
  launch.error = closed.error ? Standard::Closed : Standard::File;
  ChildProgram door(launch);
  const std::optional<ChildEnd> end = door.Wait(milliseconds(60000));
  ASSERT_TRUE(end && end->exitedWith(0));

  const Snapshot after = TakeSnapshot(node.directory());
  for (const char* name : {"MERIDANE.RPT", "MERIDANE.LOG"}) {
    ASSERT_TRUE(after.count(name)) << name;
    const EntryParse parse = ParseEntries(after.at(name).bytes);
    EXPECT_TRUE(parse.fault.empty()) << name << ": " << parse.fault;
    ASSERT_EQ(parse.entries.size(), 1u) << name << ":\n" << after.at(name).bytes;
    EXPECT_TRUE(parse.entries[0].fatal) << after.at(name).bytes;
    EXPECT_NE(parse.entries[0].lines[1].find("FAILED.TXT"), std::string::npos);
  }
  for (const auto& [name, state] : before) {
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name << " changed";
  }
  // The two entries' files, the report's lock file and the node's.
  EXPECT_TRUE(after.count("MERIDANE.RPT.LCK"));
  EXPECT_TRUE(after.count("MERIDANE.NOD"));
  EXPECT_EQ(after.size(), before.size() + 4);
  if (!closed.error) {
    EXPECT_NE(ReadFile(launch.errorFile).find("FAILED.TXT"), std::string::npos)
        << "the sysop was not told";
  }
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptorTest,
                         ::testing::Values(ClosedSet{"Input", true, false, false},
                                           ClosedSet{"Output", false, true, false},
                                           ClosedSet{"Error", false, false, true},
                                           ClosedSet{"All", true, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A whole call with standard error closed: an upgrade granted, a caller who
// then hangs up (the sysop is told that the carrier was lost). Every file
// holds what a call with standard error open leaves in it.
TEST(ClosedErrorDescriptorTest, AWholeCallWritesNothingButItsOwnIntoTheFiles) {
  testing::ScopedTempDir board;
  const auto run = [&board](const std::string& name, Standard error) {
    const Node node(board.path() / name, NodeOptions{});
    Launch launch = node.RemoteCall();
    launch.error = error;
    ChildProgram door(launch);
    for (const Step& step : UpgradeCall()) {
      EXPECT_TRUE(door.WaitFor(step.prompt, milliseconds(60000))) << door.Screen();
      if (step.prompt == "[ any key to continue ]") break;
      door.Type(step.keys);
    }
    door.CloseTyping();  // hangs up at the last screen's pause
    const std::optional<ChildEnd> end = door.Wait(milliseconds(60000));
    EXPECT_TRUE(end && end->exitedWith(0)) << door.Screen();
    return TakeSnapshot(node.directory());
  };
  const Snapshot open = run("OPEN", Standard::File);
  const Snapshot closed = run("CLOSED", Standard::Closed);
  ASSERT_EQ(open.size(), closed.size());
  for (const auto& [name, state] : open) {
    ASSERT_TRUE(closed.count(name)) << name;
    if (name == "MERIDANE.RPT" || name == "MERIDANE.LOG") {
      const EntryParse a = ParseEntries(state.bytes);
      const EntryParse b = ParseEntries(closed.at(name).bytes);
      ASSERT_TRUE(b.fault.empty()) << name << ": " << b.fault;
      ASSERT_EQ(a.entries.size(), b.entries.size()) << name;
      for (std::size_t i = 0; i < a.entries.size(); ++i)
        EXPECT_EQ(a.entries[i].Body(), b.entries[i].Body());
    } else {
      EXPECT_EQ(closed.at(name).bytes, state.bytes) << name;
    }
  }
}

// Every call that makes a descriptor asks for close-on-exec, in a whole
// order with the authoriser run.
TEST(CloseOnExecTest, EveryDescriptorTheDoorOpensIsCloseOnExec) {
  testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  const std::filesystem::path trace = board.path() / "door.trace";
  ChildProgram door(node.RemoteCall(TracePrefix(trace)));
  const CallResult call = PlayCall(door, OrderCall());
  ASSERT_TRUE(call.EndedWell()) << call.Describe();

  static const std::set<std::string> opens = {
      "open",         "openat",        "openat2",      "creat",        "socket",
      "socketpair",   "accept",        "accept4",      "pipe",         "pipe2",
      "dup",          "dup2",          "dup3",         "epoll_create", "epoll_create1",
      "signalfd",     "signalfd4",     "eventfd",      "eventfd2",     "timerfd_create",
      "inotify_init", "inotify_init1", "memfd_create", "pidfd_open",   "fcntl"};
  int checked = 0;
  for (const Syscall& syscall : ReadTrace(trace)) {
    if (!opens.count(syscall.name)) continue;
    if (syscall.name == "fcntl" && syscall.line.find("F_DUPFD") == std::string::npos) continue;
    if (syscall.line.find(") = -1 ") != std::string::npos) continue;  // nothing opened
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime reads its process's maps and probes memory
    // through pipes of its own; the release build checks the door's calls.
    if (syscall.line.starts_with("open(\"/proc/self/") || syscall.line.ends_with("], 0) = 0"))
      continue;
#endif
    ++checked;
    // pidfd_open(2) has no such flag: its descriptor is always close-on-exec.
    const bool cloexec =
        syscall.name == "pidfd_open" || syscall.line.find("CLOEXEC") != std::string::npos;
    EXPECT_TRUE(cloexec) << syscall.line;
  }
  EXPECT_GT(checked, 10);
}

// The authoriser lists its own descriptors into its reply, which the door
// copies into the report.
TEST(CloseOnExecTest, TheAuthoriserHoldsNothingOfTheDoor) {
  testing::ScopedTempDir board;
  NodeOptions options;
  // Listed first, before the shell opens anything for a redirection; the
  // listing itself needs a pipe of the shell's own, named on the last line.
  options.authoriser =
      "fds=$(ls -l /proc/$$/fd; readlink /proc/self/fd/1)\n"
      "rm -f REQUEST.DAT\n"
      "printf 'APPROVED 123456\\r\\n' > REPLY.DAT\n"
      "printf '%s\\n' \"$fds\" | sed -n 's/^[^ ]* .* \\([0-9][0-9]*\\) -> \\(.*\\)$/FD \\1 -> "
      "\\2\\r/p; "
      "s/^pipe:\\(.*\\)$/OWN pipe:\\1\\r/p' >> REPLY.DAT\n";
  const Node node(board.path() / "NODE1", options);
  ChildProgram door(node.RemoteCall());
  const CallResult call = PlayCall(door, OrderCall());
  ASSERT_TRUE(call.EndedWell()) << call.Describe();

  const std::string report = node.Read("MERIDANE.RPT");
  // The reply's lines after its first, each set in by the reply's mark.
  const std::string ownMark = "\n" + std::string(kReplyLineMark) + "OWN ";
  const std::string fdMark = "\n" + std::string(kReplyLineMark) + "FD ";
  const std::size_t own = report.find(ownMark);
  ASSERT_NE(own, std::string::npos) << report;
  const std::string ownPipe =
      report.substr(own + ownMark.size(), report.find('\r', own) - own - ownMark.size());
  std::set<int> seen;
  for (std::size_t at = report.find(fdMark); at != std::string::npos;
       at = report.find(fdMark, at + 1)) {
    const std::size_t end = report.find('\r', at);
    const std::string line =
        report.substr(at + fdMark.size(), end - at - fdMark.size());  // "3 -> /dev/null"
    const std::size_t arrow = line.find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << line;
    const int fd = std::stoi(line.substr(0, arrow));
    const std::string target = line.substr(arrow + 4);
    seen.insert(fd);
    // The shell's own: its script, and the pipe of the listing.
    if (target.ends_with("/AUTHORIZE.SH") || target == ownPipe) continue;
    EXPECT_TRUE(fd <= 2 && target == "/dev/null") << "the authoriser holds " << line;
  }
  EXPECT_TRUE(seen.count(0) && seen.count(1) && seen.count(2)) << report;
}

}  // namespace
}  // namespace meridane::testing
