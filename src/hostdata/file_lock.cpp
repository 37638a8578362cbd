#include "hostdata/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "hostdata/dos_error.h"

namespace meridane {

FileLock::FileLock(const DosFiles& files, std::string_view name, Wait wait) {
  const std::string lockPath = files.Resolve(std::string(name) + ".LCK");
  int fd;
  do {
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = DosErrorForPath(errno, lockPath);
    return;
  }
  const int operation = LOCK_EX | (wait == Wait::Try ? LOCK_NB : 0);
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error_ = errno == EWOULDBLOCK ? kDosAccessDenied : DosErrorFromErrno(errno, false);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  // Closing the lock file's only descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace meridane
