#include "hostdata/file_lock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace meridane
