/*
 * Keeps a short list of directories, each with the stat it was last remembered by, and matches a
 * later lstat against it; the trust verdict itself is the caller's.
 */
#include "hostdata/trusted_directories.h"

#include <algorithm>

namespace meridane {
namespace {

bool SameStanding(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid &&
         a.st_gid == b.st_gid && a.st_mode == b.st_mode;
}

}  // namespace

bool TrustedDirectories::Holds(const std::string& directory, const struct stat& now) const {
  return std::any_of(known_.begin(), known_.end(), [&](const Known& known) {
    return known.directory == directory && SameStanding(known.info, now);
  });
}

void TrustedDirectories::Remember(const std::string& directory, const struct stat& info) {
  for (Known& known : known_) {
    if (known.directory == directory) {
      known.info = info;
      return;
    }
  }
  // The oldest entry goes first; one updated above keeps its place in that order.
  if (known_.size() == kMostKept) known_.erase(known_.begin());
  known_.push_back({directory, info});
}

}  // namespace meridane
