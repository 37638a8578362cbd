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

// A link the door may follow: its own account's or root's (or the trusted
// group's, when the board shares one). The verdict names the path: one
// without a path is no problem at all.
bool TrustedLink(const std::string& path, const struct stat& link, const OpenGuard& guard) {
  if (guard.trust != nullptr) return JudgeEntry(path, link, *guard.trust).Ok();
  return link.st_uid == ::geteuid() || link.st_uid == 0;
}

void ClearNotes(const OpenGuard& guard) {
  if (guard.refused != nullptr) guard.refused->clear();
  if (guard.distrust != nullptr) *guard.distrust = {};
}

int Refuse(const std::string& path, std::string_view why, int& error, const OpenGuard& guard) {
  error = kDosAccessDenied;
  if (guard.refused != nullptr) *guard.refused = path + ": " + std::string(why);
  errno = EACCES;
  return -1;
}

int Distrust(TrustProblem problem, int& error, const OpenGuard& guard) {
  error = kDosAccessDenied;
  if (guard.refused != nullptr) *guard.refused = problem.Text();
  if (guard.distrust != nullptr) *guard.distrust = std::move(problem);
  errno = EACCES;
  return -1;
}

}  // namespace

int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    const OpenGuard& guard, struct stat* opened) {
  ClearNotes(guard);
  // What stands at the name: the rule's own look when it judges the file.
  struct stat link {};
  if (guard.trust != nullptr) {
    if (TrustProblem problem = Judge(hostPath, *guard.trust, HostTrustView(), link);
        !problem.Ok()) {
      return Distrust(std::move(problem), error, guard);
    }
  } else if (::lstat(hostPath.c_str(), &link) != 0) {
    link = {};
  }
  const bool isLink = S_ISLNK(link.st_mode);
  if (isLink && !TrustedLink(hostPath, link, guard))
    return Refuse(hostPath, kStrangerLink, error, guard);
  // Non-blocking, so that a FIFO or a device planted at the name cannot hold
  // the open; blocking again once it is known to be a regular file.
  // A file the door creates is never writable by another account, whatever
  // the umask: the rule would refuse it at the next open.
  const int fd = OpenDescriptor(hostPath, flags | O_NONBLOCK | (isLink ? 0 : O_NOFOLLOW),
                                mode & ~mode_t{S_IWGRP | S_IWOTH}, error);
  if (fd < 0) {
    // A link put at the name since it was looked at.
    if (errno == ELOOP && !isLink) return Refuse(hostPath, kStrangerLink, error, guard);
    return -1;
  }
  struct stat again {};
  if (isLink && (::lstat(hostPath.c_str(), &again) != 0 || !S_ISLNK(again.st_mode) ||
                 !TrustedLink(hostPath, again, guard))) {
    ::close(fd);
    return Refuse(hostPath, kStrangerLink, error, guard);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return Refuse(hostPath, "a directory", error, guard);
    // In the words --check uses, and stopping a start as a distrusted file does.
    TrustProblem problem = JudgeKind(hostPath, info);
    if (problem.Ok()) problem = {hostPath, "not a regular file", "remove it"};
    return Distrust(std::move(problem), error, guard);
  }
  // The file opened, as it is now: one another account put at a missing
  // name of a sticky directory since the look above is not the door's.
  if (guard.trust != nullptr) {
    if (TrustProblem problem = JudgeEntry(hostPath, info, *guard.trust); !problem.Ok()) {
      ::close(fd);
      return Distrust(std::move(problem), error, guard);
    }
  }
  // The status flags are the ones asked for (the access mode and the
  // creation flags mean nothing to F_SETFL): no need to read them back.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (opened != nullptr) *opened = info;
  error = 0;
  return fd;
}

int OpenByRule(const std::string& hostPath, int flags, mode_t mode, Links, int& error,
               const OpenGuard& guard, struct stat* opened) {
  return OpenGuardedFile(hostPath, flags, mode, error, guard, opened);
}

int RefuseUntrusted(const std::string& hostPath, const OpenGuard& guard) {
  ClearNotes(guard);
  if (guard.trust == nullptr) return 0;
  TrustProblem problem = Judge(hostPath, *guard.trust);
  if (problem.Ok()) return 0;
  int error = 0;
  Distrust(std::move(problem), error, guard);
  return error;
}

int GuardedReplaceTarget(std::string& hostPath, const OpenGuard& guard) {
  ClearNotes(guard);
  int error = 0;
  struct stat link {};
  if (::lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (!TrustedLink(hostPath, link, guard)) {
      Refuse(hostPath, kStrangerLink, error, guard);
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
    Distrust(JudgeKind(hostPath, old), error, guard);
  }
  return error;
}

}  // namespace meridane
