// What `meridane --check` finds, as it is collected and as it is printed.
// Every check, the core's and those of the subsystems above it, puts its
// findings here; the order they are put in is the order they are printed in.
//
// A problem is something a call would fail on; a warning is something that
// looks like a mistake but leaves a call working.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/dos_files.h"

namespace meridane {

struct NodeProblem {
  // The setting ("TEXTPATH=", "WCPORTID") or file ("DOOR.SYS") concerned.
  std::string subject;
  // The door's own text for it, without leading blanks.
  std::string message;
  // The file or directory concerned, as the configuration names it and as
  // the Linux path it was looked for at; both empty when there is none.
  std::string dosName;
  std::string hostPath;
  bool warning = false;
  bool operator==(const NodeProblem&) const = default;
};

// Where the checks put what they find. A message loses its leading blanks; a
// DOS name is resolved to its Linux path through `files`.
class NodeFindings {
 public:
  explicit NodeFindings(const DosFiles& files) : files_(files) {}

  void Problem(std::string_view subject, std::string_view message, std::string_view dosName = {});
  void Warning(std::string_view subject, std::string_view message, std::string_view dosName = {});

  // Whether the directory of `dosName` (a file's name, or a directory's
  // ending in a separator) is missing; the first time a missing directory is
  // met it is reported as a problem of `subject`. A check of a file in it
  // then says nothing more about the file.
  bool DirectoryMissing(std::string_view subject, std::string_view dosName);

  const DosFiles& files() const { return files_; }
  std::vector<NodeProblem> Take() { return std::move(list_); }

 private:
  void Add(std::string_view subject, std::string_view message, std::string_view dosName,
           bool warning);
  const DosFiles& files_;
  std::vector<NodeProblem> list_;
  std::set<std::string> missingDirectories_;
};

// "TEXTPATH=: Unable to locate RENEW.TXT file. (DOS name "TEXT\RENEW.TXT",
// Linux path "/srv/bbs/node1/TEXT/RENEW.TXT")"; a warning begins "warning: ".
std::string NodeProblemLine(const NodeProblem& problem);

// `text` in double quotes, as the findings name a value.
std::string Quoted(std::string_view text);

// Writes one line per finding to `out`; the exit status of the check: 1 when
// there is a problem (or, when `strict`, a warning), else 0.
int ReportNodeCheck(const std::vector<NodeProblem>& problems, bool strict, std::FILE* out);

}  // namespace meridane
