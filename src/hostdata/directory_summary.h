// What a listed directory held, kept in a bounded amount of memory so that a
// name that matches none of its entries case-blind is known to be missing
// without listing it again: a large node directory (thousands of a BBS's
// files) would otherwise be read whole for every name the door looks for
// and does not find. The summary may say "perhaps" of a missing name (then
// the directory is listed), never "no" of a present one; it holds only
// while the directory is unchanged since it was listed. A small directory's
// names are kept themselves, so that its look-ups need no listing at all.
//
// The node directory's summary may also be kept on disk (KeepOnDisk, in
// MERIDANE.IDX: hostdata/name_summary_file.h), so that the next process
// finds it there and a directory unchanged since its last listing is never
// listed again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/guarded_open.h"

namespace meridane {

// How the summary looks at a directory: stat(2) (0 or the errno) and the
// names of its entries but "." and "..". The host's by default; a test may
// count the listings, or show the stamps as a coarser file system would.
struct DirectoryView {
  std::function<int(const std::string&, struct stat&)> stat;
  std::function<void(const std::string&, const std::function<void(std::string_view)>&)> list;
};
const DirectoryView& HostDirectoryView();

class DirectorySummary {
 public:
  explicit DirectorySummary(DirectoryView view = HostDirectoryView());

  // The on-disk spelling of `component` in `directory` (the first case-blind
  // match in byte order), or `component` when there is none; the directory
  // is listed only when the summary of its last listing cannot tell.
  std::string Match(const std::string& directory, const std::string& component);

  // False only when the summary still describes `directory` and it held no
  // hidden new file of a replacement of `name` (".NAME.<digits>.<digits>"),
  // so that clearing a dead replacement's files needs no listing there.
  bool MayHoldReplacementOf(const std::string& directory, std::string_view name) const;

  // From now on the summary of `directory` is also read from the file at
  // `file` (a host path in it), when `guard`'s trust rule takes that file,
  // and written there after each listing worth keeping.
  // REQUIRES: no other process writes `file` meanwhile (the door holds its
  // node, hostdata's callers one call per node).
  void KeepOnDisk(std::string directory, std::string file, OpenGuard guard);

 private:
  bool MayHold(std::string_view name) const;
  bool Describes(const std::string& directory, const struct stat& now) const;
  // Takes the summary on disk when it describes the directory as `now` shows it.
  void Load(const struct stat& now);
  void Save(const struct stat& listed, const struct timespec& started,
            const std::vector<std::uint64_t>& bits);

  DirectoryView view_;
  std::string directory_;
  struct stat listed_ {};
  std::vector<std::uint64_t> bits_;  // empty: no summary of a large directory held
  // A small directory's names in byte order; held when `namesHeld_`.
  std::vector<std::string> names_;
  bool namesHeld_ = false;

  std::string diskDirectory_;  // "": nothing kept on disk
  std::string diskFile_;
  OpenGuard diskGuard_;
  // The directory as it stood when the file was last read (so that it is
  // read once for each change), and the stamps of the listing it holds.
  struct stat diskRead_ {};
  struct stat diskHolds_ {};
};

}  // namespace meridane
