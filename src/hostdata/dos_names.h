// DOS names on the host: C:\BBS\TEXT\X.TXT, drive letters, `\` or `/`
// separators, any letter case, and host names (/srv/bbs/text) map onto the
// host's directories case-blind, with the drives mapped by the environment
// variables MERIDANE_DRIVE_A to MERIDANE_DRIVE_Z (a drive without one is the
// host's root). Also the services that ask about names rather than open
// them: whether a file exists, the current directory, the search along PATH.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "hostdata/directory_summary.h"
#include "hostdata/environment.h"

namespace meridane {

struct CurrentDirectoryResult {
  std::string path;  // BBS\NODE1: `\`-separated, no drive, no leading `\`; "" at the root
  int drive = 3;     // 1 = A:, 2 = B:, 3 = C:, ...
  int error = 0;
};

struct FindResult {
  std::string directory;  // the PATH entry as written; "" for the current directory
  int error = 0;
};

class DosNames {
 public:
  // `currentDirectory` is the door's current directory as a host path (the
  // node's directory); relative names start there. The environment gives the
  // drive mapping and PATH and must outlive this object.
  DosNames(std::string currentDirectory, const Environment& environment);

  // The host path of a DOS or host name. "X:" selects drive X; a name that
  // begins with `\` starts at the root of its drive (the current drive when
  // none is given); a name that begins with `/` and holds no `\` is a host
  // name from the host's root; other names are relative to the current
  // directory. `.` and `..` work as usual (`..` stops at the drive's root).
  // Each component is looked up case-blind: an exact match wins, else the
  // first case-blind match in byte order; a component that matches nothing
  // keeps its spelling. A trailing separator is dropped.
  std::string Resolve(std::string_view name) const;

  // The number of directory entries matching `path`; `*` and `?` in its last
  // component match case-blind ("*.*" matches every name). Directories count;
  // "." and ".." do not. Never fails: an empty or invalid path counts 0.
  int CountMatchingFiles(std::string_view path) const;

  // The current drive and directory as DOS shows them: the drive is the
  // mapped drive whose directory is the longest prefix of the current
  // directory (C when none is), the path is the rest, in the case found on
  // disk. "C:\" + path resolves back to the current directory. The error is
  // 259 when the current directory does not exist; the drive is still given.
  CurrentDirectoryResult CurrentDirectory() const;

  // Looks for `fileName` in the current directory (found: directory "", error
  // 0), then along PATH, split at ':' (a ':' right after a one-letter entry
  // and before a separator is a drive's, so C:\WC:/usr/local/bbs is two
  // entries). Each entry may be a host or a DOS name; the first entry under
  // which the file exists is returned exactly as written. 258 when the name
  // is empty, PATH is missing, an empty entry is reached (the search stops
  // there) or the entries are exhausted.
  FindResult FindAlongPath(std::string_view fileName) const;

  // False when `hostPath`'s directory is known, without listing it, to hold
  // no hidden new file a replacement of it left.
  bool MayHoldReplacementsOf(const std::string& hostPath) const;

  // Keeps the summary of the current directory's names in its MERIDANE.IDX
  // too (DirectorySummary::KeepOnDisk), opened by `guard`'s rule.
  // REQUIRES: this process holds the node, so no other writes the file.
  void KeepSummaryOnDisk(const OpenGuard& guard);

  const std::string& currentDirectory() const { return currentDirectory_; }
  const Environment& environment() const { return environment_; }

 private:
  std::string DriveDirectory(int drive) const;
  // CurrentDirectory without looking whether the directory exists.
  CurrentDirectoryResult CurrentLocation() const;

  // The drives' directories ("" for a drive without a variable), read from
  // the environment once for each of its revisions.
  const std::array<std::string, 26>& Drives() const;

  std::string currentDirectory_;
  const Environment& environment_;
  mutable std::array<std::string, 26> drives_;
  mutable unsigned long drivesRevision_ = 0;
  mutable bool drivesRead_ = false;
  // The last large directory listed to match a name, for the names looked
  // up in it afterwards.
  mutable DirectorySummary summary_;
};

}  // namespace meridane
