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
void GiveRootsLockToOwner(int fd, const std::string& locked) {
  if (::geteuid() != 0) return;
  struct stat lock {};
  if (::fstat(fd, &lock) != 0 || lock.st_uid != 0) return;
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
  const int fd = files.OpenGuardedDescriptor(lockPath, O_RDWR | O_CREAT, 0600, error);
  if (fd < 0) {
    error_ = error;
    return;
  }
  // A lock file an earlier version of the door left open to everyone is
  // made the owner's alone.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
    ::fchmod(fd, info.st_mode & 0700);
  }
  GiveRootsLockToOwner(fd, files.Resolve(name));
  const auto until = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause(5);
  for (;;) {
    const int failure = TryLock(fd);
    if (failure == 0) {
      fd_ = fd;
      return;
    }
    if (failure != EWOULDBLOCK) {
      error_ = DosErrorFromErrno(failure, false);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (wait == Wait::Try || now >= until || (wait == Wait::UntilHangUp && HangUpWaiting())) {
      error_ = kDosAccessDenied;
      contended_ = true;
      break;
    }
    // A holder lets go within moments; the pauses grow to a fifth of a
    // second so that a long hold costs little.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    ::poll(nullptr, 0, static_cast<int>(std::min(pause, left).count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
  ::close(fd);
}

FileLock::~FileLock() {
  // Closing the lock file's only descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace meridane
