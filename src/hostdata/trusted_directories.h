// The directories one run of the door has already found trusted all the way
// up to /, so that the files it opens one after another in the node's
// directory do not each cost the whole walk (an lstat of every directory
// named, a realpath and an lstat of every directory it runs through).
//
// Only a trusted verdict is kept, and it is sound to keep: once a way is
// trusted, no account but the door's own or root can rename, replace, chown
// or chmod anything along it. What the door's account or root itself changes
// is seen where it matters most: a remembered directory is looked at again
// (one lstat) each time, and a change of its owner, group, mode or identity
// forgets it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace meridane {

class TrustedDirectories {
 public:
  // Whether `directory` was found trusted and `now` (its lstat as it stands)
  // still describes the same directory with the same owner, group and mode.
  bool Holds(const std::string& directory, const struct stat& now) const;
  // Notes that the way to `directory`, whose lstat is `info`, is trusted.
  void Remember(const std::string& directory, const struct stat& info);

 private:
  struct Known {
    std::string directory;
    struct stat info;
  };
  // A run opens files in a handful of directories.
  static constexpr std::size_t kMostKept = 16;
  std::vector<Known> known_;
};

}  // namespace meridane
