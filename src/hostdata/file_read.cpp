/*
 * Reads host files through the guarded open, in three ways. ReadFileAt collects the bytes up to a
 * limit, ForEachBlockAt pushes blocks to a callback, and FileBlocks hands them out when asked. In
 * all three a read shorter than requested marks the end of the file. FileSizeAt stands apart: it
 * asks for the size by name and opens nothing.
 */
#include "hostdata/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"

namespace meridane {

ReadResult ReadFileAt(const std::string& hostPath, std::size_t limit, Links links,
                      const OpenGuard& guard) {
  ReadResult result;
  // The open has already taken a regular file only (a directory refused),
  // and says how large it is.
  struct stat info {};
  const int fd = OpenByRule(hostPath, O_RDONLY, 0, links, result.error, guard, &info);
  if (fd < 0) return result;
  std::size_t chunk = 64 * 1024;
  if (info.st_size > 0) {
    // One byte beyond the size lets a single read prove the end: a 100-byte file is asked for 101,
    // gives 100, and the loop stops. Size 0 keeps the 64 KB chunk, as files under /proc report 0
    // yet have content.
    chunk = std::min(limit, static_cast<std::size_t>(info.st_size) + 1);
  }
  while (result.bytes.size() < limit) {
    const std::size_t before = result.bytes.size();
    const std::size_t want = std::min(chunk, limit - before);
    result.bytes.resize(before + want);
    int error = 0;
    const std::size_t got = ReadAll(fd, result.bytes.data() + before, want, error);
    result.bytes.resize(before + got);
    if (error != 0) {
      result.error = error;
      break;
    }
    if (got < want) break;
    // Reached when the file grew after the open; without this a file that was tiny then would be
    // read on in tiny pieces.
    chunk = std::max<std::size_t>(chunk, 64 * 1024);
  }
  ::close(fd);
  // A failure part way gives no bytes, so a caller never parses half a file.
  if (result.error != 0) result.bytes.clear();
  return result;
}

int ForEachBlockAt(const std::string& hostPath,
                   const std::function<bool(std::string_view)>& onBlock, std::size_t blockSize,
                   Links links, const OpenGuard& guard, std::int64_t offset) {
  int error = 0;
  const int fd = OpenByRule(hostPath, O_RDONLY, 0, links, error, guard);
  if (fd < 0) return error;
  // Closed however the reading ends, also when `onBlock` throws (the door's
  // exits unwind through a screen being sent).
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = DosErrorFromErrno(errno, false);
  }
  if (error == 0) {
    // At least one byte, because a read into an empty block would return 0 and pass for the end.
    std::string block(std::max<std::size_t>(blockSize, 1), '\0');
    while (true) {
      const std::size_t got = ReadAll(fd, block.data(), block.size(), error);
      if (error != 0 || got == 0) break;
      // The view points into `block`, which the next read overwrites, so `onBlock` must copy what
      // it keeps. Stopping here by its choice still returns 0.
      if (!onBlock(std::string_view(block.data(), got))) break;
      if (got < block.size()) break;
    }
  }
  return error;
}

FileBlocks::FileBlocks(const std::string& hostPath, std::size_t blockSize, Links links,
                       const OpenGuard& guard)
    : block_(std::max<std::size_t>(blockSize, 1), '\0') {
  fd_ = OpenByRule(hostPath, O_RDONLY, 0, links, error_, guard);
  // A failed open counts as ended, so Next() never reads from descriptor -1.
  if (fd_ < 0) ended_ = true;
}

FileBlocks::~FileBlocks() {
  if (fd_ >= 0) ::close(fd_);
}

// The view returned lasts until the next call, which refills the same buffer. A short last block
// is still handed out; the call after it returns empty.
std::string_view FileBlocks::Next() {
  if (ended_) return {};
  const std::size_t got = ReadAll(fd_, block_.data(), block_.size(), error_);
  // A short read is the end: what was appended after it is the next reading's.
  if (error_ != 0 || got < block_.size()) ended_ = true;
  if (error_ != 0) return {};
  return std::string_view(block_.data(), got);
}

std::int64_t FileSizeAt(const std::string& hostPath) {
  struct stat info {};
  // stat follows a link, so the size is that of the file it names.
  if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace meridane
