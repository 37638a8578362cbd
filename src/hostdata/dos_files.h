// The door's only way to the host's files. Every name the door opens, tests or
// creates is resolved here: DOS names (C:\BBS\TEXT\X.TXT, drive letters, `\`
// or `/` separators, any letter case) and host names (/srv/bbs/text) map onto
// the host's directories case-blind, with the drives mapped by the environment
// variables MERIDANE_DRIVE_A to MERIDANE_DRIVE_Z (a drive without one is the
// host's root). Failures come back as error numbers (hostdata/dos_error.h),
// never as messages or exceptions, so the caller chooses what to say.
//
// Every descriptor is close-on-exec, so the authorisation program started by
// the door never inherits an open file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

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

struct OpenResult {
  int handle = 0;  // 0 when nothing was opened
  int error = 0;
};

struct TransferResult {
  std::size_t count = 0;  // bytes actually read or written
  int error = 0;
};

struct ReadResult {
  std::string bytes;
  int error = 0;
};

// Whether a symbolic link at a name is followed. The files that other
// accounts could otherwise steer (the report, the log, the lists, the lock
// files, the authoriser's reply) are opened Guarded: a link is followed only
// when it belongs to the door's own account or to root (the rule the kernel
// applies in sticky directories), and only a regular file is taken, so that
// a planted FIFO cannot hold the door either. Refused: 261 (access denied),
// and RefusedFile() names the file.
enum class Links { Follow, Guarded };

// Opens `hostPath` (close-on-exec, no controlling terminal) by the rule of
// Links::Guarded. -1 with `error` set (the file services' number) when it
// cannot be opened or is refused; `refused`, when given, then names the file
// and why for the sysop.
int OpenGuardedFile(const std::string& hostPath, int flags, mode_t mode, int& error,
                    std::string* refused = nullptr);

// Open modes and access codes of OpenHandle.
inline constexpr int kOpenExisting = 0;
inline constexpr int kCreateFile = 1;
inline constexpr int kOpenForUpdate = 2;
inline constexpr int kReadOnly = 0;
inline constexpr int kWriteOnly = 1;
inline constexpr int kReadWrite = 2;

class DosFiles {
 public:
  // `currentDirectory` is the door's current directory as a host path (the
  // node's directory); relative names start there. The environment gives the
  // drive mapping and PATH and must outlive this object.
  DosFiles(std::string currentDirectory, const Environment& environment);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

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
  bool Exists(std::string_view name) const { return CountMatchingFiles(name) > 0; }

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

  // The handle services. Handles are the door's own small numbers (1, 2, ...);
  // 0 is never a handle. `mode` 1 creates or truncates the file (read and
  // write, the process's umask); modes 0, 2 and 3 open an existing file with
  // `access` 0 (read), 1 (write) or 2 (read and write). A mode of 4 or more
  // gives error 1; another access code gives 268.
  OpenResult OpenHandle(int mode, std::string_view name, int access);
  // 262 for a handle that is not open.
  int CloseHandle(int handle);
  // When `offset` is not 0 the file is first positioned there from its start;
  // 0 means the current position (the start, right after opening). Transfers
  // up to `buffer.size()` bytes and returns how many it did: a read stops
  // early only at the end of the file.
  TransferResult BlockRead(int handle, std::uint32_t offset, std::span<char> buffer);
  TransferResult BlockWrite(int handle, std::uint32_t offset, std::span<const char> bytes);

  // Whole-file helpers. Read the bytes first, then parse them.

  // The file's bytes, at most `limit` of them (a reader takes only what it
  // needs, so a huge file costs nothing).
  ReadResult ReadFile(std::string_view name, std::size_t limit = SIZE_MAX,
                      Links links = Links::Follow) const;

  // Feeds the file to `onBlock` in blocks of up to `blockSize` bytes, in
  // order, until the file ends or `onBlock` returns false. For lists too large
  // to hold (the bad-card list); a line may run across two blocks.
  int ForEachBlock(std::string_view name, const std::function<bool(std::string_view)>& onBlock,
                   std::size_t blockSize = kDefaultBlockSize, Links links = Links::Follow) const;
  static constexpr std::size_t kDefaultBlockSize = 4 << 20;

  // Appends `bytes` to the file in one write to a descriptor opened for
  // appending, so entries of several nodes never interleave, and flushes it
  // to disk; the file is created when missing, with mode 0600 when
  // `ownerOnly` (files holding card data), else with the process's umask. A
  // file that does not end in CR LF (an entry torn by a full disk) gets one
  // before the new bytes. With `bytes` empty the file is only opened
  // (created where missing): a check that an entry can be written. Always
  // Links::Guarded.
  int AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly) const;

  // Removes the hidden new files (".NAME.pid.n") that a replacement of
  // `name` (ReplaceFile, CreateOwnerOnlyFile) left beside it when its process
  // died before the rename; files of a process still running stay. Returns
  // how many were removed.
  int RemoveLeftReplacements(std::string_view name) const;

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

  // OpenGuardedFile on a host path, noting a refused file for RefusedFile().
  // The descriptor is the caller's to close.
  int OpenGuardedDescriptor(const std::string& hostPath, int flags, mode_t mode, int& error) const {
    return OpenGuardedFile(hostPath, flags, mode, error, &refused_);
  }

  // The file (and why) a Links::Guarded open refused last, for the sysop;
  // empty when none was.
  const std::string& RefusedFile() const { return refused_; }

  const std::string& currentDirectory() const { return currentDirectory_; }
  const Environment& environment() const { return environment_; }

 private:
  std::string DriveDirectory(int drive) const;
  int CurrentDrive() const;

  std::string currentDirectory_;
  const Environment& environment_;
  std::map<int, int> handles_;  // door handle -> descriptor
  mutable std::string refused_;
};

// The error number for a failed host call on `hostPath`: ENOENT becomes 259
// when the file's directory is missing, else 258.
int DosErrorForPath(int err, const std::string& hostPath);

}  // namespace meridane
