#include "hostdata/trust_rule.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hostdata/account_names.h"
#include "hostdata/host_calls.h"

namespace meridane {
namespace {

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Kind(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "symbolic link";
  if (S_ISDIR(info.st_mode)) return "directory";
  return "file";
}

// Account, group and mode as the sysop reads them in `ls -l`.
std::string Describe(const struct stat& info) {
  return Kind(info) + " owned by " + AccountName(info.st_uid) + " (uid " +
         std::to_string(info.st_uid) + "), group " + GroupName(info.st_gid) + ", mode " +
         Mode(info.st_mode);
}

bool InTrustedGroup(const struct stat& info, const TrustIdentity& identity) {
  return identity.group.has_value() && info.st_gid == *identity.group;
}

// The prefixes of `path` from the first component down, without `path`
// itself: "/a", "/a/b" for "/a/b/c".
std::vector<std::string> Ancestors(const std::string& path, bool withRoot) {
  std::vector<std::string> found;
  if (withRoot) found.push_back("/");
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    found.push_back(path.substr(0, slash));
  }
  return found;
}

TrustProblem JudgeAt(const std::string& path, const TrustIdentity& identity,
                     const TrustView& view) {
  struct stat info {};
  if (view.lstat(path, info) != 0) return {};
  return JudgeEntry(path, info, identity);
}

// The walk itself, with nothing remembered.
TrustProblem JudgeWay(const std::string& path, const TrustIdentity& identity,
                      const TrustView& view);

}  // namespace

TrustIdentity DoorIdentity(const Environment& environment, const std::string& nodeDirectory) {
  TrustIdentity identity;
  identity.uid = ::geteuid();
  identity.known = std::make_shared<TrustedDirectories>();
  // Root at work in a node of the door's account (the sysop's tool run as
  // root) acts for that account: its files are the door's, not a stranger's.
  struct stat node {};
  if (identity.uid == 0 && !nodeDirectory.empty() && ::stat(nodeDirectory.c_str(), &node) == 0) {
    identity.uid = node.st_uid;
  }
  const std::string name = environment.GetOrEmpty(kTrustGroupSetting);
  if (!name.empty()) {
    if (const group* entry = ::getgrnam(name.c_str())) identity.group = entry->gr_gid;
  }
  return identity;
}

const TrustView& HostTrustView() {
  static const TrustView view{[](const std::string& path, struct stat& info) {
                                return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
                              },
                              [](const std::string& path) {
                                char* real = ::realpath(path.c_str(), nullptr);
                                if (real == nullptr) return std::string();
                                std::string text = real;
                                std::free(real);
                                return text;
                              }};
  return view;
}

std::string TrustProblem::Text() const {
  return path + ": " + why + "; fix: " + fix;
}

TrustProblem JudgeEntry(const std::string& path, const struct stat& info,
                        const TrustIdentity& identity) {
  const bool trustedOwner =
      info.st_uid == identity.uid || info.st_uid == 0 || InTrustedGroup(info, identity);
  if (!trustedOwner) {
    // The words the link rule has always used for a planted link.
    if (S_ISLNK(info.st_mode)) {
      return {path,
              "a symbolic link of another account (" + AccountName(info.st_uid) + ", uid " +
                  std::to_string(info.st_uid) + ")",
              "remove the link (rm '" + path + "')"};
    }
    return {path,
            Describe(info) + ", not the door's account (" + AccountName(identity.uid) + ") or root",
            "chown " + AccountName(identity.uid) + " '" + path + "' (or replace it)"};
  }
  // A link's own mode means nothing; the file it names is judged apart.
  if (S_ISLNK(info.st_mode)) return {};
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  const bool groupWrites = (info.st_mode & S_IWGRP) != 0 && !InTrustedGroup(info, identity);
  const bool othersWrite = (info.st_mode & S_IWOTH) != 0;
  if ((groupWrites || othersWrite) && !sticky) {
    const std::string who = othersWrite ? "every account" : "its group";
    return {
        path, Describe(info) + ", writable by " + who,
        std::string(othersWrite && !groupWrites ? "chmod o-w" : "chmod go-w") + " '" + path + "'"};
  }
  return {};
}

TrustProblem JudgeKind(const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  const std::string kind = S_ISFIFO(info.st_mode)   ? "a FIFO"
                           : S_ISCHR(info.st_mode)  ? "a character device"
                           : S_ISBLK(info.st_mode)  ? "a block device"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "not a file";
  return {path, "not a regular file (" + kind + ")",
          "remove it and put the file there (rm '" + path + "')"};
}

TrustProblem JudgeDirectories(const std::string& path, const TrustIdentity& identity,
                              const TrustView& view) {
  // Remembered verdicts are the host's: a made-up view answers afresh.
  if (identity.known == nullptr || &view != &HostTrustView() || path.empty() || path[0] != '/') {
    return JudgeWay(path, identity, view);
  }
  const std::string directory = ParentOf(path);
  struct stat info {};
  if (view.lstat(directory, info) != 0) return JudgeWay(path, identity, view);
  if (identity.known->Holds(directory, info)) return {};
  TrustProblem problem = JudgeWay(path, identity, view);
  if (problem.Ok()) identity.known->Remember(directory, info);
  return problem;
}

namespace {

TrustProblem JudgeWay(const std::string& path, const TrustIdentity& identity,
                      const TrustView& view) {
  // The way as named: a link among the directories is followed only when
  // its owner is trusted.
  if (!path.empty() && path[0] == '/') {
    for (const std::string& step : Ancestors(path, true)) {
      struct stat info {};
      if (view.lstat(step, info) != 0) return {};
      TrustProblem problem = JudgeEntry(step, info, identity);
      if (!problem.Ok()) return problem;
    }
  }
  // The way as it really runs, through whatever those links name.
  const std::string real = view.realpath(ParentOf(path));
  if (real.empty()) return {};
  std::vector<std::string> steps = Ancestors(real, true);
  if (real != "/") steps.push_back(real);
  for (const std::string& step : steps) {
    TrustProblem problem = JudgeAt(step, identity, view);
    if (!problem.Ok()) return problem;
  }
  return {};
}

}  // namespace

TrustProblem Judge(const std::string& path, const TrustIdentity& identity, const TrustView& view) {
  struct stat info {};
  bool found = false;
  return JudgeAndLook(path, identity, info, found, view);
}

TrustProblem JudgeAndLook(const std::string& path, const TrustIdentity& identity, struct stat& info,
                          bool& found, const TrustView& view) {
  found = false;
  TrustProblem problem = JudgeDirectories(path, identity, view);
  if (!problem.Ok()) return problem;
  found = view.lstat(path, info) == 0;
  if (!found) return {};
  problem = JudgeEntry(path, info, identity);
  if (!problem.Ok() || !S_ISLNK(info.st_mode)) return problem;
  // A trusted link: the file it names, and that file's way, are judged too.
  const std::string real = view.realpath(path);
  if (real.empty() || real == path) return {};
  problem = JudgeDirectories(real, identity, view);
  if (!problem.Ok()) return problem;
  return JudgeAt(real, identity, view);
}

}  // namespace meridane
