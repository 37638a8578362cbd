// What a guarded open hands back: a descriptor with the status flags it was
// asked for and blocking again (it opens non-blocking, so that a FIFO cannot
// hold it), and the opened file's status when asked for.
#include "hostdata/guarded_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "hostdata/environment.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

TEST(GuardedOpenTest, TheDescriptorHasTheAskedFlagsAndBlocks) {
  const struct {
    const char* name;
    int flags;
  } cases[] = {
      {"read", O_RDONLY},
      {"read and write, created", O_RDWR | O_CREAT},
      {"append, created", O_WRONLY | O_APPEND | O_CREAT},
      {"read and append", O_RDWR | O_APPEND},
  };
  const ScopedTempDir dir;
  const std::string file = dir.Write("FILE.DAT", "0123456789").string();
  const std::string link = dir.str() + "/LINK.DAT";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const MapEnvironment environment;
  const TrustIdentity identity = DoorIdentity(environment, dir.str());
  for (const auto& c : cases) {
    for (const std::string& path : {file, link}) {
      for (const bool judged : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + path + (judged ? ", judged" : ""));
        OpenGuard guard;
        if (judged) guard.trust = &identity;
        int error = -1;
        struct stat opened {};
        const int fd = OpenGuardedFile(path, c.flags, 0600, error, guard, &opened);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(error, 0);
        const int status = ::fcntl(fd, F_GETFL);
        EXPECT_EQ(status & O_NONBLOCK, 0);
        EXPECT_EQ(status & O_ACCMODE, c.flags & O_ACCMODE);
        EXPECT_EQ(status & O_APPEND, c.flags & O_APPEND);
        struct stat now {};
        ASSERT_EQ(::fstat(fd, &now), 0);
        EXPECT_EQ(opened.st_ino, now.st_ino);
        EXPECT_EQ(opened.st_size, 10);
        // A read waits for bytes rather than failing with EAGAIN, and an
        // append goes to the end.
        if ((c.flags & O_ACCMODE) != O_WRONLY) {
          char byte = 0;
          EXPECT_EQ(::pread(fd, &byte, 1, 0), 1);
        }
        if ((c.flags & O_APPEND) != 0) {
          ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
          ASSERT_EQ(::write(fd, "x", 1), 1);
          EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 11);
          ASSERT_EQ(::ftruncate(fd, 10), 0);
        }
        ::close(fd);
      }
    }
  }
}

}  // namespace
}  // namespace meridane
