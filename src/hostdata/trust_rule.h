// The trust rule: which files and directories the door believes. A file is
// trusted only when no account but the door's own (or root) could have put
// its bytes there: it belongs to the door's account or to root, neither its
// group nor others may write it, and each directory from it up to / belongs
// to the door's account or root and is writable by no one else, unless the
// directory is sticky (there the kernel lets no other account replace or
// remove a file it does not own, so the file's own owner decides). The same
// judgement sshd makes of a user's keys, cron of a crontab and sudo of its
// policy.
//
// A board that runs its nodes as several accounts of one shared group opts
// in with MERIDANE_TRUST_GROUP=<group name>: a file or directory of that
// group may then belong to any account (only the group's members can give a
// file their group) and be writable by the group. Writable by others is never
// trusted.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hostdata/environment.h"
#include "hostdata/trusted_directories.h"

namespace meridane {

inline constexpr std::string_view kTrustGroupSetting = "MERIDANE_TRUST_GROUP";

// Whom the door trusts besides root.
struct TrustIdentity {
  uid_t uid = 0;
  std::optional<gid_t> group;  // MERIDANE_TRUST_GROUP, when set to a known group
  // The directories this run has found trusted (DoorIdentity makes one;
  // copies of the identity share it). None: every verdict is worked out.
  std::shared_ptr<TrustedDirectories> known;
};

// The door's own: its effective account and the group the setting names (none
// when the setting is unset or names no group of this host). Run as root in
// a node directory another account owns (the sysop's tool run as root), the
// door's account is that owner: root and it are trusted, as for the door.
TrustIdentity DoorIdentity(const Environment& environment, const std::string& nodeDirectory);

// How the rule looks at the file system: lstat(2) (0 or the errno) and
// realpath(3) ("" when it fails). The host's by default; a test may answer
// for a made-up tree.
struct TrustView {
  std::function<int(const std::string&, struct stat&)> lstat;
  std::function<std::string(const std::string&)> realpath;
};
const TrustView& HostTrustView();

// Why a path is not trusted, and what the sysop does about it.
struct TrustProblem {
  std::string path;
  std::string why;  // "owned by account 65534 (nobody), mode 0644"
  std::string fix;  // "chown 0 /node/MERIDANE.CFG"

  bool Ok() const { return path.empty(); }
  // One line for the sysop and --check: the path, why, and the fix.
  std::string Text() const;
};

// The verdict on one file, directory or link as `info` describes it (an
// lstat or fstat), without looking at the directories above it.
TrustProblem JudgeEntry(const std::string& path, const struct stat& info,
                        const TrustIdentity& identity);

// The verdict on the directories a file at `path` is found through: each
// directory named on the way (a link among them must be trusted itself) and
// each directory of the real path up to /. A directory that does not exist
// is no problem of trust (the open fails on its own). On the host's view, a
// directory the identity's `known` holds costs one lstat.
TrustProblem JudgeDirectories(const std::string& path, const TrustIdentity& identity,
                              const TrustView& view = HostTrustView());

// The verdict on what stands at `path` where the door means a regular file
// to read, write or run, as `info` (a stat or fstat, the link followed)
// describes it: a FIFO, a device or a socket is refused, since opening one
// may wait for ever or read what no file holds. A regular file, a directory
// (refused on its own as one) or nothing at all is no problem here.
TrustProblem JudgeKind(const std::string& path, const struct stat& info);

// The whole verdict on `path`: its directories, then whatever stands at the
// name (a link is judged as an entry and so is the file it names). A path
// where nothing stands is judged by its directories alone: a file the door
// creates there is its own.
TrustProblem Judge(const std::string& path, const TrustIdentity& identity,
                   const TrustView& view = HostTrustView());

// Judge, handing back what it found at the name, so that an open need not
// look at it again: `found` is false when nothing stands there, else `info`
// is its lstat (the link itself, for a link).
TrustProblem JudgeAndLook(const std::string& path, const TrustIdentity& identity, struct stat& info,
                          bool& found, const TrustView& view = HostTrustView());

}  // namespace meridane
