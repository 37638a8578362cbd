// One call per node: the node's lock, a second door refused at its start
// with the holder named, and --check naming a live holder.
#include "core/node_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/door_call.h"
#include "core/node_check_run.h"
#include "support/lock_holder.h"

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
  std::thread checker([&] {
    while (!done) {
      LiveNodeHolder(files);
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
