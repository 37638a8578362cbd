// How the BBS tells a door that the call is over without touching the line:
// it sends SIGHUP (the caller hung up) or SIGTERM (the node is being stopped).
// While a caller is connected the door takes both as a carrier loss, and
// SIGPIPE is ignored so that writing to a caller who has gone away is an
// ordinary write error rather than the end of the process.
//
// The two signals are blocked and read from a signalfd, so they never
// interrupt the door in the middle of a step: the descriptor becomes readable,
// wakes whatever wait is under way, and the port turns it into the carrier-lost
// flag at its next data-waiting or write call. Nothing process-wide is kept
// besides the signal mask itself, which is put back when the object goes away.
//
// A child program started while one of these is alive (the authoriser)
// inherits the blocked mask and the ignored SIGPIPE across exec, and would then
// be deaf to SIGHUP and SIGTERM and see EPIPE where it expects to be killed.
// Whoever starts a child must therefore call ResetSignalsForChild() between
// fork and exec (or, with posix_spawn, pass an empty mask with
// POSIX_SPAWN_SETSIGMASK and SIGHUP, SIGTERM and SIGPIPE in
// POSIX_SPAWN_SETSIGDEF). The signalfd itself is close-on-exec.
#pragma once

#include <signal.h>

namespace meridane {

class HangupSignals {
 public:
  // Blocks SIGHUP and SIGTERM, ignores SIGPIPE and opens the signalfd. When
  // the signalfd cannot be made the signals are left as they were and
  // Descriptor() is -1.
  HangupSignals();
  // Puts back the signal mask and the SIGPIPE disposition found at
  // construction. A signal that was already read is not delivered again.
  ~HangupSignals();
  HangupSignals(const HangupSignals&) = delete;
  HangupSignals& operator=(const HangupSignals&) = delete;

  // Readable once one of the signals has arrived; for waits. -1 when none.
  int Descriptor() const { return descriptor_; }
  // True once SIGHUP or SIGTERM has arrived; stays true. Never blocks.
  bool Raised();

 private:
  int descriptor_ = -1;
  bool raised_ = false;
  sigset_t previousMask_{};
  struct sigaction previousPipe_ {};
};

// Unblocks every signal and gives SIGHUP, SIGTERM and SIGPIPE their default
// action. Only async-signal-safe calls: for the child between fork and exec.
void ResetSignalsForChild();

}  // namespace meridane
