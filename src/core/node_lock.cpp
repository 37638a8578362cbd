#include "core/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "hostdata/dos_error.h"

namespace meridane {
namespace {

// flock without waiting: 0, EWOULDBLOCK when another holds it, or errno.
int TryLock(int fd, int how) {
  int result;
  do {
    result = ::flock(fd, how | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// The flocks the kernel's table of locks holds on the file open at `fd`
// ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the device's numbers in
// hexadecimal): whether there is one, and its holder's process id (0 when
// the table does not tell it). Nothing when the table cannot be read.
std::optional<NodeHolder> FlockOn(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  std::ifstream locks("/proc/locks");
  if (!locks) return {};
  NodeHolder holder;
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, device;
    long pid = 0;
    if (!(fields >> number >> kind >> advisory >> access >> pid >> device)) continue;
    if (kind != "FLOCK") continue;  // also skips the "->" lines of waiters
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == info.st_ino && major == major(info.st_dev) && minor == minor(info.st_dev)) {
      holder.live = true;
      holder.pid = pid > 0 ? pid : 0;
      return holder;
    }
  }
  return holder;
}

long LockHolderPid(int fd) {
  const std::optional<NodeHolder> holder = FlockOn(fd);
  return holder ? holder->pid : 0;
}

}  // namespace

NodeLock::NodeLock(const DosFiles& files) {
  int error = 0;
  const int fd =
      files.OpenGuardedDescriptor(files.Resolve(kNodeLockName), O_RDWR | O_CREAT, 0600, error);
  if (fd < 0) {
    error_ = error;
    return;
  }
  const int failure = TryLock(fd, LOCK_EX);
  if (failure != 0) {
    taken_ = failure == EWOULDBLOCK;
    if (taken_) holder_ = LockHolderPid(fd);
    if (!taken_) error_ = DosErrorFromErrno(failure, false);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

NodeLock::~NodeLock() {
  // Closing the only descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

NodeHolder LiveNodeHolder(const DosFiles& files) {
  NodeHolder holder;
  int error = 0;
  const int fd = files.OpenGuardedDescriptor(files.Resolve(kNodeLockName), O_RDONLY, 0, error);
  if (fd < 0) return holder;
  // Read from the kernel's table, never by taking the lock: a door starting
  // in the instant of a look would find it held and refuse its call.
  if (const std::optional<NodeHolder> table = FlockOn(fd)) {
    holder = *table;
  } else {
    // Without the table, the lock is tried for an instant; a door starting
    // then tries again before it refuses.
    holder.live = TryLock(fd, LOCK_SH) == EWOULDBLOCK;
  }
  ::close(fd);
  return holder;
}

void CheckNodeHolder(const DosFiles& files, NodeFindings& findings) {
  const NodeHolder holder = LiveNodeHolder(files);
  if (!holder.live) return;
  const std::string who = holder.pid > 0 ? " (process " + std::to_string(holder.pid) + ")" : "";
  findings.Problem(kNodeLockName,
                   "A door is running in this node's directory now" + who +
                       ": a door started here meanwhile refuses its call. If this is not a call "
                       "of this node, two nodes share one directory.",
                   kNodeLockName);
}

std::string NodeInUseLine(long pid) {
  return " Node in use by another door" +
         (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
         " - check your configuration.";
}

}  // namespace meridane
