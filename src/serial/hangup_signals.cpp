#include "serial/hangup_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace meridane {
namespace {

sigset_t HangupSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

HangupSignals::HangupSignals() {
  const sigset_t set = HangupSet();
  if (sigprocmask(SIG_BLOCK, &set, &previousMask_) != 0) return;
  descriptor_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (descriptor_ < 0) {
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
}

HangupSignals::~HangupSignals() {
  if (descriptor_ < 0) return;
  // Read what is pending first, so that putting the mask back does not
  // deliver a hang-up that was already taken as the end of the call.
  Raised();
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  close(descriptor_);
}

bool HangupSignals::Raised() {
  if (descriptor_ < 0) return raised_;
  signalfd_siginfo info;
  for (;;) {
    const ssize_t n = read(descriptor_, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) {
      raised_ = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return raised_;
}

void ResetSignalsForChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGHUP, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace meridane
