// Another process holding a lock file with flock(1) until the test lets go
// (another node's door, or a stranger on the machine): the holder and its
// command form a process group of their own and go together.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace meridane::testing {

class LockHolder {
 public:
  // Returns once the lock is held.
  explicit LockHolder(const std::filesystem::path& lockFile);
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void Release();

 private:
  pid_t pid_ = -1;
};

}  // namespace meridane::testing
