// Writes that survive a crash or a full disk. Names are host paths (DosNames
// resolves DOS names); failures are the file services' error numbers.
//
// A replacement is written to a hidden new file beside its target
// (".NAME.pid.n"), flushed, renamed over the target, and the directory is
// flushed: a crash leaves the old file or the new one, never a part of
// either. Appends go in one write and are flushed, so entries of several
// nodes never interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "hostdata/guarded_open.h"

namespace meridane {

// Appends `bytes` in one write to a descriptor opened for appending, and
// flushes it; the file is created when missing, with mode 0600 when
// `ownerOnly`, else with the process's umask. A file that does not end in
// CR LF (an entry torn by a full disk) gets one before the new bytes. With
// `bytes` empty the file is only opened (created where missing). Always
// Links::Guarded.
int AppendEntryAt(const std::string& hostPath, std::string_view bytes, bool ownerOnly,
                  const OpenGuard& guard);

// An earlier append of the same entry that a power loss may have cut short:
// the file's size before it, and the forms the entry may have been written in.
struct TornAppend {
  std::int64_t from = 0;
  std::vector<std::string_view> forms;
};

// AppendEntryAt, after cutting off what a power loss left of an earlier
// append of this entry: when the file ends, at or beyond `torn.from` and at
// the start of a line, in a part of one of `torn.forms` shorter than the
// whole, that part is truncated away under the file's lock before the new
// bytes go in. Only such a fragment is cut: anything another process
// appended, whole or torn, is never one, and a fragment something else has
// since been appended after stays where it is.
int AppendEntryAfterTornAt(const std::string& hostPath, std::string_view bytes, bool ownerOnly,
                           const TornAppend& torn, const OpenGuard& guard);

// An entry file opened before a change (created where missing, judged by
// the trust rule, readied as AppendEntryAt readies it) and appended to once
// the change is made, so that one change opens and judges it once. The
// append goes through the descriptor held when the name still names the
// file opened; otherwise (a file renamed over it meanwhile) the name is
// opened afresh, as AppendEntryAt opens it. The descriptor is closed after
// the one append, or when the object goes away.
class HeldEntryFile {
 public:
  // See error(). The guard's notes must outlive the object.
  HeldEntryFile(std::string hostPath, bool ownerOnly, const OpenGuard& guard);
  ~HeldEntryFile();
  HeldEntryFile(const HeldEntryFile&) = delete;
  HeldEntryFile& operator=(const HeldEntryFile&) = delete;

  // 0 when the file was opened, else the open's error number.
  int error() const { return error_; }
  // AppendEntryAt's append of `bytes`. Once only: a second returns 262.
  int Append(std::string_view bytes);

  // The host path the file was opened at.
  const std::string& hostPath() const { return hostPath_; }
  // The size of the regular file at that path now, or -1 when there is none
  // (DosFiles::FileSize without resolving the name again).
  std::int64_t SizeAtName() const;

 private:
  std::string hostPath_;
  bool ownerOnly_ = false;
  OpenGuard guard_;
  int fd_ = -1;
  int error_ = 0;
  bool readable_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Replaces the file's contents atomically. The old file's owner (where the
// process may) and permission bits are kept; a new file gets the umask, or
// 0600 when `ownerOnly`. On a failure before the rename the old file is left
// as it was and the new one removed. Links::Guarded refuses a link of
// another account and writes through the door's own (GuardedReplaceTarget).
int ReplaceFileAt(std::string hostPath, std::string_view bytes, bool ownerOnly, Links links,
                  const OpenGuard& guard);

// A new 0600 file in place of whatever stands at the name; nothing of an old
// file is taken over, and a link planted there is replaced, never written
// through.
int CreateOwnerOnlyFileAt(const std::string& hostPath, std::string_view bytes,
                          const OpenGuard& guard);

// Writes `bytes` at `offset` of an existing file and flushes it; nothing
// else of the file changes. 258 when it does not exist.
int WriteInPlaceAt(const std::string& hostPath, std::size_t offset, std::string_view bytes,
                   const OpenGuard& guard);

// Removes the file at `hostPath` when the trust rule allows it.
int RemoveFileAt(const std::string& hostPath, const OpenGuard& guard);

// Flushes the file's data to disk, and its directory, so that a file another
// program wrote without flushing (the authoriser's reply) survives a power
// loss from here on, under its name. Follows no link of another account
// (Links::Guarded).
int FlushFileAt(const std::string& hostPath, const OpenGuard& guard);

// Removes the file and flushes its directory: once it returns, a power loss
// cannot bring the file back (a reply already accounted for, a finished
// journal).
int RemoveFileDurablyAt(const std::string& hostPath, const OpenGuard& guard);

// Removes the hidden new files that a replacement of `hostPath` left beside
// it when its process died before the rename; files of a process still
// running stay. Returns how many were removed.
int RemoveLeftReplacementsAt(const std::string& hostPath);
// The same for several files at once, listing each of their directories only
// once. Returns how many were removed in all.
int RemoveLeftReplacementsAt(const std::vector<std::string>& hostPaths);

// A rewrite of a file that others append to under a lock (the report), made
// so that the lock is held only for a moment whatever the file's size: the
// file as it stands is read, and its new form written to a hidden new file
// beside it (".NAME.pid.n", the old file's owner and mode), without the
// lock; the lock is then taken again only to copy what was appended
// meanwhile, flush and rename. A crash or a failure at any step leaves the
// old file whole (the hidden file is cleared like any replacement's).
//
// REQUIRES: the constructor and Finish() are called under the file's lock,
// so that the size noted is the end of an append, and what Finish() copies
// is whole.
class FileRewrite {
 public:
  // Opens the file (the trust rule as every open) and the new one beside it,
  // and notes the old one's size and identity. See error().
  FileRewrite(std::string hostPath, const OpenGuard& guard);
  ~FileRewrite();  // a rewrite not finished is dropped: the new file removed
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // 0, or the first failure's error number; every call after one does
  // nothing and returns it.
  int error() const { return error_; }
  // The old file's size when it was opened: the part the new one is made of.
  std::int64_t size() const { return size_; }

  // The old file's bytes from `from` up to `to`, in blocks of kBlockSize,
  // until `onBlock` returns false.
  int ForEachOldBlock(const std::function<bool(std::string_view)>& onBlock, std::int64_t from,
                      std::int64_t to) const;
  // Appends to the new file: bytes of its own, or the old file's from `from`
  // up to `to`.
  int Write(std::string_view bytes);
  int CopyOld(std::int64_t from, std::int64_t to);
  // Flushes the new file to disk, before the lock is taken, so that the
  // flush under it has only the bytes copied there to write.
  int Flush();
  // Copies what was appended since size(), flushes, renames the new file
  // over the old and flushes the directory. When the name no longer names
  // the file read, or it has been cut since, nothing is changed:
  // changedMeanwhile(), and the error is kDosGeneralFailure.
  int Finish();
  bool changedMeanwhile() const { return changed_; }

  static constexpr std::size_t kBlockSize = 64 << 10;

 private:
  int OpenOld(const OpenGuard& guard);

  std::string target_;
  std::string temporary_;
  int old_ = -1;
  int new_ = -1;
  int error_ = 0;
  bool changed_ = false;
  std::int64_t size_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace meridane
