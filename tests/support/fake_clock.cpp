/*
 * Keeps a calendar time and an elapsed time that move together in Advance, without real time
 * passing. Wait looks at the descriptors first and moves the time on only when none is ready.
 */
#include "support/fake_clock.h"

#include <poll.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace meridane::testing {
namespace {

bool DaysInMonthIsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && DaysInMonthIsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Each unit keeps its remainder and carries the rest upward: 23:59:59.500 on 12/31/2026 plus 600
// ms gives 00:00:00.100 on 01/01/2027. `span` must not be negative, as nothing is borrowed.
void FakeClock::Advance(std::chrono::milliseconds span) {
  elapsed_ += span;
  long long ms = now_.millisecond + span.count();
  now_.millisecond = static_cast<int>(ms % 1000);
  long long seconds = now_.second + ms / 1000;
  now_.second = static_cast<int>(seconds % 60);
  long long minutes = now_.minute + seconds / 60;
  now_.minute = static_cast<int>(minutes % 60);
  long long hours = now_.hour + minutes / 60;
  now_.hour = static_cast<int>(hours % 24);
  // Goes day by day so that each month's own length, leap years included, decides the rollover.
  for (long long days = hours / 24; days > 0; --days) {
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}

bool FakeClock::Wait(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (int fd : descriptors) {
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  // A zero timeout only asks; a ready descriptor ends the wait with no time passed.
  if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) return true;
  if (timeout.count() < 0) {
    if (fds.empty()) throw std::logic_error("FakeClock: a wait without end and nothing to wait on");
    // Real descriptors: wait for them for real, as the door would.
    return poll(fds.data(), fds.size(), -1) > 0;
  }
  Advance(timeout);
  slept_ += timeout;
  return false;
}

}  // namespace meridane::testing
