/*
 * Chooses the ioctl that counts unread output by the descriptor's file type, and returns nothing
 * when the type has none or a call fails.
 */
#include "serial/output_queue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

namespace meridane {

std::optional<std::size_t> QueuedOutput(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  unsigned long request;
  if (S_ISFIFO(status.st_mode)) {
    // A pipe's count is the same from either end on Linux.
    request = FIONREAD;
  } else if (S_ISSOCK(status.st_mode)) {
    request = SIOCOUTQ;
  } else if (S_ISCHR(status.st_mode)) {
    request = TIOCOUTQ;
  } else {
    return std::nullopt;
  }
  int queued = 0;
  // A negative count is refused here because the cast below would make it a huge size.
  if (ioctl(fd, request, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::size_t>(queued);
}

}  // namespace meridane
