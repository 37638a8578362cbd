// Terminal's events: the carrier loss, the time limit, the idle limit, the
// error trap and the end of local input, and their suspension (see
// terminal.h).
#include <string>
#include <utility>

#include "terminal/terminal.h"

namespace meridane {

std::string IdleEndLine(std::chrono::milliseconds limit) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  return " No key for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
         " - the call ends.";
}

std::string IdleWarningLine(std::chrono::milliseconds left) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  constexpr std::string_view kBefore = " Are you still there? Without a key the call ends in ";
  if (left == minutes(1)) return std::string(kIdleWarningLine);
  if (left > minutes(1) && left % minutes(1) == std::chrono::milliseconds(0)) {
    return std::string(kBefore) + std::to_string(left / minutes(1)) + " minutes.";
  }
  // Rounded up, so 1500 ms reads as 2 seconds; 90 seconds is not a whole number of minutes and
  // stays "90 seconds".
  const auto wholeSeconds = std::chrono::ceil<seconds>(left).count();
  return std::string(kBefore) + std::to_string(wholeSeconds) +
         (wholeSeconds == 1 ? " second." : " seconds.");
}

// GetKey calls this on each turn of its loop and sleeps no later than the moment returned, so the
// warning and the end come without a key to wake it.
std::optional<std::chrono::milliseconds> Terminal::CheckIdle(IdleWait& wait) {
  using std::chrono::milliseconds;
  if (idleLimit_ <= milliseconds(0) || !onIdle_ || idleFired_) return std::nullopt;
  if (suspended_) {
    // Held time is not idle time: the count starts again afterwards.
    wait = IdleWait{clock_.Monotonic()};
    return std::nullopt;
  }
  // A limit of 5 minutes warns after 4 and leaves 1; a limit of 40 seconds warns after 20 and
  // leaves 20.
  const milliseconds warnAfter =
      idleLimit_ > std::chrono::minutes(1) ? idleLimit_ - std::chrono::minutes(1) : idleLimit_ / 2;
  const milliseconds now = clock_.Monotonic();
  if (!wait.warned && now - wait.since >= warnAfter) {
    // The warning's words are kept: the end comes as long after it as it
    // says, however late it was given.
    const milliseconds left = idleLimit_ - warnAfter;
    wait.warned = true;
    // Counted from now, not from the wait's start: with the 5 minute limit, a warning given at
    // 4:30 puts the end at 5:30.
    wait.endsAt = now + left;
    NoticeLine(IdleWarningLine(left));
  }
  if (wait.warned && now >= wait.endsAt) {
    // Set before the handler is called, because a handler that throws never comes back here.
    idleFired_ = true;
    NoticeLine(IdleEndLine(idleLimit_));
    Flush();
    onIdle_();
    return std::nullopt;
  }
  return wait.warned ? wait.endsAt : wait.since + warnAfter;
}

void Terminal::ArmCarrierLost(std::function<void()> handler) {
  onCarrierLost_ = std::move(handler);
  carrierFired_ = false;
}

void Terminal::SetTimeLimit(std::chrono::milliseconds deadline, std::function<void()> handler) {
  deadline_ = deadline;
  onTimeExpired_ = std::move(handler);
  // A new limit can fire even if an earlier one already has.
  timeFired_ = false;
  PassDeadline();
}

void Terminal::SetIdleLimit(std::chrono::milliseconds limit, std::function<void()> handler) {
  idleLimit_ = limit;
  onIdle_ = std::move(handler);
  idleFired_ = false;
}

void Terminal::ArmErrorTrap(std::function<void(int trapNumber, int dosError)> handler) {
  onError_ = std::move(handler);
}

void Terminal::ArmInputEnded(std::function<void()> handler) {
  onInputEnded_ = std::move(handler);
}

void Terminal::Suspend() {
  suspended_ = true;
  PassDeadline();
}

void Terminal::Resume() {
  suspended_ = false;
  // The suspension must be lifted first, or both calls would still see it. The port gets its
  // deadline before the carrier check, whose handler may throw. A time limit that passed meanwhile
  // waits for the next CheckDeadline.
  PassDeadline();
  CheckCarrier();
}

void Terminal::PassDeadline() {
  // The same conditions under which CheckDeadline can fire, so this must run again whenever one of
  // them changes.
  const bool live = deadline_ && onTimeExpired_ && !timeFired_ && !suspended_;
  port_->SetDeadline(clock_, live ? deadline_ : std::nullopt);
}

void Terminal::CheckPortDeadline() {
  // The port only reports that it gave up; CheckDeadline still compares the clock itself before it
  // fires.
  if (port_->DeadlineReached()) CheckDeadline();
}

void Terminal::CheckCarrier() {
  if (suspended_ || carrierFired_ || !onCarrierLost_) return;
  if (!Remote() || !port_->CarrierLost()) return;
  carrierFired_ = true;
  onCarrierLost_();
}

void Terminal::CheckDeadline() {
  if (suspended_ || timeFired_ || !onTimeExpired_ || !deadline_) return;
  if (clock_.Monotonic() < *deadline_) return;
  timeFired_ = true;
  // With timeFired_ set this takes the deadline away from the port, so a passed limit no longer
  // bounds the port's waits while the handler runs.
  PassDeadline();
  onTimeExpired_();
}

}  // namespace meridane
