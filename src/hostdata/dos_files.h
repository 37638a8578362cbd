// The door's only way to the host's files. Every name the door opens, tests or
// creates is a DOS or host name resolved by DosNames (hostdata/dos_names.h);
// the file is then read (hostdata/file_read.h), opened by the link rule
// (hostdata/guarded_open.h) or written durably (hostdata/durable_write.h).
// Failures come back as error numbers (hostdata/dos_error.h), never as
// messages or exceptions, so the caller chooses what to say.
//
// Every open, replacement and removal is judged by the trust rule
// (hostdata/trust_rule.h) first: a file another account could have written
// is refused (261) and the verdict kept for the sysop (Distrusted()).
//
// Every descriptor is close-on-exec, so the authorisation program started by
// the door never inherits an open file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/dos_names.h"
#include "hostdata/durable_write.h"
#include "hostdata/environment.h"
#include "hostdata/file_read.h"
#include "hostdata/guarded_open.h"
#include "hostdata/trust_rule.h"

namespace meridane {

class DosFiles {
 public:
  // `currentDirectory` is the door's current directory as a host path (the
  // node's directory); relative names start there. The environment gives the
  // drive mapping and PATH and must outlive this object.
  DosFiles(std::string currentDirectory, const Environment& environment);
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // From now on the summary of the node directory's names is kept in its
  // MERIDANE.IDX as well, read and written by the trust rule, so that the
  // next call in an unchanged directory lists nothing.
  // REQUIRES: the node is this process's (core/node_lock.h).
  void KeepNameSummary() { names_.KeepSummaryOnDisk({&identity_, nullptr, nullptr}); }

  // The names' services; see DosNames.
  std::string Resolve(std::string_view name) const { return names_.Resolve(name); }
  int CountMatchingFiles(std::string_view path) const { return names_.CountMatchingFiles(path); }
  bool Exists(std::string_view name) const { return CountMatchingFiles(name) > 0; }
  CurrentDirectoryResult CurrentDirectory() const { return names_.CurrentDirectory(); }
  FindResult FindAlongPath(std::string_view fileName) const {
    return names_.FindAlongPath(fileName);
  }

  // Whole-file helpers. Read the bytes first, then parse them.

  // The file's bytes, at most `limit` of them (a reader takes only what it
  // needs, so a huge file costs nothing).
  ReadResult ReadFile(std::string_view name, std::size_t limit = SIZE_MAX,
                      Links links = Links::Follow) const;

  // Feeds the file to `onBlock` in blocks of up to `blockSize` bytes, in
  // order, until the file ends or `onBlock` returns false. For lists too large
  // to hold (the bad-card list); a line may run across two blocks. From byte
  // `offset` on: what was appended since a size was noted.
  int ForEachBlock(std::string_view name, const std::function<bool(std::string_view)>& onBlock,
                   std::size_t blockSize = kDefaultBlockSize, Links links = Links::Follow,
                   std::int64_t offset = 0) const;
  static constexpr std::size_t kDefaultBlockSize = 4 << 20;
  // The same reading taken a block at a time, at the caller's pace (FileBlocks).
  std::unique_ptr<FileBlocks> OpenBlocks(std::string_view name, std::size_t blockSize,
                                         Links links = Links::Follow) const {
    return std::make_unique<FileBlocks>(Resolve(name), blockSize, links, Guard());
  }

  // Appends `bytes` to the file in one write to a descriptor opened for
  // appending, so entries of several nodes never interleave, and flushes it
  // to disk; the file is created when missing, with mode 0600 when
  // `ownerOnly` (files holding card data), else with the process's umask. A
  // file that does not end in CR LF (an entry torn by a full disk) gets one
  // before the new bytes. With `bytes` empty the file is only opened
  // (created where missing): a check that an entry can be written. Always
  // Links::Guarded.
  int AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly) const;
  // AppendEntry, cutting off first what a power loss left of an earlier
  // append of the same entry (AppendEntryAfterTornAt, hostdata/durable_write.h).
  int AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly,
                  const TornAppend& torn) const;

  // The entry file at `name` opened (created where missing) for one append
  // after a change, as AppendEntry opens it (HeldEntryFile,
  // hostdata/durable_write.h); see its error().
  std::unique_ptr<HeldEntryFile> HoldEntryFile(std::string_view name, bool ownerOnly) const {
    return std::make_unique<HeldEntryFile>(Resolve(name), ownerOnly, Guard());
  }

  // Removes the hidden new files (".NAME.pid.n") that a replacement of
  // `name` (ReplaceFile, CreateOwnerOnlyFile) left beside it when its process
  // died before the rename; files of a process still running stay. Returns
  // how many were removed.
  int RemoveLeftReplacements(std::string_view name) const;
  // The same for several names, each directory listed once for all of them.
  int RemoveLeftReplacements(const std::vector<std::string>& names) const;

  // The size of the regular file at `name`, or -1 when there is none.
  std::int64_t FileSize(std::string_view name) const;

  // Replaces the file's contents atomically: writes a new file beside it,
  // flushes it to disk, renames it over the old one and flushes the
  // directory. The old file's permission bits are kept; a new file gets the
  // umask, or 0600 when `ownerOnly`. On a failure before the rename the old
  // file is left as it was and the new one is removed. A crash leaves the old
  // file or the new one, never a part of either. Links::Guarded: a link of
  // another account at the name is refused, and the door's own link is
  // written through (its target is replaced and keeps its owner and mode).
  int ReplaceFile(std::string_view name, std::string_view bytes, bool ownerOnly = false,
                  Links links = Links::Follow) const;

  // A rewrite of the file that holds the lock only for its end (FileRewrite,
  // hostdata/durable_write.h); see its error().
  std::unique_ptr<FileRewrite> Rewrite(std::string_view name) const {
    return std::make_unique<FileRewrite>(Resolve(name), Guard());
  }

  // Puts a new file readable and writable by its owner only (0600) at the
  // name, in place of whatever stands there: written beside it and renamed
  // over it like ReplaceFile, but nothing of an old file is taken over, and a
  // symbolic link planted at the name is replaced, never written through. For
  // card data handed to another program (the authoriser's request file).
  int CreateOwnerOnlyFile(std::string_view name, std::string_view bytes) const;

  // Writes `bytes` at `offset` of an existing file in one write and flushes
  // the file; nothing else of the file changes. 258 when it does not exist.
  int WriteInPlace(std::string_view name, std::size_t offset, std::string_view bytes) const;

  int RemoveFile(std::string_view name) const;
  // Removes the file and flushes its directory, so that a power loss cannot
  // bring it back.
  int RemoveFileDurably(std::string_view name) const;
  // Flushes the file and its directory to disk (FlushFileAt). Always
  // Links::Guarded.
  int FlushFile(std::string_view name) const;

  // OpenGuardedFile on a host path, noting a refused file for RefusedFile().
  // The descriptor is the caller's to close; `opened`, when given, receives
  // its fstat.
  int OpenGuardedDescriptor(const std::string& hostPath, int flags, mode_t mode, int& error,
                            struct stat* opened = nullptr) const {
    return OpenGuardedFile(hostPath, flags, mode, error, Guard(), opened);
  }

  // The trust rule's verdict on the file at `name` (a DOS or host name), as
  // every service here judges it, a FIFO, a device or a socket at the name
  // refused as the opens refuse it (JudgeKind); for --check and for a
  // program the door is to run.
  TrustProblem Judge(std::string_view name) const;

  // The trust rule's verdict when it refused the last refused file; empty
  // (Ok()) when the last refusal, if any, was for another reason.
  const TrustProblem& Distrusted() const { return distrusted_; }

  // Whom the rule trusts: the door's account, root, and the group of
  // MERIDANE_TRUST_GROUP.
  const TrustIdentity& trust() const { return identity_; }

  // The file (and why) a Links::Guarded open refused last, for the sysop;
  // empty when none was.
  const std::string& RefusedFile() const { return refused_; }

  const std::string& currentDirectory() const { return names_.currentDirectory(); }
  const Environment& environment() const { return names_.environment(); }

 private:
  OpenGuard Guard() const { return {&identity_, &refused_, &distrusted_}; }

  DosNames names_;
  TrustIdentity identity_;
  mutable std::string refused_;
  mutable TrustProblem distrusted_;
};

}  // namespace meridane
