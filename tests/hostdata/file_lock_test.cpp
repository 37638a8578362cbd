#include "hostdata/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "bbs_tree.h"
#include "hostdata/dos_error.h"
#include "hostdata/dos_files.h"

namespace meridane {
namespace {

class FileLockTest : public testing::BbsTree {
 protected:
  DosFiles files_{Host("bbs/node1"), env_};
};

TEST_F(FileLockTest, ALockIsExclusiveAndOutlivesTheFileItGuards) {
  dir_.Write("bbs/node1/MERIDANE.LST", "x");
  {
    FileLock first(files_, "MERIDANE.LST");
    ASSERT_TRUE(first.held());
    // Replacing the guarded file does not touch the lock.
    EXPECT_EQ(files_.ReplaceFile("MERIDANE.LST", "y"), 0);
    FileLock second(files_, "meridane.lst", FileLock::Wait::Try);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), kDosAccessDenied);
  }
  FileLock again(files_, "MERIDANE.LST", FileLock::Wait::Try);
  EXPECT_TRUE(again.held());
  EXPECT_TRUE(dir_.Exists("bbs/node1/MERIDANE.LST.LCK"));
  FileLock nowhere(files_, "C:\\NODIR\\X.LST", FileLock::Wait::Try);
  EXPECT_EQ(nowhere.error(), kDosPathNotFound);
}

// A lock let go and taken again through the lock file it keeps open: free
// for others in between, exclusive again once taken, and given up when the
// other holds it past the wait asked for.
TEST_F(FileLockTest, ALockLetGoIsFreeForOthersUntilItIsTakenAgain) {
  FileLock lock(files_, "MERIDANE.RPT");
  ASSERT_TRUE(lock.held());
  lock.Release();
  EXPECT_FALSE(lock.held());
  {
    FileLock other(files_, "MERIDANE.RPT", FileLock::Wait::Try);
    EXPECT_TRUE(other.held());
    EXPECT_EQ(lock.Take(FileLock::Wait::Try), kDosAccessDenied);
    EXPECT_TRUE(lock.contended());
    EXPECT_EQ(lock.Take(FileLock::Wait::Block, std::chrono::milliseconds(30)), kDosAccessDenied);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_EQ(lock.Take(FileLock::Wait::Try), 0);
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(lock.contended());
  EXPECT_FALSE(FileLock(files_, "MERIDANE.RPT", FileLock::Wait::Try).held());
  // A lock whose file could never be opened is never taken.
  FileLock nowhere(files_, "C:\\NODIR\\X.LST", FileLock::Wait::Try);
  EXPECT_EQ(nowhere.Take(FileLock::Wait::Try), kDosPathNotFound);
  EXPECT_FALSE(nowhere.held());
}

// Root (the sysop running the tools as root) leaves no lock file the door's
// account cannot open: a new lock, or one root made before, goes to the
// owner of the file it locks, or of the directory while there is none.
TEST_F(FileLockTest, RootsLockFilesGoToTheOwnerOfWhatTheyLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other accounts needs root";
  ASSERT_EQ(::chown(Host("bbs/node1").c_str(), 4242, 4243), 0);
  dir_.Write("bbs/node1/MERIDANE.RPT", "");
  ASSERT_EQ(::chown(Host("bbs/node1/MERIDANE.RPT").c_str(), 4242, 4245), 0);
  dir_.Write("bbs/node1/MERIDANE.LST.LCK", "");   // root's, as an earlier tool left it
  const DosFiles files(Host("bbs/node1"), env_);  // root at work in the account's node
  for (const char* name : {"MERIDANE.RPT", "MERIDANE.LST", "MERIDANE.LOG"}) {
    FileLock lock(files, name, FileLock::Wait::Try);
    EXPECT_TRUE(lock.held()) << name;
  }
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.RPT.LCK")),
            (std::pair<uid_t, gid_t>{4242, 4245}));
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.LST.LCK")),
            (std::pair<uid_t, gid_t>{4242, 4243}));
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.LOG.LCK")),
            (std::pair<uid_t, gid_t>{4242, 4243}));
}

}  // namespace
}  // namespace meridane
