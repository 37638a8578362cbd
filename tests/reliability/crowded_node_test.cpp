// A node directory that is also a crowded file area: the door's start lists
// it once after each change and never while it stays unchanged, finds the
// names a change brought, and takes no summary of its names that another
// account could have written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/door_node.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

const std::vector<Step> kQuitAtMenu = {{"Your choice: ", "X"}};

// The directory left alone for an hour since its last change.
void Settle(const std::filesystem::path& directory) {
  const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

struct Start {
  bool reachedMenu = false;
  int listings = 0;  // getdents64 calls
};

// A call that quits at the main menu, traced.
Start CallAndQuit(const Node& node, const std::filesystem::path& trace) {
  ChildProgram door(node.RemoteCall(TracePrefix(trace)));
  const CallResult call = PlayCall(door, kQuitAtMenu);
  Start start;
  start.reachedMenu = call.EndedWell() && call.screen.find("Your choice: ") != std::string::npos;
  for (const Syscall& syscall : ReadTrace(trace)) start.listings += syscall.name == "getdents64";
  return start;
}

class CrowdedNodeTest : public ::testing::Test {
 protected:
  CrowdedNodeTest() : node_(board_.path() / "NODE1", NodeOptions{}) {
    for (int i = 0; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%06d.ZIP", i);
      node_.Write(name, "");
    }
    Settle(node_.directory());
  }
  Start Call() { return CallAndQuit(node_, board_.path() / "door.trace"); }

  ScopedTempDir board_;
  Node node_;
};

TEST_F(CrowdedNodeTest, AnUnchangedDirectoryIsNotListedAgain) {
  // The first start leaves the summary's file; the next, in the directory
  // that file changed, lists it again and keeps what it found.
  ASSERT_TRUE(Call().reachedMenu);
  ASSERT_TRUE(node_.Exists("MERIDANE.IDX"));
  Settle(node_.directory());
  const Start listed = Call();
  ASSERT_TRUE(listed.reachedMenu);
  EXPECT_GT(listed.listings, 0);
  struct stat before {};
  ASSERT_EQ(::stat(node_.directory().c_str(), &before), 0);
  const Start spared = Call();
  EXPECT_TRUE(spared.reachedMenu);
  EXPECT_EQ(spared.listings, 0);
  // Nor did that start change the directory for the next.
  struct stat after {};
  ASSERT_EQ(::stat(node_.directory().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

  // A host file renamed to another case since is found where it now is.
  std::filesystem::rename(node_.directory() / "MAKEWILD.DAT", node_.directory() / "makewild.dat");
  EXPECT_TRUE(Call().reachedMenu);
}

// A summary file another account owns is never read nor written: each start
// lists the directory, and --check names the file.
TEST_F(CrowdedNodeTest, AStrangersSummaryIsIgnoredAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  ASSERT_TRUE(Call().reachedMenu);
  Settle(node_.directory());
  ASSERT_TRUE(Call().reachedMenu);
  ASSERT_EQ(Call().listings, 0);
  const std::filesystem::path summary = node_.directory() / "MERIDANE.IDX";
  const std::string kept = ReadFile(summary);
  ASSERT_EQ(::chown(summary.c_str(), 65534, 65534), 0);
  for (int start = 0; start < 2; ++start) {
    const Start listed = Call();
    EXPECT_TRUE(listed.reachedMenu);
    EXPECT_GT(listed.listings, 0);
  }
  EXPECT_EQ(ReadFile(summary), kept);

  Launch check = node_.RemoteCall();
  check.arguments = {"--check"};
  check.input = Standard::Null;
  check.output = Standard::File;
  check.outputFile = board_.path() / "check.txt";
  ChildProgram checking(check);
  ASSERT_TRUE(checking.Wait(milliseconds(10000)));
  EXPECT_NE(ReadFile(check.outputFile).find(summary.string() + ": file owned by nobody"),
            std::string::npos)
      << ReadFile(check.outputFile);
}

}  // namespace
}  // namespace meridane::testing
