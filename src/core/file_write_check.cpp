#include "core/file_write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace meridane {
namespace {

constexpr std::string_view kLockOfAnother =
    "The lock file belongs to another account, which could hold it and keep every node waiting "
    "for it; remove it, and the door makes its own, for its account alone.";
constexpr std::string_view kLockLinkOfAnother =
    "The lock file is another account's symbolic link, which the door refuses to follow: every "
    "call that needs the lock would end in the error trap. Remove it.";

bool Exists(const std::string& hostPath) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(hostPath, error));
}

// A lock file another account made: the door refuses it when it is that
// account's link, and otherwise shares it, so its owner could hold it and
// keep every node waiting for it.
void CheckLockOwner(const std::string& lock, std::string_view subject, const std::string& dosName,
                    NodeFindings& findings) {
  struct stat info {};
  if (::lstat(lock.c_str(), &info) != 0 || info.st_uid == ::geteuid() || info.st_uid == 0) return;
  if (S_ISLNK(info.st_mode)) {
    findings.Problem(subject, kLockLinkOfAnother, dosName);
  } else {
    findings.Warning(subject, kLockOfAnother, dosName);
  }
}

}  // namespace

bool SystemWriteAccess(const std::string& hostPath) {
  return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

void CheckWritable(const WriteAccess& mayWrite, NodeFindings& findings, std::string_view subject,
                   const std::string& dosName, std::string_view what, Writing writing,
                   bool locked) {
  if (findings.DirectoryMissing(subject, dosName)) return;
  const DosFiles& files = findings.files();
  const std::string file = files.Resolve(dosName);
  const std::string directory = std::filesystem::path(file).parent_path().string();
  const std::string lock = files.Resolve(dosName + ".LCK");
  const bool fileThere = Exists(file);
  bool writable = fileThere ? mayWrite(file) : mayWrite(directory);
  if (writing == Writing::Replaced) writable = writable && mayWrite(directory);
  if (!writable) {
    findings.Problem(subject, "The door's account cannot write " + std::string(what) + ".",
                     dosName);
  } else if (locked && !(Exists(lock) ? mayWrite(lock) : mayWrite(directory))) {
    // The file itself is fine: the sysop must learn that the lock is what
    // stops every call (one made by a tool run as root, say).
    findings.Problem(subject,
                     "The door's account cannot " + std::string(Exists(lock) ? "open" : "make") +
                         " the lock file of " + std::string(what) +
                         ", which every call takes before writing it: give it to the door's "
                         "account, or remove it and let the door make its own.",
                     dosName + ".LCK");
  }
  if (locked) CheckLockOwner(lock, subject, dosName + ".LCK", findings);
}

}  // namespace meridane
