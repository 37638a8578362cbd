// The open every file service makes. A symbolic link at the name is
// followed only when it belongs to the door's own account or to root (the
// rule the kernel applies in sticky directories); with a trust identity the
// whole trust rule (hostdata/trust_rule.h) judges the file, its directories
// and a link's target, before the open and again on the opened file; and
// only a regular file is taken, opened non-blocking so that a planted FIFO or
// device cannot hold the door. A refusal is 261 (access denied), with the
// file and why noted for the sysop.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "hostdata/trust_rule.h"

namespace meridane {

// Whether a symbolic link at a name is followed.
enum class Links { Follow, Guarded };

// What an open is judged by and where its refusal is noted: the trust
// identity (none: the link rule alone), the refused file and why for the
// sysop, and the trust rule's verdict when it was the rule that refused.
struct OpenGuard {
  const TrustIdentity* trust = nullptr;
  std::string* refused = nullptr;
  TrustProblem* distrust = nullptr;
};

// Opens `hostPath` (close-on-exec, no controlling terminal) by the rule of
// `guard`. -1 with `error` set (the file services' number) when it cannot be
// opened or is refused; the guard's `refused` then names the file and why.
// `opened`, when given, receives the fstat of the file opened, which the
// rule has judged.
int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    const OpenGuard& guard = {}, struct stat* opened = nullptr);

// Links no longer change how a file is opened: every open is guarded. They
// still say how a replacement treats a link at the name (ReplaceFileAt).
int OpenByRule(const std::string& hostPath, int flags, mode_t mode, Links links, int& error,
               const OpenGuard& guard);

// The trust rule on `hostPath` before a change that is no open (a
// replacement, a removal): 0, or 261 with the guard's notes set.
int RefuseUntrusted(const std::string& hostPath, const OpenGuard& guard);

// The file a Links::Guarded replacement of `hostPath` writes: the name
// itself, or the file the door's own link there names. A link of another
// account is refused, and so is anything but a regular file already there.
// 0, or the error number with `refused` (cleared first) naming the file.
int GuardedReplaceTarget(std::string& hostPath, const OpenGuard& guard);

}  // namespace meridane
