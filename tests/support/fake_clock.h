// A clock that a test sets and that never sleeps: Wait() moves the time on by
// the timeout at once. A wait without a limit on no ready descriptor would
// never end, so it fails the test instead.
#pragma once

#include <chrono>
#include <span>

#include "calendar/clock.h"

namespace meridane::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalDateTime now = {2026, 12, 22, 10, 0, 0, 0}) : now_(now) {}

  LocalDateTime Now() const override { return now_; }
  std::chrono::milliseconds Monotonic() const override { return elapsed_; }
  bool Wait(std::span<const int> descriptors, std::chrono::milliseconds timeout) override;

  void Set(LocalDateTime now) { now_ = now; }
  void Advance(std::chrono::milliseconds span);
  // The time all Wait() calls have slept so far.
  std::chrono::milliseconds Slept() const { return slept_; }

 private:
  LocalDateTime now_;
  std::chrono::milliseconds elapsed_{0};
  std::chrono::milliseconds slept_{0};
};

}  // namespace meridane::testing
