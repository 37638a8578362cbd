// The door's one seam to time: the local wall clock, a monotonic count for
// measuring spans, and the way the door waits. Everything that reads the time
// or waits takes a Clock&, so a test can set "today" and pass a 30-second pause
// without taking any time.
#pragma once

#include <chrono>
#include <span>

namespace meridane {

// A moment of the local wall clock, as the door shows and stores it.
struct LocalDateTime {
  int year = 1900;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // The local date and time.
  virtual LocalDateTime Now() const = 0;

  // Time since an arbitrary origin that never goes backwards; for spans such as
  // the caller's time limit.
  virtual std::chrono::milliseconds Monotonic() const = 0;

  // Sleeps in the kernel until one of `descriptors` is readable or has hung up,
  // or until `timeout` has passed. A negative timeout waits without limit.
  // Returns true when a descriptor is ready. Negative descriptors are ignored.
  virtual bool Wait(std::span<const int> descriptors, std::chrono::milliseconds timeout) = 0;
};

// The system clock in the process's local time zone; waits with poll(2).
class SystemClock final : public Clock {
 public:
  LocalDateTime Now() const override;
  std::chrono::milliseconds Monotonic() const override;
  bool Wait(std::span<const int> descriptors, std::chrono::milliseconds timeout) override;
};

}  // namespace meridane
