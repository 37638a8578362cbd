/*
 * Names come in as the door spells them, names_ turns them into host paths, and functions that
 * work on paths do the reading, writing or removing. Most of these take the guard that Guard()
 * builds around identity_, refused_ and distrusted_, through which a refusal is noted in this
 * object although the methods are const. A name is resolved afresh on each call, so no host path
 * is kept from one call to the next.
 */
#include "hostdata/dos_files.h"

#include <sys/stat.h>

#include "hostdata/durable_write.h"
#include "hostdata/host_calls.h"

namespace meridane {

// names_ is declared before identity_ and so is built first: the identity needs the directory that
// names_ has taken over, since the moved-from parameter can no longer be relied on.
DosFiles::DosFiles(std::string currentDirectory, const Environment& environment)
    : names_(std::move(currentDirectory), environment),
      identity_(DoorIdentity(environment, names_.currentDirectory())) {}

ReadResult DosFiles::ReadFile(std::string_view name, std::size_t limit, Links links) const {
  return ReadFileAt(Resolve(name), limit, links, Guard());
}

int DosFiles::ForEachBlock(std::string_view name,
                           const std::function<bool(std::string_view)>& onBlock,
                           std::size_t blockSize, Links links, std::int64_t offset) const {
  return ForEachBlockAt(Resolve(name), onBlock, blockSize, links, Guard(), offset);
}

int DosFiles::AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly) const {
  return AppendEntryAt(Resolve(name), bytes, ownerOnly, Guard());
}

int DosFiles::AppendEntry(std::string_view name, std::string_view bytes, bool ownerOnly,
                          const TornAppend& torn) const {
  return AppendEntryAfterTornAt(Resolve(name), bytes, ownerOnly, torn, Guard());
}

int DosFiles::RemoveLeftReplacements(std::string_view name) const {
  return RemoveLeftReplacements(std::vector<std::string>{std::string(name)});
}

int DosFiles::RemoveLeftReplacements(const std::vector<std::string>& names) const {
  // A large directory summarised since it last changed is not listed again
  // for names none of its entries was left by.
  std::vector<std::string> hostPaths;
  hostPaths.reserve(names.size());
  for (const std::string& name : names) {
    std::string hostPath = Resolve(name);
    // The test has to come before the move, which gives the path away.
    if (names_.MayHoldReplacementsOf(hostPath)) hostPaths.push_back(std::move(hostPath));
  }
  return hostPaths.empty() ? 0 : RemoveLeftReplacementsAt(hostPaths);
}

std::int64_t DosFiles::FileSize(std::string_view name) const {
  return FileSizeAt(Resolve(name));
}

int DosFiles::ReplaceFile(std::string_view name, std::string_view bytes, bool ownerOnly,
                          Links links) const {
  return ReplaceFileAt(Resolve(name), bytes, ownerOnly, links, Guard());
}

int DosFiles::CreateOwnerOnlyFile(std::string_view name, std::string_view bytes) const {
  return CreateOwnerOnlyFileAt(Resolve(name), bytes, Guard());
}

int DosFiles::WriteInPlace(std::string_view name, std::size_t offset,
                           std::string_view bytes) const {
  return WriteInPlaceAt(Resolve(name), offset, bytes, Guard());
}

int DosFiles::RemoveFile(std::string_view name) const {
  return RemoveFileAt(Resolve(name), Guard());
}

TrustProblem DosFiles::Judge(std::string_view name) const {
  const std::string path = Resolve(name);
  // The qualification reaches the free function, which this method's own name hides. It is given
  // identity_ alone, not Guard(), so asking for a verdict leaves refused_ and distrusted_ as they
  // were.
  TrustProblem problem = meridane::Judge(path, identity_);
  if (!problem.Ok()) return problem;
  // What every open here refuses besides: a FIFO, a device, a socket.
  struct stat info {};
  // stat follows a link, so the kind judged is the target's. When it fails, as for a missing file,
  // the verdict is Ok.
  if (::stat(path.c_str(), &info) != 0) return {};
  return JudgeKind(path, info);
}

int DosFiles::RemoveFileDurably(std::string_view name) const {
  return RemoveFileDurablyAt(Resolve(name), Guard());
}

int DosFiles::FlushFile(std::string_view name) const {
  return FlushFileAt(Resolve(name), Guard());
}

}  // namespace meridane
