#include "hostdata/directory_summary.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "hostdata/host_calls.h"
#include "hostdata/name_summary_file.h"

namespace meridane {
namespace {

// 128 KiB of bits, three per name: about one missing name in sixty is
// listed for all that in a directory of 100,000 names (half of that, one in
// twelve, made a start-up's few look-ups list such a node now and then).
constexpr std::size_t kWords = 16384;
constexpr std::size_t kBits = kWords * 64;
// A directory holding fewer entries is kept as its names: less memory than
// the bits, and an exact answer.
constexpr std::size_t kSummarisedFrom = 256;
// A file system notes a directory's changes in coarse steps (two seconds on
// some, a clock tick on others); one changed this recently might change
// again within the same step unseen, so its listing is not summarised. A
// directory whose last change is older than that moved its modification
// time with any change since the listing began, and the change time, which
// no program can set, with any setting of the modification time back.
constexpr long kSettledSeconds = 3;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::array<std::size_t, 3> Positions(std::string_view name) {
  std::uint64_t first = 14695981039346656037ull;
  std::uint64_t second = 0x9e3779b97f4a7c15ull;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(LowerAscii(c));
    first = (first ^ byte) * 1099511628211ull;
    second = (second ^ byte) * 0xff51afd7ed558ccdull;
  }
  second |= 1;
  return {first % kBits, (first + second) % kBits, (first + 2 * second) % kBits};
}

bool SameStatus(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_size == b.st_size &&
         a.st_nlink == b.st_nlink;
}

// Whether a listing of the directory `listed` describes, begun at `started`,
// can be trusted to hold every name it will hold while its stamps stay.
bool Settled(const struct stat& listed, const struct timespec& started) {
  return listed.st_mtim.tv_sec + kSettledSeconds < started.tv_sec;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The name whose replacement left `entry` (".NAME.<digits>.<digits>"), or ""
// when the entry is no such file.
std::string_view ReplacedName(std::string_view entry) {
  if (entry.size() < 5 || entry.front() != '.') return {};
  const std::size_t last = entry.rfind('.');
  if (last == 0 || !AllDigits(entry.substr(last + 1))) return {};
  const std::size_t before = entry.rfind('.', last - 1);
  if (before == 0 || before == std::string_view::npos ||
      !AllDigits(entry.substr(before + 1, last - before - 1))) {
    return {};
  }
  return entry.substr(1, before - 1);
}

// The key a replacement's hidden file of `name` is summarised under: no
// entry's own name holds a '/', so none is taken for it.
std::string ReplacementKey(std::string_view name) {
  return "/" + std::string(name);
}

}  // namespace

const DirectoryView& HostDirectoryView() {
  static const DirectoryView view{[](const std::string& path, struct stat& info) {
                                    return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
                                  },
                                  ForEachEntry};
  return view;
}

DirectorySummary::DirectorySummary(DirectoryView view) : view_(std::move(view)) {}

void DirectorySummary::KeepOnDisk(std::string directory, std::string file, OpenGuard guard) {
  diskDirectory_ = std::move(directory);
  diskFile_ = std::move(file);
  diskGuard_ = guard;
  diskRead_ = {};
  diskHolds_ = {};
}

void DirectorySummary::Load(const struct stat& now) {
  if (SameStatus(now, diskRead_)) return;
  diskRead_ = now;
  int error = 0;
  const int fd = OpenGuardedFile(diskFile_, O_RDONLY, 0, error, diskGuard_);
  if (fd < 0) return;
  // The header first: a file of an older listing (the directory changed
  // since) is passed over without reading its bits.
  std::string bytes(kNameSummaryHeaderSize, '\0');
  bytes.resize(ReadAll(fd, bytes.data(), bytes.size(), error));
  const std::optional<StoredNameSummary> header = DecodeNameSummaryHeader(bytes, kWords);
  if (!header || !SameStatus(header->listed, now) || !Settled(header->listed, header->started)) {
    CloseDescriptor(fd);
    return;
  }
  // One byte more than the file should hold, so that a longer one is seen.
  bytes.resize(NameSummaryFileSize(kWords) + 1);
  bytes.resize(kNameSummaryHeaderSize + ReadAll(fd, bytes.data() + kNameSummaryHeaderSize,
                                                bytes.size() - kNameSummaryHeaderSize, error));
  CloseDescriptor(fd);
  std::optional<StoredNameSummary> stored = DecodeNameSummary(bytes, kWords);
  if (!stored) return;
  directory_ = diskDirectory_;
  listed_ = now;
  bits_ = std::move(stored->bits);
  names_.clear();
  namesHeld_ = false;
  diskHolds_ = now;
}

void DirectorySummary::Save(const struct stat& listed, const struct timespec& started,
                            const std::vector<std::uint64_t>& bits) {
  // A name there in another case is listed for at each look-up; the file
  // need not be written again for each.
  if (SameStatus(listed, diskHolds_)) return;
  int error = 0;
  const int fd = OpenGuardedFile(diskFile_, O_WRONLY | O_CREAT, 0600, error, diskGuard_);
  if (fd < 0) return;
  // Written over the old contents in place: writing into a file leaves its
  // directory's stamps alone, so the summary stays true of the directory
  // (creating the file changes them). No flush: a summary a power loss cut
  // short fails its checksum.
  const std::string bytes = EncodeNameSummary({listed, started, bits});
  if (WriteAll(fd, bytes) == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) {
    diskHolds_ = listed;
  }
  CloseDescriptor(fd);
}

bool DirectorySummary::MayHoldReplacementOf(const std::string& directory,
                                            std::string_view name) const {
  struct stat now {};
  if (view_.stat(directory, now) != 0 || !Describes(directory, now)) return true;
  if (namesHeld_) {
    for (const std::string& entry : names_) {
      if (EqualCaseBlind(ReplacedName(entry), name)) return true;
    }
    return false;
  }
  return MayHold(ReplacementKey(name));
}

bool DirectorySummary::MayHold(std::string_view name) const {
  for (const std::size_t bit : Positions(name)) {
    if ((bits_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

bool DirectorySummary::Describes(const std::string& directory, const struct stat& now) const {
  return (namesHeld_ || !bits_.empty()) && directory == directory_ && SameStatus(now, listed_);
}

std::string DirectorySummary::Match(const std::string& directory, const std::string& component) {
  struct stat before {};
  const bool known = view_.stat(directory, before) == 0;
  if (known && !Describes(directory, before) && directory == diskDirectory_) Load(before);
  if (known && Describes(directory, before)) {
    if (namesHeld_) {
      // In byte order: the first that matches is the one a listing finds.
      for (const std::string& name : names_) {
        if (EqualCaseBlind(name, component)) return name;
      }
      return component;
    }
    if (!MayHold(component)) return component;
  }

  struct timespec started {};
  ::clock_gettime(CLOCK_REALTIME, &started);
  std::string best;
  bool found = false;
  std::size_t count = 0;
  // The summary held stays until this listing is known to be worth keeping.
  // A directory's first names are kept as they are; the bits are made only
  // when it proves large.
  std::vector<std::string> names;
  std::vector<std::uint64_t> bits;
  const auto note = [&bits](std::string_view name) {
    const auto set = [&bits](std::string_view key) {
      for (const std::size_t bit : Positions(key)) bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    };
    set(name);
    if (const std::string_view replaced = ReplacedName(name); !replaced.empty()) {
      set(ReplacementKey(replaced));
    }
  };
  view_.list(directory, [&](std::string_view name) {
    if (EqualCaseBlind(name, component) && (!found || name < best)) {
      best = std::string(name);
      found = true;
    }
    ++count;
    if (count < kSummarisedFrom) {
      names.emplace_back(name);
      return;
    }
    if (count == kSummarisedFrom) {
      bits.assign(kWords, 0);
      for (const std::string& kept : names) note(kept);
      names = {};
    }
    note(name);
  });
  struct stat after {};
  const bool settled = known && view_.stat(directory, after) == 0 && SameStatus(before, after) &&
                       Settled(before, started);
  const bool onDisk = directory == diskDirectory_ && count >= kSummarisedFrom;
  if (settled) {
    directory_ = directory;
    listed_ = before;
    if (count >= kSummarisedFrom) {
      bits_.swap(bits);
      names_.clear();
      namesHeld_ = false;
      if (onDisk) Save(listed_, started, bits_);
    } else {
      std::sort(names.begin(), names.end());
      names_.swap(names);
      namesHeld_ = true;
      bits_.clear();
    }
  } else {
    if (directory == directory_) {
      bits_.clear();
      names_.clear();
      namesHeld_ = false;
    }
    // The file is made at the first chance, though this listing cannot be
    // believed (its record says so): making it changes the directory, and
    // the listing after the change is the one to keep.
    struct stat file {};
    if (onDisk && known && ::lstat(diskFile_.c_str(), &file) != 0 && errno == ENOENT) {
      Save(before, started, bits);
    }
  }
  return found ? best : component;
}

}  // namespace meridane
