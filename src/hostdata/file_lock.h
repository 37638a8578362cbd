// An exclusive lock between the door's nodes on one of the shared files (the
// upgrade list, the authoriser's request and reply). The lock is held on a
// separate lock file, the file's name + ".LCK", which is created when missing
// and never renamed or removed: a lock on the file itself would be lost when
// the file is replaced by a rename. The lock is released when the object goes
// away (or the process ends).
#pragma once

#include <string_view>

#include "hostdata/dos_files.h"

namespace meridane {

class FileLock {
 public:
  enum class Wait { Block, Try };

  // Takes the lock on `name` (a DOS or host name); with Wait::Block it waits
  // until the other holder lets go. See error() and held().
  FileLock(const DosFiles& files, std::string_view name, Wait wait = Wait::Block);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // 0 when held; the file services' error number when the lock file could
  // not be opened; for Wait::Try, 261 (access denied) when another holds it.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace meridane
