// The host's file calls as every file service makes them: interrupted calls
// retried, descriptors close-on-exec (the authorisation program the door
// starts never inherits an open file) and never a controlling terminal, and
// failures as the file services' error numbers (hostdata/dos_error.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace meridane {

// The error number for a failed host call on `hostPath`: ENOENT becomes 259
// when the file's directory is missing, else 258.
int DosErrorForPath(int err, const std::string& hostPath);

// open(2) close-on-exec; -1 with `error` set (and errno kept) when it fails.
int OpenDescriptor(const std::string& hostPath, int flags, mode_t mode, int& error);

// close(2), keeping only its error: the descriptor is gone either way.
int CloseDescriptor(int fd);

// Access denied for a directory where a file is wanted, as DOS does.
int RefuseDirectory(int fd);

// Writes all of `bytes`; a write that takes nothing is a full disk.
int WriteAll(int fd, std::string_view bytes);

// Reads until `size` bytes are in `buffer` or the file ends; the count read.
std::size_t ReadAll(int fd, char* buffer, std::size_t size, int& error);

// Flushes a directory's entries (a rename into it) to disk.
int SyncDirectory(const std::string& directory);

// unlink(2).
int RemoveHostFile(const std::string& hostPath);

bool IsDirectory(const std::string& hostPath);

// The directory part of a host path: "." for a bare name, "/" at the root.
std::string ParentOf(const std::string& hostPath);

// The last component of a host path.
std::string BaseNameOf(const std::string& hostPath);

// Calls `onName` with the name of each entry of `directory` but "." and "..";
// nothing when the directory cannot be read.
void ForEachEntry(const std::string& directory,
                  const std::function<void(std::string_view)>& onName);

}  // namespace meridane
