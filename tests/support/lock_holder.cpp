/*
 * Holds the lock from a child process, with a pipe to report when it is taken.
 */
#include "support/lock_holder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace meridane::testing {

LockHolder::LockHolder(const std::filesystem::path& lockFile) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(ready[1], 1);
    ::execl("/usr/bin/flock", "flock", lockFile.c_str(), "/bin/sh", "-c",
            "echo held; exec sleep 60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char buffer[8] = {};
  // flock starts the shell only once it has the lock, so its output proves that; end of file reads
  // as 0.
  EXPECT_GT(::read(ready[0], buffer, sizeof buffer), 0) << "the helper never held the lock";
  ::close(ready[0]);
}

void LockHolder::Release() {
  // Makes a second call, such as the destructor's, harmless.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace meridane::testing
