#include "terminal/quiet_write.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace meridane {

bool QuietWrite(int fd, std::string_view bytes, int stallMs) {
  if (fd < 0) return false;
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  bool brokePipe = false;
  while (!bytes.empty()) {
    // A reader that takes nothing for the stall limit is given up, also on a
    // blocking descriptor: the write waits for room first, and a piece no
    // larger than the pipe's atomic size then goes in without waiting.
    pollfd room{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&room, 1, stallMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0 || (ready > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
      ok = false;
      break;
    }
    const ssize_t n = write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      brokePipe = n < 0 && errno == EPIPE;
      ok = false;
      break;
    }
  }

  if (brokePipe && !alreadyPending) {
    const timespec now{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace meridane
