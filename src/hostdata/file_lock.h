// An exclusive lock between the door's nodes on one of the shared files (the
// upgrade list, the authoriser's request and reply, the report). The lock is
// held on a separate lock file, the file's name + ".LCK", which is created
// when missing (mode 0600, so that no other account can open it and hold the
// lock) and never renamed or removed: a lock on the file itself would be lost
// when the file is replaced by a rename. The lock file is opened by the rule
// of Links::Guarded. Run as root (the sysop's tools may be), a lock file of
// root's is given to the owner of the file it locks, or of its directory
// while that file is not there: the door's account must be able to open it.
// The lock is released when the object goes away (or the process ends).
//
// No wait for a lock is without end: Wait::Block tries again and again for
// at most `patience`; Wait::UntilHangUp also gives up as soon as SIGHUP or
// SIGTERM is waiting for the door (the BBS hanging up or stopping the node),
// for a step that loses nothing by not being done. A lock that guards the
// writing of a finished order's entry waits through a hang-up, so that the
// entry is not lost.
#pragma once

#include <chrono>
#include <string_view>

#include "hostdata/dos_files.h"

namespace meridane {

class FileLock {
 public:
  enum class Wait { Block, UntilHangUp, Try };
  static constexpr std::chrono::milliseconds kPatience{30000};

  // Takes the lock on `name` (a DOS or host name); with Wait::Block and
  // Wait::UntilHangUp it waits until the other holder lets go, for at most
  // `patience`. See error() and held().
  FileLock(const DosFiles& files, std::string_view name, Wait wait = Wait::Block,
           std::chrono::milliseconds patience = kPatience);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return held_; }
  // 0 when held; the file services' error number when the lock file could
  // not be opened (261 for one refused by the link rule); 261 (access
  // denied) when another holds the lock and it could not be had in time.
  int error() const { return error_; }
  // Not held only because another holds it: the lock file itself was
  // opened. A lock file the file services refused is not contended, and
  // waiting would never get it.
  bool contended() const { return contended_; }

  // Lets the lock go but keeps the lock file open, for a step that checks
  // the lock can be had and takes it again later (Take) without opening
  // and judging the lock file a second time.
  void Release();
  // Takes the lock again after Release(), waiting as the constructor does.
  // Returns error(): 0 when held. A lock that was never had is not taken.
  int Take(Wait wait = Wait::Block, std::chrono::milliseconds patience = kPatience);

 private:
  int fd_ = -1;
  bool held_ = false;
  int error_ = 0;
  bool contended_ = false;
};

}  // namespace meridane
