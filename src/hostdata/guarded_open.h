// The link rule. The files that other accounts could otherwise steer (the
// report, the log, the lists, the lock files, the authoriser's reply) are
// opened Guarded: a symbolic link is followed only when it belongs to the
// door's own account or to root (the rule the kernel applies in sticky
// directories), and only a regular file is taken, so that a planted FIFO
// cannot hold the door either. A refusal is 261 (access denied), with the
// file and why noted for the sysop.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace meridane {

// Whether a symbolic link at a name is followed.
enum class Links { Follow, Guarded };

// Opens `hostPath` (close-on-exec, no controlling terminal) by the rule of
// Links::Guarded. -1 with `error` set (the file services' number) when it
// cannot be opened or is refused; `refused`, when given, then names the file
// and why for the sysop.
int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    std::string* refused = nullptr);

// OpenGuardedFile for Links::Guarded, a plain open for Links::Follow.
int OpenByRule(const std::string& hostPath, int flags, mode_t mode, Links links, int& error,
               std::string* refused);

// The file a Links::Guarded replacement of `hostPath` writes: the name
// itself, or the file the door's own link there names. A link of another
// account is refused, and so is anything but a regular file already there.
// 0, or the error number with `refused` (cleared first) naming the file.
int GuardedReplaceTarget(std::string& hostPath, std::string* refused);

}  // namespace meridane
