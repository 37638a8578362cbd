#include "hostdata/durable_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"

namespace meridane {
namespace {

// The start of the hidden names of `target`'s replacements: ".NAME."; the
// writing process's id and a number follow.
std::string ReplacementPrefix(const std::string& target) {
  return '.' + BaseNameOf(target) + '.';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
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

// A file root makes in a directory of another account (the sysop running the
// tools as root on the door's node) goes to the directory's owner and group,
// so that the door's account can go on using it.
void GiveNewFileToDirectoryOwner(int fd, const std::string& directory) {
  struct stat owner {};
  if (::stat(directory.c_str(), &owner) != 0 || (owner.st_uid == 0 && owner.st_gid == 0)) return;
  [[maybe_unused]] const int ignored = ::fchown(fd, owner.st_uid, owner.st_gid);
}

void GiveRootsNewFileToDirectoryOwner(int fd, const std::string& directory) {
  if (::geteuid() == 0) GiveNewFileToDirectoryOwner(fd, directory);
}

// A new file of our own beside `target`, its hidden name in `temporary`;
// created with `mode`; when `keep` is given it takes over that old file's
// owner (where we may) and permission bits; otherwise root's goes to the
// directory's owner. -1, with `error`, when it cannot be made.
int OpenBeside(const std::string& target, mode_t mode, const struct stat* keep,
               std::string& temporary, int& error) {
  const std::string directory = ParentOf(target);
  const std::string prefix = directory + "/" + ReplacementPrefix(target);

  // O_EXCL makes sure the name is new.
  int fd = -1;
  error = 0;
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = prefix + std::to_string(::getpid()) + "." +
                std::to_string((seed + attempt * 7919) % 1000000007ULL);
    fd = OpenDescriptor(temporary, O_WRONLY | O_CREAT | O_EXCL, mode & ~mode_t{S_IWGRP | S_IWOTH},
                        error);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;

  if (keep != nullptr) {
    // The host may read the file as another user: keep its owner where we
    // may, and its permission bits always.
    if (keep->st_uid != ::geteuid() || keep->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, keep->st_uid, keep->st_gid);
    }
    if (::fchmod(fd, keep->st_mode & 07777) != 0) error = DosErrorFromErrno(errno, false);
  } else {
    GiveRootsNewFileToDirectoryOwner(fd, directory);
  }
  return fd;
}

// Flushes and closes the new file at `fd` and renames it over `target`; on
// a failure (`error` already set, or any step's) the new file is removed.
int RenameOver(int fd, int error, const std::string& temporary, const std::string& target) {
  // The data and what finds it (the size, the blocks): its times need no
  // journal commit of their own before the rename.
  if (error == 0 && ::fdatasync(fd) != 0) error = DosErrorFromErrno(errno, false);
  const int closeError = CloseDescriptor(fd);
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = DosErrorForPath(errno, target);
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return SyncDirectory(ParentOf(target));
}

// Writes `bytes` to a new file beside `target` and renames it over whatever
// stands at the name (OpenBeside, RenameOver).
int WriteBesideAndRename(const std::string& target, std::string_view bytes, mode_t mode,
                         const struct stat* keep) {
  std::string temporary;
  int error = 0;
  const int fd = OpenBeside(target, mode, keep, temporary, error);
  if (fd < 0) return error;
  if (error == 0) error = WriteAll(fd, bytes);
  return RenameOver(fd, error, temporary, target);
}

// Where the fragment of an earlier append of the entry starts, when the
// file at `fd` (of `size` bytes) ends in one; -1 when it does not.
std::int64_t TornFragmentStart(int fd, std::int64_t size, const TornAppend& torn) {
  std::size_t longest = 0;
  for (std::string_view form : torn.forms) longest = std::max(longest, form.size());
  if (longest < 2 || size <= torn.from || torn.from < 0) return -1;
  // The fragment is shorter than its entry: only the file's last bytes, and
  // the line end before them, are read.
  const std::int64_t first = std::max<std::int64_t>(torn.from, size - std::int64_t(longest) + 1);
  const std::int64_t readFrom = std::max<std::int64_t>(0, first - 2);
  std::string tail(static_cast<std::size_t>(size - readFrom), '\0');
  if (::pread(fd, tail.data(), tail.size(), readFrom) != static_cast<ssize_t>(tail.size()))
    return -1;
  for (std::int64_t at = first; at < size; ++at) {
    const std::size_t here = static_cast<std::size_t>(at - readFrom);
    const bool lineStart = at == torn.from || (here >= 2 && tail.compare(here - 2, 2, "\r\n") == 0);
    if (!lineStart) continue;
    const std::string_view fragment = std::string_view(tail).substr(here);
    for (std::string_view form : torn.forms) {
      if (fragment.size() < form.size() && form.starts_with(fragment)) return at;
    }
  }
  return -1;
}

// A file for its owner alone that others may read (made so before, by hand
// or by an earlier release) is closed to them before anything goes in:
// group access stays only for the group the sysop has said the nodes share.
// Root's file the door's account may not change keeps its mode.
void CloseToOthers(int fd, const struct stat& info, const OpenGuard& guard) {
  const bool sharedGroup =
      guard.trust != nullptr && guard.trust->group && info.st_gid == *guard.trust->group;
  const mode_t open = info.st_mode & (sharedGroup ? S_IRWXO : S_IRWXG | S_IRWXO);
  if (open == 0) return;
  [[maybe_unused]] const int ignored = ::fchmod(fd, info.st_mode & 07777 & ~open);
}

// Opens the entry file at `hostPath` for appending (created where missing)
// and readies it as every append finds it: closed to others when it holds
// card data, root's new file given to the directory's owner. -1 with `error`
// when it cannot be opened; `readable` says whether its end can be looked at.
int OpenEntryFile(const std::string& hostPath, bool ownerOnly, const OpenGuard& guard,
                  bool& readable, struct stat& opened, int& error) {
  const mode_t mode = ownerOnly ? 0600 : 0666;
  error = 0;
  // Read access only to look at the file's last two bytes; a file we may
  // only write to is appended to all the same.
  int fd = OpenGuardedFile(hostPath, O_RDWR | O_APPEND | O_CREAT, mode, error, guard, &opened);
  readable = fd >= 0;
  if (fd < 0 && errno == EACCES)
    fd = OpenGuardedFile(hostPath, O_WRONLY | O_APPEND | O_CREAT, mode, error, guard, &opened);
  if (fd < 0) return -1;
  if (ownerOnly) CloseToOthers(fd, opened, guard);
  // An entry file root has just made (still empty) is the directory owner's.
  if (opened.st_uid == 0 && opened.st_size == 0 && ::geteuid() == 0) {
    GiveNewFileToDirectoryOwner(fd, ParentOf(hostPath));
  }
  return fd;
}

// Appends `bytes` to the entry file open at `fd` in one write and flushes it.
int AppendThrough(int fd, bool readable, std::string_view bytes, const TornAppend* torn) {
  if (bytes.empty()) return 0;
  int error = 0;
  std::string text;
  // An entry torn by a full disk has no line end: the new one starts on a
  // line of its own. Other nodes' appends wait meanwhile, so that the end
  // looked at is not one of theirs half written.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (readable && torn != nullptr) {
    struct stat info {};
    const std::int64_t cut =
        ::fstat(fd, &info) == 0 ? TornFragmentStart(fd, info.st_size, *torn) : -1;
    if (cut >= 0 && ::ftruncate(fd, static_cast<off_t>(cut)) != 0)
      error = DosErrorFromErrno(errno, false);
  }
  if (readable && !EndsWithLineEnd(fd)) text = "\r\n";
  text += bytes;
  if (error == 0) error = WriteAll(fd, text);
  if (error == 0 && ::fdatasync(fd) != 0) error = DosErrorFromErrno(errno, false);
  return error;
}

int AppendLocked(const std::string& hostPath, std::string_view bytes, bool ownerOnly,
                 const TornAppend* torn, const OpenGuard& guard) {
  bool readable = false;
  struct stat opened {};
  int error = 0;
  const int fd = OpenEntryFile(hostPath, ownerOnly, guard, readable, opened, error);
  if (fd < 0) return error;
  error = AppendThrough(fd, readable, bytes, torn);
  const int closeError = CloseDescriptor(fd);
  return error != 0 ? error : closeError;
}

}  // namespace

int AppendEntryAt(const std::string& hostPath, std::string_view bytes, bool ownerOnly,
                  const OpenGuard& guard) {
  return AppendLocked(hostPath, bytes, ownerOnly, nullptr, guard);
}

HeldEntryFile::HeldEntryFile(std::string hostPath, bool ownerOnly, const OpenGuard& guard)
    : hostPath_(std::move(hostPath)), ownerOnly_(ownerOnly), guard_(guard) {
  struct stat opened {};
  fd_ = OpenEntryFile(hostPath_, ownerOnly_, guard_, readable_, opened, error_);
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
}

HeldEntryFile::~HeldEntryFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t HeldEntryFile::SizeAtName() const {
  struct stat info {};
  if (::stat(hostPath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

int HeldEntryFile::Append(std::string_view bytes) {
  if (fd_ < 0) return error_ != 0 ? error_ : kDosInvalidHandle;
  // The file opened, while the name still names it; a file renamed over it
  // since (the report rewritten, the log moved aside by hand) is not the
  // one the entry belongs in, and the name is opened afresh by the rule.
  struct stat now {};
  const bool same =
      ::stat(hostPath_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_;
  const int fd = fd_;
  fd_ = -1;
  if (!same) {
    ::close(fd);
    return AppendLocked(hostPath_, bytes, ownerOnly_, nullptr, guard_);
  }
  const int error = AppendThrough(fd, readable_, bytes, nullptr);
  const int closeError = CloseDescriptor(fd);
  return error != 0 ? error : closeError;
}

int AppendEntryAfterTornAt(const std::string& hostPath, std::string_view bytes, bool ownerOnly,
                           const TornAppend& torn, const OpenGuard& guard) {
  return AppendLocked(hostPath, bytes, ownerOnly, &torn, guard);
}

int ReplaceFileAt(std::string hostPath, std::string_view bytes, bool ownerOnly, Links links,
                  const OpenGuard& guard) {
  if (const int error = RefuseUntrusted(hostPath, guard)) return error;
  if (links == Links::Guarded) {
    if (const int error = GuardedReplaceTarget(hostPath, guard)) return error;
  }
  struct stat old {};
  const bool hadOld = ::stat(hostPath.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return kDosAccessDenied;
  if (!hadOld && errno != ENOENT) return DosErrorForPath(errno, hostPath);
  return WriteBesideAndRename(hostPath, bytes, hadOld || ownerOnly ? 0600 : 0666,
                              hadOld ? &old : nullptr);
}

int CreateOwnerOnlyFileAt(const std::string& hostPath, std::string_view bytes,
                          const OpenGuard& guard) {
  // Whatever stands at the name is replaced, so only the way there is judged.
  if (guard.trust != nullptr) {
    if (TrustProblem problem = JudgeDirectories(hostPath, *guard.trust); !problem.Ok()) {
      if (guard.refused != nullptr) *guard.refused = problem.Text();
      if (guard.distrust != nullptr) *guard.distrust = std::move(problem);
      return kDosAccessDenied;
    }
  }
  // lstat: a link planted at the name is replaced, never looked through.
  struct stat old {};
  if (::lstat(hostPath.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return kDosAccessDenied;
  } else if (errno != ENOENT) {
    return DosErrorForPath(errno, hostPath);
  }
  return WriteBesideAndRename(hostPath, bytes, 0600, nullptr);
}

int WriteInPlaceAt(const std::string& hostPath, std::size_t offset, std::string_view bytes,
                   const OpenGuard& guard) {
  int error = 0;
  const int fd = OpenGuardedFile(hostPath, O_WRONLY, 0, error, guard);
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
  // The bytes (and a size they grew it to); a rewrite in place changes only
  // the file's times besides, which a flush of the data alone leaves out.
  if (error == 0 && ::fdatasync(fd) != 0) error = DosErrorFromErrno(errno, false);
  const int closeError = CloseDescriptor(fd);
  return error != 0 ? error : closeError;
}

int RemoveFileAt(const std::string& hostPath, const OpenGuard& guard) {
  if (const int error = RefuseUntrusted(hostPath, guard)) return error;
  return RemoveHostFile(hostPath);
}

int FlushFileAt(const std::string& hostPath, const OpenGuard& guard) {
  int error = 0;
  const int fd = OpenGuardedFile(hostPath, O_RDONLY, 0, error, guard);
  if (fd < 0) return error;
  // A file system that cannot flush (EINVAL) keeps nothing more for it.
  if (::fsync(fd) != 0 && errno != EINVAL) error = DosErrorFromErrno(errno, false);
  const int closeError = CloseDescriptor(fd);
  if (error == 0) error = closeError;
  return error != 0 ? error : SyncDirectory(ParentOf(hostPath));
}

int RemoveFileDurablyAt(const std::string& hostPath, const OpenGuard& guard) {
  if (const int error = RemoveFileAt(hostPath, guard)) return error;
  return SyncDirectory(ParentOf(hostPath));
}

namespace {

// Whether `entry` is a hidden new file that a replacement under `prefix`
// (".NAME.") left, of a process that no longer runs.
bool IsDeadReplacement(std::string_view entry, const std::string& prefix) {
  if (!entry.starts_with(prefix)) return false;
  const std::string_view rest = entry.substr(prefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || !AllDigits(rest.substr(0, dot)) ||
      !AllDigits(rest.substr(dot + 1)) || dot > 9) {
    return false;
  }
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

int RemoveLeftReplacementsAt(const std::vector<std::string>& hostPaths) {
  // A node directory may hold a great many files of others: each directory
  // is listed once for all the names in it, not once a name.
  std::map<std::string, std::vector<std::string>> prefixesByDirectory;
  for (const std::string& hostPath : hostPaths) {
    prefixesByDirectory[ParentOf(hostPath)].push_back(ReplacementPrefix(hostPath));
  }
  int removed = 0;
  for (const auto& [directory, names] : prefixesByDirectory) {
    const std::vector<std::string>& prefixes = names;  // a lambda cannot take a binding
    std::vector<std::string> gone;
    ForEachEntry(directory, [&](std::string_view entry) {
      for (const std::string& prefix : prefixes) {
        if (IsDeadReplacement(entry, prefix)) {
          gone.push_back(std::string(entry));
          return;
        }
      }
    });
    for (const std::string& entry : gone) {
      removed += ::unlink((directory + "/" + entry).c_str()) == 0 ? 1 : 0;
    }
  }
  return removed;
}

int RemoveLeftReplacementsAt(const std::string& hostPath) {
  return RemoveLeftReplacementsAt(std::vector<std::string>{hostPath});
}

}  // namespace meridane

namespace meridane {

FileRewrite::FileRewrite(std::string hostPath, const OpenGuard& guard)
    : target_(std::move(hostPath)) {
  error_ = OpenOld(guard);
  if (error_ == 0) {
    struct stat old {};
    if (::fstat(old_, &old) != 0) {
      error_ = DosErrorFromErrno(errno, false);
    } else {
      size_ = static_cast<std::int64_t>(old.st_size);
      device_ = old.st_dev;
      inode_ = old.st_ino;
      new_ = OpenBeside(target_, 0600, &old, temporary_, error_);
      if (new_ < 0 && error_ == 0) error_ = kDosGeneralFailure;
    }
  }
}

int FileRewrite::OpenOld(const OpenGuard& guard) {
  if (const int error = RefuseUntrusted(target_, guard)) return error;
  int error = 0;
  old_ = OpenGuardedFile(target_, O_RDONLY, 0, error, guard);
  if (old_ < 0) return error;
  struct stat info {};
  if (::fstat(old_, &info) != 0) return DosErrorFromErrno(errno, false);
  return S_ISREG(info.st_mode) ? 0 : kDosAccessDenied;
}

FileRewrite::~FileRewrite() {
  if (new_ >= 0) {
    ::close(new_);
    ::unlink(temporary_.c_str());
  }
  if (old_ >= 0) ::close(old_);
}

int FileRewrite::ForEachOldBlock(const std::function<bool(std::string_view)>& onBlock,
                                 std::int64_t from, std::int64_t to) const {
  if (error_ != 0) return error_;
  std::string block(kBlockSize, '\0');
  while (from < to) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(to - from, kBlockSize));
    const ssize_t got = ::pread(old_, block.data(), want, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno, false);
    if (got == 0) return kDosGeneralFailure;  // cut short under us
    from += got;
    if (!onBlock(std::string_view(block.data(), static_cast<std::size_t>(got)))) break;
  }
  return 0;
}

int FileRewrite::Write(std::string_view bytes) {
  if (error_ == 0) error_ = WriteAll(new_, bytes);
  return error_;
}

int FileRewrite::CopyOld(std::int64_t from, std::int64_t to) {
  if (error_ != 0) return error_;
  const int error =
      ForEachOldBlock([this](std::string_view block) { return Write(block) == 0; }, from, to);
  if (error_ == 0) error_ = error;
  return error_;
}

int FileRewrite::Flush() {
  if (error_ == 0 && ::fsync(new_) != 0) error_ = DosErrorFromErrno(errno, false);
  return error_;
}

int FileRewrite::Finish() {
  if (error_ == 0) {
    // The name must still be the file read, and no shorter: a rewrite by
    // another, or a hand's edit, would otherwise be undone.
    struct stat now {};
    if (::stat(target_.c_str(), &now) != 0) {
      error_ = DosErrorForPath(errno, target_);
    } else if (now.st_dev != device_ || now.st_ino != inode_ || now.st_size < size_) {
      changed_ = true;
      error_ = kDosGeneralFailure;
    } else {
      CopyOld(size_, static_cast<std::int64_t>(now.st_size));
    }
  }
  const int fd = new_;
  new_ = -1;
  if (fd < 0) return error_;
  error_ = RenameOver(fd, error_, temporary_, target_);
  return error_;
}

}  // namespace meridane
