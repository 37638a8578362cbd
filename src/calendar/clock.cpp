/*
 * Takes dates from the realtime clock and spans from the steady one, so resetting the system time
 * shifts dates but not measured spans, and waits in poll.
 */
#include "calendar/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

namespace meridane {

LocalDateTime SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
  return LocalDateTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       static_cast<int>(now.tv_nsec / 1'000'000)};
}

std::chrono::milliseconds SystemClock::Monotonic() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

bool SystemClock::Wait(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (int fd : descriptors) {
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  const auto limit = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  // A signal restarts only an unlimited wait; a timed one would begin its full timeout again.
  do {
    ready = poll(fds.data(), fds.size(), limit);
  } while (ready < 0 && errno == EINTR && limit < 0);
  return ready > 0;
}

}  // namespace meridane
