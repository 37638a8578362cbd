// One call per node: the node's lock, a second door refused at its start
// with the holder named, and --check naming a live holder.
#include "core/node_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/door_call.h"
#include "support/lock_holder.h"
#include "support/node_check_run.h"

namespace meridane {
namespace {

using namespace testing;

const std::string kInUse = " Node in use by another door (process " + std::to_string(::getpid()) +
                           ") - check your configuration.";

TEST(NodeLockTest, OneHolderAtATimeAndTheKernelNamesIt) {
  ScopedTempDir dir;
  MapEnvironment environment;
  DosFiles files(dir.str(), environment);
  EXPECT_FALSE(LiveNodeHolder(files).live);
  {
    const NodeLock first(files);
    ASSERT_TRUE(first.held());
    const NodeLock second(files);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.taken());
    EXPECT_EQ(second.error(), 0);
    EXPECT_EQ(second.holder(), ::getpid());
    const NodeHolder holder = LiveNodeHolder(files);
    EXPECT_TRUE(holder.live);
    EXPECT_EQ(holder.pid, ::getpid());
  }
  // Let go with its holder; the file stays, empty, for the next call.
  const NodeLock next(files);
  EXPECT_TRUE(next.held());
  EXPECT_EQ(dir.Read("MERIDANE.NOD"), "");
  EXPECT_EQ(NodeInUseLine(0), " Node in use by another door - check your configuration.");
}

// --check looks at the node while doors start on it: a door is never
// refused because --check was looking. The looks run in a thread of their
// own on descriptors of their own, so the kernel judges the locks as between
// processes.
TEST(NodeLockTest, ALookAtTheNodeNeverTurnsAStartingDoorAway) {
  ScopedTempDir dir;
  MapEnvironment environment;
  DosFiles files(dir.str(), environment);
  { const NodeLock made(files); }
  std::atomic<bool> done{false};
  std::atomic<long> looks{0};
  // The look is another program's (meridane --check): its own file services.
  std::thread checker([&] {
    const DosFiles looking(dir.str(), environment);
    while (!done) {
      LiveNodeHolder(looking);
      ++looks;
    }
  });
  int refused = 0;
  constexpr int kStarts = 20000;
  for (int start = 0; start < kStarts; ++start) {
    const NodeLock door(files);
    if (!door.held()) ++refused;
  }
  done = true;
  checker.join();
  EXPECT_GT(looks, 0);
  EXPECT_EQ(refused, 0) << "of " << kStarts << " starts beside " << looks << " looks";
}

// Every file and directory under the node, with its bytes.
std::vector<std::string> Files(const ScopedTempDir& node) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.path())) {
    const std::string name = std::filesystem::relative(entry.path(), node.path()).string();
    files.push_back(name + "=" + (entry.is_regular_file() ? node.Read(name) : ""));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Another process holds the node (a lock holder, as a door would): the
// second door's call ends before it reads or changes anything.
TEST(NodeLockTest, ASecondDoorOnTheNodeRefusesBeforeAnythingAndChangesNothing) {
  DoorCall call;
  ScriptedPort& port = call.MakeRemote({"r", " "});
  call.node.Write("MERIDANE.NOD", "");
  const LockHolder otherDoor(call.node.path() / "MERIDANE.NOD");
  const std::vector<std::string> before = Files(call.node);
  call.Run();
  EXPECT_NE(call.Screen().find("Node in use by another door (process "), std::string::npos)
      << call.Screen();
  // The caller was not asked anything, nor shown anything.
  EXPECT_EQ(port.Written(), "");
  EXPECT_EQ(Files(call.node), before);
}

TEST(NodeLockTest, TheRefusalNamesTheHoldersProcess) {
  DoorCall call;
  call.MakeRemote({"r"});
  DosFiles files(call.node.str(), call.environment);
  const NodeLock first(files);
  ASSERT_TRUE(first.held());
  call.Run();
  EXPECT_NE(call.Screen().find(kInUse), std::string::npos) << call.Screen();
  EXPECT_FALSE(call.node.Exists("MERIDANE.RPT"));
}

// A lock file the trust rule refuses would let another account hold the
// node, or hold the door at its open: the call stops at its start through
// the configuration-error path, before the caller is asked anything, with
// the file named on the sysop's side and in the configuration's report;
// --check names it in the same words.
struct DistrustedLock {
  const char* what;
  bool needsRoot;
  std::function<void(const std::filesystem::path&)> plant;
};

constexpr uid_t kStranger = 65534;  // nobody

const DistrustedLock kDistrustedLocks[] = {
    {"a FIFO", false, [](const std::filesystem::path& lock) { ::mkfifo(lock.c_str(), 0600); }},
    {"a file its group may write", false,
     [](const std::filesystem::path& lock) {
       std::ofstream(lock).close();
       ::chmod(lock.c_str(), 0620);
     }},
    {"a file others may write", false,
     [](const std::filesystem::path& lock) {
       std::ofstream(lock).close();
       ::chmod(lock.c_str(), 0606);
     }},
    {"another account's file", true,
     [](const std::filesystem::path& lock) {
       std::ofstream(lock).close();
       ::chown(lock.c_str(), kStranger, kStranger);
     }},
    {"another account's link to a file of the door's", true,
     [](const std::filesystem::path& lock) {
       const std::filesystem::path target = lock.parent_path() / "OWN.NOD";
       std::ofstream(target).close();
       std::filesystem::create_symlink(target, lock);
       ::lchown(lock.c_str(), kStranger, kStranger);
     }},
};

TEST(NodeLockTest, ALockFileTheTrustRuleRefusesStopsTheStartAndIsChecked) {
  for (const DistrustedLock& c : kDistrustedLocks) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.what);
      continue;
    }
    GoodNode call;
    const std::filesystem::path lock = call.node.path() / "MERIDANE.NOD";
    c.plant(lock);
    const std::string refused = "Refused to open " + lock.string() + ": ";

    const CheckOutput check = CheckedByTheDoor(call);
    EXPECT_EQ(check.status, 1) << check.text;
    EXPECT_NE(check.text.find("trust: Refused to open {node}/MERIDANE.NOD: "), std::string::npos)
        << check.text;

    ScriptedPort& port = call.MakeRemote({"r", " "});
    call.Run();
    const std::string screen = call.Screen();
    const std::size_t named = screen.find(refused);
    EXPECT_NE(named, std::string::npos) << screen;
    // The sysop's line is the one --check printed, the path aside.
    if (named != std::string::npos) {
      std::string checked = check.text.substr(check.text.find("Refused to open {node}"));
      checked = checked.substr(0, checked.find(" (DOS name "));
      std::string line = screen.substr(named, screen.find('\n', named) - named);
      line.replace(line.find(call.node.str()), call.node.str().size(), "{node}");
      EXPECT_TRUE(checked.starts_with(line.substr(0, line.find_last_not_of(' ') + 1)))
          << line << "\n"
          << checked;
    }
    EXPECT_EQ(port.Written().find("Your choice"), std::string::npos) << port.Written();
    EXPECT_NE(call.TextReport().find(refused), std::string::npos) << call.TextReport();
  }
}

TEST(NodeLockTest, CheckNamesALiveHolder) {
  GoodNode node;
  EXPECT_EQ(Check(node), std::vector<NodeProblem>{});
  DosFiles files(node.node.str(), node.environment);
  const NodeLock first(files);
  EXPECT_EQ(Printed(node, Check(node), false),
            (CheckOutput{"MERIDANE.NOD: A door is running in this node's directory now (process " +
                             std::to_string(::getpid()) +
                             "): a door started here meanwhile refuses its call. If this is not "
                             "a call of this node, two nodes share one directory. (DOS name "
                             "\"MERIDANE.NOD\", Linux path \"{node}/MERIDANE.NOD\")\n",
                         1}));
}

}  // namespace
}  // namespace meridane
