// What a listed directory held, kept in a fixed amount of memory so that a
// name that matches none of its entries case-blind is known to be missing
// without listing it again: a large node directory (thousands of a BBS's
// files) would otherwise be read whole for every name the door looks for
// and does not find. The summary may say "perhaps" of a missing name (then
// the directory is listed), never "no" of a present one; it holds only
// while the directory is unchanged since it was listed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

class DirectorySummary {
 public:
  // The on-disk spelling of `component` in `directory` (the first case-blind
  // match in byte order), or `component` when there is none; the directory
  // is listed only when the summary of its last listing cannot tell.
  std::string Match(const std::string& directory, const std::string& component);

  // False only when the summary still describes `directory` and it held no
  // hidden new file of a replacement of `name` (".NAME.<digits>.<digits>"),
  // so that clearing a dead replacement's files needs no listing there.
  bool MayHoldReplacementOf(const std::string& directory, std::string_view name) const;

 private:
  bool MayHold(std::string_view name) const;
  bool Describes(const std::string& directory, const struct stat& now) const;

  std::string directory_;
  struct stat listed_ {};
  std::vector<std::uint64_t> bits_;  // empty: no summary held
};

}  // namespace meridane
