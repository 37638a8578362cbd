/*
 * Moves a file to a dated name beside the original without replacing anything there. MoveFileAside
 * looks at the name, narrows a regular file's mode, then tries numbered names until a rename
 * succeeds. AsideName builds its names the same way but only looks, so its answer holds just until
 * another process takes that name.
 */
#include "hostdata/file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"

namespace meridane {
namespace {

std::string Stamp(const LocalDateTime& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

// Takes read and write from everyone but the owner, through a descriptor that
// cannot have followed a link.
void MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  // Looked at again through the descriptor, since the name may have come to mean something else
  // after the caller's lstat.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, 0600);
  ::close(fd);
}

// Numbers run from 1 to 999, so the search for a free name ends.
constexpr int kAsideNumbers = 1000;

// The name tried `number`th for keeping `from` aside.
std::string Candidate(const std::string& from, std::string_view tag, const LocalDateTime& now,
                      int number) {
  // Built on the whole resolved path, so the new name stays in the file's own directory.
  const std::string base = from + "." + std::string(tag) + "-" + Stamp(now);
  return number == 1 ? base : base + "-" + std::to_string(number);
}

}  // namespace

std::string AsideName(const DosFiles& files, std::string_view name, std::string_view tag,
                      const LocalDateTime& now) {
  const std::string from = files.Resolve(name);
  std::string to = Candidate(from, tag, now, 1);
  for (int number = 2; number < kAsideNumbers; ++number) {
    struct stat info {};
    // Each pass tests the name built before it: at number 2 the bare name is looked at, and "-2"
    // is built only if that is taken. With lstat, a dangling link counts as taken too.
    if (::lstat(to.c_str(), &info) != 0) break;
    to = Candidate(from, tag, now, number);
  }
  return to.substr(to.find_last_of('/') + 1);
}

AsideResult MoveFileAside(const DosFiles& files, std::string_view name, std::string_view tag,
                          const LocalDateTime& now) {
  AsideResult result;
  const std::string from = files.Resolve(name);
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) {
    result.error = DosErrorForPath(errno, from);
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.error = kDosAccessDenied;
    return result;
  }
  // Before the move, so that the file is never readable under its new name.
  if (S_ISREG(info.st_mode)) MakeOwnerOnly(from);
  for (int number = 1; number < kAsideNumbers; ++number) {
    const std::string to = Candidate(from, tag, now, number);
    // The kernel checks and renames in one step, so two nodes choosing the same name cannot
    // overwrite each other; the loser gets EEXIST and goes on to the next number.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      result.name = to;
      return result;
    }
    if (errno != EEXIST) {
      result.error = DosErrorForPath(errno, from);
      return result;
    }
  }
  result.error = kDosAccessDenied;
  return result;
}

}  // namespace meridane
