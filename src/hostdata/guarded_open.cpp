#include "hostdata/guarded_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"

namespace meridane {
namespace {

constexpr std::string_view kStrangerLink = "a symbolic link of another account";

// A link the door may follow: its own account's or root's.
bool TrustedLink(const struct stat& link) {
  return link.st_uid == ::geteuid() || link.st_uid == 0;
}

int Refuse(const std::string& path, std::string_view why, int& error, std::string* refused) {
  error = kDosAccessDenied;
  if (refused != nullptr) *refused = path + ": " + std::string(why);
  errno = EACCES;
  return -1;
}

}  // namespace

int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    std::string* refused) {
  if (refused != nullptr) refused->clear();
  struct stat link {};
  const bool isLink = ::lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (isLink && !TrustedLink(link)) return Refuse(hostPath, kStrangerLink, error, refused);
  // Non-blocking, so that a FIFO planted at the name cannot hold the open.
  const int fd =
      OpenDescriptor(hostPath, flags | O_NONBLOCK | (isLink ? 0 : O_NOFOLLOW), mode, error);
  if (fd < 0) {
    // A link put at the name since it was looked at.
    if (errno == ELOOP && !isLink) return Refuse(hostPath, kStrangerLink, error, refused);
    return -1;
  }
  struct stat again {};
  if (isLink &&
      (::lstat(hostPath.c_str(), &again) != 0 || !S_ISLNK(again.st_mode) || !TrustedLink(again))) {
    ::close(fd);
    return Refuse(hostPath, kStrangerLink, error, refused);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Refuse(hostPath, S_ISDIR(info.st_mode) ? "a directory" : "not a regular file", error,
                  refused);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  error = 0;
  return fd;
}

int OpenByRule(const std::string& hostPath, int flags, mode_t mode, Links links, int& error,
               std::string* refused) {
  if (links == Links::Guarded) return OpenGuardedFile(hostPath, flags, mode, error, refused);
  return OpenDescriptor(hostPath, flags, mode, error);
}

int GuardedReplaceTarget(std::string& hostPath, std::string* refused) {
  if (refused != nullptr) refused->clear();
  int error = 0;
  struct stat link {};
  if (::lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (!TrustedLink(link)) {
      Refuse(hostPath, kStrangerLink, error, refused);
      return error;
    }
    // The door's own link stays; the file it names is replaced.
    char* real = ::realpath(hostPath.c_str(), nullptr);
    if (real == nullptr) return DosErrorForPath(errno, hostPath);
    hostPath = real;
    std::free(real);
  }
  struct stat old {};
  if (::stat(hostPath.c_str(), &old) == 0 && !S_ISDIR(old.st_mode) && !S_ISREG(old.st_mode)) {
    Refuse(hostPath, "not a regular file", error, refused);
  }
  return error;
}

}  // namespace meridane
