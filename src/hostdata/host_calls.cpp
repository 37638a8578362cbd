/*
 * Wraps the host's open, close, read, write, flush, delete and directory calls, turning their
 * failures into DOS error numbers. A file opened through OpenDescriptor is passed by number to the
 * other calls, and its owner ends with CloseDescriptor. Failures that concern a path go through
 * DosErrorForPath, which looks at the parent directory; those on an open descriptor are translated
 * from errno alone.
 */
#include "hostdata/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hostdata/dos_error.h"

namespace meridane {

int DosErrorForPath(int err, const std::string& hostPath) {
  if (err == ENOENT) return DosErrorFromErrno(err, !IsDirectory(ParentOf(hostPath)));
  return DosErrorFromErrno(err, false);
}

int OpenDescriptor(const std::string& hostPath, int flags, mode_t mode, int& error) {
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  // Saved first because the stat(2) inside DosErrorForPath may overwrite errno.
  const int saved = errno;
  error = fd < 0 ? DosErrorForPath(saved, hostPath) : 0;
  errno = saved;
  return fd;
}

// An interrupted close counts as success and is not repeated, since the number may already belong
// to another open file.
int CloseDescriptor(int fd) {
  // After close(2) fails the descriptor is gone all the same; only the error
  // is worth keeping (a delayed write error on some file systems).
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
  return 0;
}

// Asks the open descriptor, not the path, so a rename in between cannot change the answer. The
// descriptor stays open either way.
int RefuseDirectory(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return DosErrorFromErrno(errno, false);
  return S_ISDIR(info.st_mode) ? kDosAccessDenied : 0;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, false);
    }
    if (written == 0) return kDosDiskFull;
    // write(2) may take only part: if 4 of 10 bytes go, the next turn offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::size_t ReadAll(int fd, char* buffer, std::size_t size, int& error) {
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = DosErrorFromErrno(errno, false);
      break;
    }
    // End of file gives a short count with `error` still 0; a failed read also keeps the bytes
    // already counted.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

int SyncDirectory(const std::string& directory) {
  int error = 0;
  const int fd = OpenDescriptor(directory, O_RDONLY | O_DIRECTORY, 0, error);
  if (fd < 0) return error;
  // Some file systems cannot flush a directory; that is no failure of ours.
  const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : DosErrorFromErrno(errno, false);
  ::close(fd);
  return result;
}

int RemoveHostFile(const std::string& hostPath) {
  if (::unlink(hostPath.c_str()) != 0) return DosErrorForPath(errno, hostPath);
  return 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info {};
  return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the part before the slash is empty, so the root is named outright.
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string BaseNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void ForEachEntry(const std::string& directory,
                  const std::function<void(std::string_view)>& onName) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name lies in readdir's own buffer, so `onName` must copy what it wants to keep.
    onName(name);
  }
  ::closedir(dir);
}

}  // namespace meridane
