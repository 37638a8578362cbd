// Reading a host file whole or block by block: the bytes first, parsed by the
// caller afterwards. Names are host paths (DosNames resolves DOS names); a
// directory where a file is wanted is access denied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hostdata/guarded_open.h"

namespace meridane {

struct ReadResult {
  std::string bytes;
  int error = 0;
};

// The file's bytes, at most `limit` of them (a reader takes only what it
// needs, so a huge file costs nothing); none when the read fails.
ReadResult ReadFileAt(const std::string& hostPath, std::size_t limit, Links links,
                      const OpenGuard& guard);

// Feeds the file to `onBlock` in blocks of up to `blockSize` bytes, in order,
// from byte `offset` on, until the file ends or `onBlock` returns false.
int ForEachBlockAt(const std::string& hostPath,
                   const std::function<bool(std::string_view)>& onBlock, std::size_t blockSize,
                   Links links, const OpenGuard& guard, std::int64_t offset = 0);

// A file read block by block at the reader's pace: opened by the rule once,
// so every block comes from the same file however long the reading takes
// (a file replaced meanwhile is read on as it was), and one block held.
// Several can be read side by side, each taking its next block as needed.
class FileBlocks {
 public:
  FileBlocks(const std::string& hostPath, std::size_t blockSize, Links links,
             const OpenGuard& guard);
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;
  ~FileBlocks();

  // The next block; empty at the file's end or on a failure (error()).
  std::string_view Next();
  // The open's or the last read's error number; 0 while all is well.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool ended_ = false;
  std::string block_;
};

// The size of the regular file at `hostPath`, or -1 when there is none.
std::int64_t FileSizeAt(const std::string& hostPath);

}  // namespace meridane
