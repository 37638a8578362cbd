#include "hostdata/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"

namespace meridane {
namespace {

// SIGHUP or SIGTERM sent to the door and not yet taken (the door blocks them
// for the call and reads them when it next looks at the line).
bool HangUpWaiting() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGHUP) == 1 || sigismember(&pending, SIGTERM) == 1;
}

// The sysop may run the tools as root; a lock file root made, or one an
// earlier version left root's, would shut the door's account out of every
// order from then on. It goes to the owner of the file it locks (of the
// directory while that file is not there yet).
void GiveRootsLockToOwner(int fd, const struct stat& lock, const DosFiles& files,
                          std::string_view name) {
  if (lock.st_uid != 0) return;
  const std::string locked = files.Resolve(name);
  struct stat owner {};
  if (::stat(locked.c_str(), &owner) != 0 || !S_ISREG(owner.st_mode)) {
    if (::stat(ParentOf(locked).c_str(), &owner) != 0) return;
  }
  if (owner.st_uid != 0 || owner.st_gid != lock.st_gid) {
    [[maybe_unused]] const int ignored = ::fchown(fd, owner.st_uid, owner.st_gid);
  }
}

int TryLock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

FileLock::FileLock(const DosFiles& files, std::string_view name, Wait wait,
                   std::chrono::milliseconds patience) {
  const std::string lockPath = files.Resolve(std::string(name) + ".LCK");
  int error = 0;
  // The open's own look at the lock file serves the steps below.
  struct stat info {};
  const int fd = files.OpenGuardedDescriptor(lockPath, O_RDWR | O_CREAT, 0600, error, &info);
  if (fd < 0) {
    error_ = error;
    return;
  }
  // A lock file an earlier version of the door left open to everyone is
  // made the owner's alone.
  const uid_t self = ::geteuid();
  if (info.st_uid == self && (info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
  if (self == 0) GiveRootsLockToOwner(fd, info, files, name);
  fd_ = fd;
  if (Take(wait, patience) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int FileLock::Take(Wait wait, std::chrono::milliseconds patience) {
  if (held_) return 0;
  if (fd_ < 0) return error_ != 0 ? error_ : kDosInvalidHandle;
  error_ = 0;
  contended_ = false;
  const auto until = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause(5);
  for (;;) {
    const int failure = TryLock(fd_);
    if (failure == 0) {
      held_ = true;
      return 0;
    }
    if (failure != EWOULDBLOCK) {
      error_ = DosErrorFromErrno(failure, false);
      return error_;
    }
    const auto now = std::chrono::steady_clock::now();
    if (wait == Wait::Try || now >= until || (wait == Wait::UntilHangUp && HangUpWaiting())) {
      error_ = kDosAccessDenied;
      contended_ = true;
      return error_;
    }
    // A holder lets go within moments; the pauses grow to a fifth of a
    // second so that a long hold costs little.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    ::poll(nullptr, 0, static_cast<int>(std::min(pause, left).count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

void FileLock::Release() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

FileLock::~FileLock() {
  // Closing the lock file's only descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace meridane
