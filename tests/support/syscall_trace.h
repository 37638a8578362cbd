// The door's system calls as strace records them, and the points at which
// strace's fault injection is aimed: a call is named by the system call and
// its ordinal among the calls of that name, which is what strace counts in
// `-e inject=NAME:...:when=N`. Only the door's own process is traced (no -f),
// so the authoriser's calls are not counted.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_program.h"
#include "support/door_node.h"

namespace meridane::testing {

struct Syscall {
  std::string name;
  int ordinal = 0;   // 1 for the first call of this name
  std::string line;  // as strace wrote it, paths of descriptors decoded (-y)
};

// The strace options for a trace of the door written to `traceFile`.
inline std::vector<std::string> TracePrefix(const std::filesystem::path& traceFile,
                                            std::vector<std::string> more = {}) {
  std::vector<std::string> prefix = {FindProgram("strace"), "-qq", "-y", "-s", "96", "-o",
                                     traceFile.string()};
  prefix.insert(prefix.end(), more.begin(), more.end());
  return prefix;
}

inline std::vector<Syscall> ReadTrace(const std::filesystem::path& traceFile) {
  std::vector<Syscall> calls;
  std::map<std::string, int> counts;
  std::istringstream in(ReadFile(traceFile));
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('(');
    // Signals and the end ("--- SIGCHLD", "+++ exited") are not calls.
    if (open == 0 || open == std::string::npos ||
        line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") != open) {
      continue;
    }
    Syscall syscall;
    syscall.name = line.substr(0, open);
    syscall.ordinal = ++counts[syscall.name];
    syscall.line = std::move(line);
    calls.push_back(std::move(syscall));
  }
  return calls;
}

// Whether the call changes something in the node directory: a file opened for
// writing or created, a write or flush of one of its files (or of the
// directory), a rename, a removal, a lock.
inline bool ChangesNode(const Syscall& call, const std::string& node) {
  static const std::set<std::string> byDescriptor = {"write",  "pwrite64",  "writev",
                                                     "fsync",  "fdatasync", "ftruncate",
                                                     "fchmod", "fchown",    "flock"};
  static const std::set<std::string> byName = {"rename", "renameat", "renameat2",
                                               "unlink", "unlinkat", "link",
                                               "linkat", "symlink",  "mkdir"};
  const std::string inNode = "<" + node;
  const std::string named = "\"" + node;
  if (call.name == "openat") {
    const bool writes = call.line.find("O_WRONLY") != std::string::npos ||
                        call.line.find("O_RDWR") != std::string::npos ||
                        call.line.find("O_CREAT") != std::string::npos;
    return writes && call.line.find(named) != std::string::npos;
  }
  if (byDescriptor.count(call.name)) {
    // name(5</node/FILE>, ...): the descriptor's path is its first argument.
    const std::size_t open = call.name.size() + 1;
    const std::size_t angle = call.line.find('<', open);
    return angle != std::string::npos && angle < call.line.find_first_of(",)", open) &&
           call.line.compare(angle, inNode.size(), inNode) == 0;
  }
  if (byName.count(call.name)) return call.line.find(named) != std::string::npos;
  return false;
}

// Calls whose number in a run depends on timing (how keys arrive, how long a
// pause takes) rather than on what the door does; a point after a change is
// aimed at the next call that is not one of these. The allocator's calls
// count too: how often it maps memory follows how the caller's keys were
// split into reads.
inline bool TimingDependent(const std::string& name) {
  static const std::set<std::string> names = {"read",           "mmap",         "munmap",
                                              "mremap",         "brk",          "madvise",
                                              "readv",          "poll",         "ppoll",
                                              "epoll_wait",     "epoll_pwait",  "select",
                                              "pselect6",       "nanosleep",    "clock_nanosleep",
                                              "clock_gettime",  "gettimeofday", "rt_sigtimedwait",
                                              "restart_syscall"};
  return names.count(name) > 0;
}

struct KillPoint {
  std::string name;
  int ordinal = 0;
  std::string what;  // "before openat(...)" / "after write(...)", for messages
  bool operator<(const KillPoint& other) const {
    return name != other.name ? name < other.name : ordinal < other.ordinal;
  }
};

// Just before and just after every call that changes the node.
inline std::vector<KillPoint> KillPointsAround(const std::vector<Syscall>& calls,
                                               const std::string& node) {
  std::set<KillPoint> points;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!ChangesNode(calls[i], node)) continue;
    points.insert({calls[i].name, calls[i].ordinal, "before " + calls[i].line});
    for (std::size_t j = i + 1; j < calls.size(); ++j) {
      if (TimingDependent(calls[j].name)) continue;
      points.insert({calls[j].name, calls[j].ordinal, "after " + calls[i].line});
      break;
    }
  }
  return {points.begin(), points.end()};
}

// The same text with every run of digits as one '#': two runs of one call
// differ in process numbers and hidden file names, not in what they do.
inline std::string Shape(std::string_view line) {
  std::string shape;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      if (shape.empty() || shape.back() != '#') shape.push_back('#');
    } else {
      shape.push_back(c);
    }
  }
  return shape;
}

// The call's name and first argument in the shape above: what a kill at it
// compares (a call the door never returned from shows no results).
inline std::string CallShape(std::string_view line) {
  const std::size_t end = line.find_first_of(",)");
  return Shape(line.substr(0, end));
}

// The strace options that kill the door on entering the call at `point`.
inline std::vector<std::string> KillAt(const KillPoint& point) {
  return {"-e", "inject=" + point.name + ":signal=KILL:when=" + std::to_string(point.ordinal)};
}

}  // namespace meridane::testing
