// The seam's own promise: what the door holds open stays out of the programs
// it starts.
#include "hostdata/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs_tree.h"
#include "hostdata/file_lock.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;

class DosFilesTest : public testing::BbsTree {
 protected:
  DosFiles files_{Host("bbs/node1"), env_};
};

TEST_F(DosFilesTest, DescriptorsAreCloseOnExec) {
  int error = 0;
  const int opened = files_.OpenGuardedDescriptor(files_.Resolve("DOOR.SYS"), O_RDONLY, 0, error);
  ASSERT_GE(opened, 0) << error;
  FileLock lock(files_, "DOOR.SYS");
  // Every descriptor above the standard three that this process holds now
  // must be close-on-exec.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    if (fd > 2 && flags >= 0) {
      const std::string target = fs::read_symlink(entry.path()).string();
      if (target.starts_with(dir_.str())) {
        EXPECT_TRUE(flags & FD_CLOEXEC) << target;
      }
    }
  }
  ::close(opened);
}

}  // namespace
}  // namespace meridane
