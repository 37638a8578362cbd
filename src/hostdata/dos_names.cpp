/*
 * Turns DOS and host names into host paths and answers questions about them by looking at the
 * directories. A name gets a root from the drive mapping and, when relative, a start from the
 * current directory; it is tried as spelled first and then matched component by component.
 * CountMatchingFiles builds on Resolve, and FindAlongPath on CountMatchingFiles. The drive table
 * and summary_ are caches that const methods change, so threads sharing one object need a lock.
 */
#include "hostdata/dos_names.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "hostdata/dos_error.h"
#include "hostdata/host_calls.h"
#include "hostdata/name_summary_file.h"

namespace meridane {
namespace {

constexpr int kDriveC = 3;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `*` any run of characters, `?` exactly one, letters case-blind.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Taken literally, the pattern would demand a dot and miss a name such as README.
  if (pattern == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (starAt != std::string_view::npos) {
      // Lets the last `*` swallow one more character and tries again from there. With "*.TXT" and
      // "A.B.TXT" the first dot matches, T fails against B, and the star grows until it covers
      // "A.B". Earlier stars need no second try, so one remembered position is enough.
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a separator, which closes the last part. Empty runs are
    // dropped, so doubled, leading and trailing separators leave no part behind.
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += part;
  }
  return path.empty() ? "/" : path;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string DriveVariable(int drive) {
  return std::string("MERIDANE_DRIVE_") + static_cast<char>('A' + drive - 1);
}

// The on-disk spelling of `component` in `directory`: the exact name when it
// exists, else the first case-blind match in byte order, else `component`.
std::string MatchComponent(const std::string& directory, const std::string& component,
                           DirectorySummary& summary) {
  struct stat info {};
  const std::string exact = JoinHost(directory, {component});
  // lstat rather than stat: a symbolic link whose target is missing still occupies its name and
  // must match.
  if (::lstat(exact.c_str(), &info) == 0) return component;
  // Of the names that match case-blind, the upper-case one comes first in
  // byte order: when it is there, a large directory need not be listed.
  std::string upper = component;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper != component && ::lstat(JoinHost(directory, {upper}).c_str(), &info) == 0) {
    return upper;
  }
  return summary.Match(directory, component);
}

}  // namespace

// Trailing slashes go because CurrentLocation compares this path with drive directories that have
// been stripped the same way.
DosNames::DosNames(std::string currentDirectory, const Environment& environment)
    : currentDirectory_(WithoutTrailingSlashes(std::move(currentDirectory))),
      environment_(environment) {}

const std::array<std::string, 26>& DosNames::Drives() const {
  // drivesRead_ forces the first reading even if the environment's revision equals the initial 0.
  // Afterwards a changed revision refills the table in place, so a reference returned earlier sees
  // the new values.
  if (!drivesRead_ || drivesRevision_ != environment_.Revision()) {
    for (int drive = 1; drive <= 26; ++drive) {
      drives_[drive - 1] = environment_.GetOrEmpty(DriveVariable(drive));
    }
    drivesRevision_ = environment_.Revision();
    drivesRead_ = true;
  }
  return drives_;
}

std::string DosNames::DriveDirectory(int drive) const {
  const std::string& directory = Drives()[drive - 1];
  return directory.empty() ? "/" : WithoutTrailingSlashes(directory);
}

CurrentDirectoryResult DosNames::CurrentDirectory() const {
  CurrentDirectoryResult result = CurrentLocation();
  if (!IsDirectory(currentDirectory_)) result.error = kDosPathNotFound;
  return result;
}

CurrentDirectoryResult DosNames::CurrentLocation() const {
  CurrentDirectoryResult result;
  result.drive = kDriveC;
  std::string root = "/";
  std::size_t longest = 0;
  for (int drive = 1; drive <= 26; ++drive) {
    // DriveDirectory would give "/" for an unmapped drive, which is a prefix of any absolute path;
    // without this skip, an unmapped A could win over the default C.
    if (Drives()[drive - 1].empty()) continue;
    const std::string directory = DriveDirectory(drive);
    // The character after the prefix must be a slash, or /srv/bbs would claim /srv/bbs2. It can be
    // indexed because equality was ruled out just before, so the current directory is longer than
    // the prefix.
    const bool isPrefix =
        directory == "/" || currentDirectory_ == directory ||
        (currentDirectory_.starts_with(directory) && currentDirectory_[directory.size()] == '/');
    // Strictly longer, so of two drives mapped to the same directory the earlier letter wins. With
    // D mapped to /srv/bbs, the current directory /srv/bbs/node1 gives drive 4 and path "node1".
    if (isPrefix && directory.size() > longest) {
      longest = directory.size();
      root = directory;
      result.drive = drive;
    }
  }
  std::string rest = currentDirectory_.substr(root == "/" ? 0 : root.size());
  for (const std::string& part : SplitComponents(rest)) {
    if (!result.path.empty()) result.path.push_back('\\');
    result.path += part;
  }
  return result;
}

std::string DosNames::Resolve(std::string_view name) const {
  std::string_view rest = name;
  int drive = 0;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    // Clearing bit 0x20 makes the ASCII letter upper case: 'c' becomes 'C', which gives 3.
    drive = (rest[0] & ~0x20) - 'A' + 1;
    rest.remove_prefix(2);
  }
  const bool fromRoot = !rest.empty() && IsSeparator(rest.front());
  // One backslash anywhere makes it a DOS name: "/bbs/text" starts at the host's root, "/bbs\text"
  // at the root of the current drive.
  const bool hostName = drive == 0 && !rest.empty() && rest.front() == '/' &&
                        rest.find('\\') == std::string_view::npos;

  std::string root;
  std::vector<std::string> parts;
  if (hostName) {
    root = '/';
  } else {
    // Whether the directory still exists is the open's to find out.
    const CurrentDirectoryResult current = CurrentLocation();
    if (drive == 0) drive = current.drive;
    root = DriveDirectory(drive);
    // A relative name on the current drive starts in the current directory;
    // on another drive, at that drive's root (the door never changes it).
    if (!fromRoot && drive == current.drive) parts = SplitComponents(current.path);
  }

  // A name spelled as it is on disk costs one look: each of its components
  // then exists as written, which is the match the look-up below would make
  // of each.
  std::vector<std::string> written = parts;
  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!written.empty()) written.pop_back();
      continue;
    }
    written.push_back(part);
  }
  const std::string exact = JoinHost(root, written);
  struct stat info {};
  if (::lstat(exact.c_str(), &info) == 0) return exact;

  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // The lookup runs in the directory matched so far, so the on-disk spelling of one component
    // decides where the next is sought. An unmatched component is kept as given, which lets a name
    // that does not exist yet still yield a path to create.
    parts.push_back(MatchComponent(JoinHost(root, parts), part, summary_));
  }
  return JoinHost(root, parts);
}

bool DosNames::MayHoldReplacementsOf(const std::string& hostPath) const {
  // The summary knows a directory by its spelling, so `hostPath` should come from Resolve.
  return summary_.MayHoldReplacementOf(ParentOf(hostPath), BaseNameOf(hostPath));
}

void DosNames::KeepSummaryOnDisk(const OpenGuard& guard) {
  // Spelled as Resolve joins the current directory, so that the summary
  // knows the directory by the name its look-ups give.
  const CurrentDirectoryResult current = CurrentLocation();
  const std::string directory =
      JoinHost(DriveDirectory(current.drive), SplitComponents(current.path));
  summary_.KeepOnDisk(directory, JoinHost(directory, {std::string(kNameSummaryFileName)}), guard);
}

int DosNames::CountMatchingFiles(std::string_view path) const {
  // A NUL would end the path early at the system call, and a different, shorter name would be
  // tested.
  if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
  std::size_t lastStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The colon of a drive also ends the directory part: "C:*.TXT" splits into "C:" and "*.TXT".
    // Wildcards before the last component are not expanded.
    if (IsSeparator(path[i]) || (i == 1 && path[1] == ':')) lastStart = i + 1;
  }
  const std::string_view last = path.substr(lastStart);
  if (HasWildcard(last)) {
    const std::string directory = Resolve(path.substr(0, lastStart));
    int count = 0;
    ForEachEntry(directory, [&](std::string_view name) {
      if (WildcardMatch(last, name)) ++count;
    });
    return count;
  }
  const std::string hostPath = Resolve(path);
  struct stat info {};
  // stat follows links, so a link without a target counts 0 here although Resolve accepts its
  // name.
  if (::stat(hostPath.c_str(), &info) != 0) return 0;
  // "C:\BBS\" names the directory itself.
  if (last.empty() && !S_ISDIR(info.st_mode)) return 0;
  return 1;
}

FindResult DosNames::FindAlongPath(std::string_view fileName) const {
  if (fileName.empty()) return {"", kDosFileNotFound};
  if (CountMatchingFiles(fileName) > 0) return {"", 0};
  const std::optional<std::string> path = environment_.Get("PATH");
  if (!path) return {"", kDosFileNotFound};

  const std::string_view list = *path;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < list.size()) {
      // In "C:\WC:/usr/local/bbs" the first colon follows a lone letter and precedes a separator,
      // so it belongs to the drive; the second is three characters further on and ends the entry
      // "C:\WC".
      const bool driveColon = list[end] == ':' && end == start + 1 && IsLetter(list[start]) &&
                              end + 1 < list.size() && IsSeparator(list[end + 1]);
      if (list[end] == ':' && !driveColon) break;
      ++end;
    }
    const std::string_view entry = list.substr(start, end - start);
    if (entry.empty()) return {"", kDosFileNotFound};
    std::string candidate(entry);
    if (!IsSeparator(candidate.back())) {
      // A host entry must be joined with `/`, since a backslash would make Resolve read the whole
      // candidate as a DOS name on the current drive.
      candidate.push_back(entry.find('\\') == std::string_view::npos ? '/' : '\\');
    }
    candidate += fileName;
    if (CountMatchingFiles(candidate) > 0) return {std::string(entry), 0};
    // Leaving here after the last entry keeps `start` from passing the end of the list. A list
    // that ends in ':' goes round once more and stops at the empty entry.
    if (end == list.size()) return {"", kDosFileNotFound};
    start = end + 1;
  }
}

}  // namespace meridane
