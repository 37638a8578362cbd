#include "hostdata/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "hostdata/dos_error.h"

namespace meridane {
namespace {

constexpr int kDriveC = 3;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// `*` any run of characters, `?` exactly one, letters case-blind.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += part;
  }
  return path.empty() ? "/" : path;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Calls the names of the entries of `directory`, without "." and "..".
template <typename OnName>
void ForEachEntry(const std::string& directory, OnName onName) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    onName(name);
  }
  ::closedir(dir);
}

// The on-disk spelling of `component` in `directory`: the exact name when it
// exists, else the first case-blind match in byte order, else `component`.
std::string MatchComponent(const std::string& directory, const std::string& component) {
  struct stat info {};
  const std::string exact = JoinHost(directory, {component});
  if (::lstat(exact.c_str(), &info) == 0) return component;
  std::string best;
  bool found = false;
  ForEachEntry(directory, [&](std::string_view name) {
    if (EqualCaseBlind(name, component) && (!found || name < best)) {
      best = std::string(name);
      found = true;
    }
  });
  return found ? best : component;
}

int OpenDescriptor(const std::string& path, int flags, mode_t mode, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  const int saved = errno;
  error = fd < 0 ? DosErrorForPath(saved, path) : 0;
  errno = saved;
  return fd;
}

// Refuses a directory where a file is wanted, as DOS does.
int RefuseDirectory(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return DosErrorFromErrno(errno, false);
  return S_ISDIR(info.st_mode) ? kDosAccessDenied : 0;
}

int CloseDescriptor(int fd) {
  // After close(2) fails the descriptor is gone all the same; only the error
  // is worth keeping (a delayed write error on some file systems).
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, false);
    }
    if (written == 0) return kDosDiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Reads until `buffer` is full or the file ends; the count read.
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
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Whether the file at `fd` is empty or ends in CR LF.
bool EndsWithLineEnd(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
  char last[2] = {0, 0};
  const off_t at = info.st_size >= 2 ? info.st_size - 2 : 0;
  const ssize_t got = ::pread(fd, last, sizeof last, at);
  return got == 2 && last[0] == '\r' && last[1] == '\n';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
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

int OpenByRule(const std::string& path, int flags, mode_t mode, Links links, int& error,
               std::string* refused) {
  if (links == Links::Guarded) return OpenGuardedFile(path, flags, mode, error, refused);
  return OpenDescriptor(path, flags, mode, error);
}

}  // namespace

int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    std::string* refused) {
  constexpr std::string_view kStrangerLink = "a symbolic link of another account";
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

int DosErrorForPath(int err, const std::string& hostPath) {
  if (err == ENOENT) return DosErrorFromErrno(err, !IsDirectory(ParentOf(hostPath)));
  return DosErrorFromErrno(err, false);
}

DosFiles::DosFiles(std::string currentDirectory, const Environment& environment)
    : currentDirectory_(WithoutTrailingSlashes(std::move(currentDirectory))),
      environment_(environment) {}

DosFiles::~DosFiles() {
  for (const auto& [handle, fd] : handles_) ::close(fd);
}

std::string DosFiles::DriveDirectory(int drive) const {
  const std::string variable = std::string("MERIDANE_DRIVE_") + static_cast<char>('A' + drive - 1);
  const std::string directory = environment_.GetOrEmpty(variable);
  return directory.empty() ? "/" : WithoutTrailingSlashes(directory);
}

CurrentDirectoryResult DosFiles::CurrentDirectory() const {
  CurrentDirectoryResult result;
  result.drive = kDriveC;
  std::string root = "/";
  std::size_t longest = 0;
  for (int drive = 1; drive <= 26; ++drive) {
    const std::string variable =
        std::string("MERIDANE_DRIVE_") + static_cast<char>('A' + drive - 1);
    if (environment_.GetOrEmpty(variable).empty()) continue;
    const std::string directory = DriveDirectory(drive);
    const bool isPrefix =
        directory == "/" || currentDirectory_ == directory ||
        (currentDirectory_.starts_with(directory) && currentDirectory_[directory.size()] == '/');
    if (isPrefix && directory.size() > longest) {
      longest = directory.size();
      root = directory;
      result.drive = drive;
    }
  }
  std::string rest = currentDirectory_.substr(root == "/" ? 0 : root.size());
  for (const std::string& part : SplitComponents(rest)) {
    if (!result.path.empty()) result.path.push_back('\\');
    result.path += part;
  }
  if (!IsDirectory(currentDirectory_)) result.error = kDosPathNotFound;
  return result;
}

int DosFiles::CurrentDrive() const {
  return CurrentDirectory().drive;
}

std::string DosFiles::Resolve(std::string_view name) const {
  std::string_view rest = name;
  int drive = 0;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    drive = (rest[0] & ~0x20) - 'A' + 1;
    rest.remove_prefix(2);
  }
  const bool fromRoot = !rest.empty() && IsSeparator(rest.front());
  const bool hostName = drive == 0 && !rest.empty() && rest.front() == '/' &&
                        rest.find('\\') == std::string_view::npos;

  std::string root;
  std::vector<std::string> parts;
  if (hostName) {
    root = "/";
  } else {
    const CurrentDirectoryResult current = CurrentDirectory();
    if (drive == 0) drive = current.drive;
    root = DriveDirectory(drive);
    // A relative name on the current drive starts in the current directory;
    // on another drive, at that drive's root (the door never changes it).
    if (!fromRoot && drive == current.drive) parts = SplitComponents(current.path);
  }

  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(MatchComponent(JoinHost(root, parts), part));
  }
  return JoinHost(root, parts);
}

int DosFiles::CountMatchingFiles(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
  std::size_t lastStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i]) || (i == 1 && path[1] == ':')) lastStart = i + 1;
  }
  const std::string_view last = path.substr(lastStart);
  if (HasWildcard(last)) {
    const std::string directory = Resolve(path.substr(0, lastStart));
    int count = 0;
    ForEachEntry(directory, [&](std::string_view name) {
      if (WildcardMatch(last, name)) ++count;
    });
    return count;
  }
  const std::string hostPath = Resolve(path);
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return 0;
  // "C:\BBS\" names the directory itself.
  if (last.empty() && !S_ISDIR(info.st_mode)) return 0;
  return 1;
}

FindResult DosFiles::FindAlongPath(std::string_view fileName) const {
  if (fileName.empty()) return {"", kDosFileNotFound};
  if (CountMatchingFiles(fileName) > 0) return {"", 0};
  const std::optional<std::string> path = environment_.Get("PATH");
  if (!path) return {"", kDosFileNotFound};

  const std::string_view list = *path;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < list.size()) {
      const bool driveColon = list[end] == ':' && end == start + 1 && IsLetter(list[start]) &&
                              end + 1 < list.size() && IsSeparator(list[end + 1]);
      if (list[end] == ':' && !driveColon) break;
      ++end;
    }
    const std::string_view entry = list.substr(start, end - start);
    if (entry.empty()) return {"", kDosFileNotFound};
    std::string candidate(entry);
    if (!IsSeparator(candidate.back())) {
      candidate.push_back(entry.find('\\') == std::string_view::npos ? '/' : '\\');
    }
    candidate += fileName;
    if (CountMatchingFiles(candidate) > 0) return {std::string(entry), 0};
    if (end == list.size()) return {"", kDosFileNotFound};
    start = end + 1;
  }
}

OpenResult DosFiles::OpenHandle(int mode, std::string_view name, int access) {
  if (mode < 0 || mode >= 4) return {0, kDosInvalidFunction};
  int flags;
  if (mode == kCreateFile) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else if (access == kReadOnly) {
    flags = O_RDONLY;
  } else if (access == kWriteOnly) {
    flags = O_WRONLY;
  } else if (access == kReadWrite) {
    flags = O_RDWR;
  } else {
    return {0, kDosInvalidAccess};
  }
  int error = 0;
  const int fd = OpenDescriptor(Resolve(name), flags, 0666, error);
  if (fd < 0) return {0, error};
  if (const int refused = RefuseDirectory(fd)) {
    ::close(fd);
    return {0, refused};
  }
  int handle = 1;
  for (const auto& [used, descriptor] : handles_) {
    if (used != handle) break;
    ++handle;
  }
  if (handle > 0xFFFF) {
    ::close(fd);
    return {0, kDosNoHandles};
  }
  handles_[handle] = fd;
  return {handle, 0};
}

int DosFiles::CloseHandle(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return kDosInvalidHandle;
  const int fd = it->second;
  handles_.erase(it);
  return CloseDescriptor(fd);
}

TransferResult DosFiles::BlockRead(int handle, std::uint32_t offset, std::span<char> buffer) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, kDosInvalidHandle};
  if (offset != 0 && ::lseek(it->second, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return {0, DosErrorFromErrno(errno, false)};
  }
  int error = 0;
  const std::size_t count = ReadAll(it->second, buffer.data(), buffer.size(), error);
  return {count, error};
}

TransferResult DosFiles::BlockWrite(int handle, std::uint32_t offset, std::span<const char> bytes) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, kDosInvalidHandle};
  if (offset != 0 && ::lseek(it->second, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return {0, DosErrorFromErrno(errno, false)};
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(it->second, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return {done, DosErrorFromErrno(errno, false)};
    }
    if (written == 0) return {done, kDosDiskFull};
    done += static_cast<std::size_t>(written);
  }
  return {done, 0};
}

ReadResult DosFiles::ReadFile(std::string_view name, std::size_t limit, Links links) const {
  ReadResult result;
  const int fd = OpenByRule(Resolve(name), O_RDONLY, 0, links, result.error, &refused_);
  if (fd < 0) return result;
  result.error = RefuseDirectory(fd);
  if (result.error == 0) {
    struct stat info {};
    std::size_t chunk = 64 * 1024;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      chunk = std::min(limit, static_cast<std::size_t>(info.st_size) + 1);
    }
    while (result.bytes.size() < limit) {
      const std::size_t before = result.bytes.size();
      const std::size_t want = std::min(chunk, limit - before);
      result.bytes.resize(before + want);
      int error = 0;
      const std::size_t got = ReadAll(fd, result.bytes.data() + before, want, error);
      result.bytes.resize(before + got);
      if (error != 0) {
        result.error = error;
        break;
      }
      if (got < want) break;
      chunk = std::max<std::size_t>(chunk, 64 * 1024);
    }
  }
  ::close(fd);
  if (result.error != 0) result.bytes.clear();
  return result;
}

int DosFiles::ForEachBlock(std::string_view name,
                           const std::function<bool(std::string_view)>& onBlock,
                           std::size_t blockSize, Links links) const {
  int error = 0;
  const int fd = OpenByRule(Resolve(name), O_RDONLY, 0, links, error, &refused_);
  if (fd < 0) return error;
  // Closed however the reading ends, also when `onBlock` throws (the door's
  // exits unwind through a screen being sent).
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  error = RefuseDirectory(fd);
  if (error == 0) {
    std::string block(std::max<std::size_t>(blockSize, 1), '\0');
    while (true) {
      const std::size_t got = ReadAll(fd, block.data(), block.size(), error);
      if (error != 0 || got == 0) break;
      if (!onBlock(std::string_view(block.data(), got))) break;
      if (got < block.size()) break;
    }
  }
  return error;
}

int DosFiles::AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly) const {
  const std::string path = Resolve(name);
  const mode_t mode = ownerOnly ? 0600 : 0666;
  int error = 0;
  // Read access only to look at the file's last two bytes; a file we may
  // only write to is appended to all the same.
  int fd = OpenGuardedFile(path, O_RDWR | O_APPEND | O_CREAT, mode, error, &refused_);
  const bool readable = fd >= 0;
  if (fd < 0 && errno == EACCES)
    fd = OpenGuardedFile(path, O_WRONLY | O_APPEND | O_CREAT, mode, error, &refused_);
  if (fd < 0) return error;
  if (!bytes.empty()) {
    std::string text;
    // An entry torn by a full disk has no line end: the new one starts on a
    // line of its own. Other nodes' appends wait meanwhile, so that the end
    // looked at is not one of theirs half written.
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (readable && !EndsWithLineEnd(fd)) text = "\r\n";
    text += bytes;
    error = WriteAll(fd, text);
    if (error == 0 && ::fdatasync(fd) != 0) error = DosErrorFromErrno(errno, false);
  }
  const int closeError = CloseDescriptor(fd);
  return error != 0 ? error : closeError;
}

int DosFiles::RemoveLeftReplacements(std::string_view name) const {
  const std::string target = Resolve(name);
  const std::string directory = ParentOf(target);
  const std::string prefix = "." + target.substr(target.find_last_of('/') + 1) + ".";
  std::vector<std::string> gone;
  ForEachEntry(directory, [&](std::string_view entry) {
    if (!entry.starts_with(prefix)) return;
    const std::string_view rest = entry.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(0, dot)) ||
        !AllDigits(rest.substr(dot + 1)) || dot > 9) {
      return;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) gone.push_back(std::string(entry));
  });
  int removed = 0;
  for (const std::string& entry : gone) {
    removed += ::unlink((directory + "/" + entry).c_str()) == 0 ? 1 : 0;
  }
  return removed;
}

std::int64_t DosFiles::FileSize(std::string_view name) const {
  struct stat info {};
  if (::stat(Resolve(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

namespace {

// Writes `bytes` to a new file beside `target` and renames it over whatever
// stands at the name. The new file is created with `mode`; when `keep` is
// given it takes over that old file's owner (where we may) and permission bits.
int WriteBesideAndRename(const std::string& target, std::string_view bytes, mode_t mode,
                         const struct stat* keep) {
  const std::string directory = ParentOf(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);

  // A name of our own beside the target; O_EXCL makes sure it is new.
  std::string temporary;
  int fd = -1;
  int error = 0;
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = directory + "/." + base + "." + std::to_string(::getpid()) + "." +
                std::to_string((seed + attempt * 7919) % 1000000007ULL);
    fd = OpenDescriptor(temporary, O_WRONLY | O_CREAT | O_EXCL, mode, error);
    if (fd < 0 && errno != EEXIST) return error;
  }
  if (fd < 0) return error;

  if (keep != nullptr) {
    // The host may read the file as another user: keep its owner where we
    // may, and its permission bits always.
    if (keep->st_uid != ::geteuid() || keep->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, keep->st_uid, keep->st_gid);
    }
    if (::fchmod(fd, keep->st_mode & 07777) != 0) error = DosErrorFromErrno(errno, false);
  }
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = DosErrorFromErrno(errno, false);
  const int closeError = CloseDescriptor(fd);
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = DosErrorForPath(errno, target);
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return SyncDirectory(directory);
}

}  // namespace

int DosFiles::ReplaceFile(std::string_view name, std::string_view bytes, bool ownerOnly,
                          Links links) const {
  std::string target = Resolve(name);
  if (links == Links::Guarded) {
    refused_.clear();
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      int error = 0;
      if (!TrustedLink(link)) {
        Refuse(target, "a symbolic link of another account", error, &refused_);
        return error;
      }
      // The door's own link stays; the file it names is replaced.
      char* real = ::realpath(target.c_str(), nullptr);
      if (real == nullptr) return DosErrorForPath(errno, target);
      target = real;
      std::free(real);
    }
  }
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return kDosAccessDenied;
  if (hadOld && links == Links::Guarded && !S_ISREG(old.st_mode)) {
    int error = 0;
    Refuse(target, "not a regular file", error, &refused_);
    return error;
  }
  if (!hadOld && errno != ENOENT) return DosErrorForPath(errno, target);
  return WriteBesideAndRename(target, bytes, hadOld || ownerOnly ? 0600 : 0666,
                              hadOld ? &old : nullptr);
}

int DosFiles::CreateOwnerOnlyFile(std::string_view name, std::string_view bytes) const {
  const std::string target = Resolve(name);
  // lstat: a link planted at the name is replaced, never looked through.
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return kDosAccessDenied;
  } else if (errno != ENOENT) {
    return DosErrorForPath(errno, target);
  }
  return WriteBesideAndRename(target, bytes, 0600, nullptr);
}

int DosFiles::WriteInPlace(std::string_view name, std::size_t offset,
                           std::string_view bytes) const {
  int error = 0;
  const int fd = OpenDescriptor(Resolve(name), O_WRONLY, 0, error);
  if (fd < 0) return error;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t written =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (written < 0) {
      if (errno != EINTR) error = DosErrorFromErrno(errno, false);
    } else if (written == 0) {
      error = kDosDiskFull;
    } else {
      done += static_cast<std::size_t>(written);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = DosErrorFromErrno(errno, false);
  const int closeError = CloseDescriptor(fd);
  return error != 0 ? error : closeError;
}

int DosFiles::RemoveFile(std::string_view name) const {
  const std::string target = Resolve(name);
  if (::unlink(target.c_str()) != 0) return DosErrorForPath(errno, target);
  return 0;
}

}  // namespace meridane
