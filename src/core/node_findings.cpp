/*
 * Collects what the checks find, in the order they report it, and turns it into printed lines and
 * an exit status. Problem and Warning both go through Add, which trims the message and resolves
 * the path, while DirectoryMissing remembers which directories it has already reported.
 */
#include "core/node_findings.h"

#include <filesystem>
#include <system_error>

#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

constexpr std::string_view kNoDirectory = "The directory does not exist.";

// The DOS name of the directory `dosName` is in: "TEXT\" for TEXT\X.TXT, the
// name itself for one ending in a separator, "" for a bare file name.
std::string DirectoryOf(std::string_view dosName) {
  const std::size_t last = dosName.find_last_of("\\/");
  if (last == std::string_view::npos) return "";
  return std::string(dosName.substr(0, last + 1));
}

}  // namespace

std::string Quoted(std::string_view text) {
  return '"' + std::string(text) + '"';
}

void NodeFindings::Add(std::string_view subject, std::string_view message, std::string_view dosName,
                       bool warning) {
  NodeProblem problem{std::string(subject), std::string(TrimBlanks(message)), std::string(dosName),
                      "", warning};
  // Without a name the path stays empty too, and NodeProblemLine then leaves out the parentheses.
  if (!dosName.empty()) problem.hostPath = files_.Resolve(dosName);
  list_.push_back(std::move(problem));
}

void NodeFindings::Problem(std::string_view subject, std::string_view message,
                           std::string_view dosName) {
  Add(subject, message, dosName, false);
}

void NodeFindings::Warning(std::string_view subject, std::string_view message,
                           std::string_view dosName) {
  Add(subject, message, dosName, true);
}

bool NodeFindings::DirectoryMissing(std::string_view subject, std::string_view dosName) {
  const std::string directory = DirectoryOf(dosName);
  // A bare file name has no directory part to test.
  if (directory.empty()) return false;
  const std::string hostPath = files_.Resolve(directory);
  std::error_code error;
  // With the error code passed in, a path that cannot be examined counts as missing instead of
  // throwing.
  if (std::filesystem::is_directory(hostPath, error)) return false;
  // Keyed by the resolved path: TEXT\A.TXT and TEXT\B.TXT give one finding, yet both calls return
  // true.
  if (missingDirectories_.insert(hostPath).second) Problem(subject, kNoDirectory, directory);
  return true;
}

std::string NodeProblemLine(const NodeProblem& problem) {
  std::string line = problem.warning ? "warning: " : "";
  line += problem.subject + ": " + problem.message;
  if (!problem.dosName.empty()) {
    line +=
        " (DOS name " + Quoted(problem.dosName) + ", Linux path " + Quoted(problem.hostPath) + ")";
  }
  return line;
}

int ReportNodeCheck(const std::vector<NodeProblem>& problems, bool strict, std::FILE* out) {
  int status = 0;
  for (const NodeProblem& problem : problems) {
    std::fputs((NodeProblemLine(problem) + "\n").c_str(), out);
    // A lone warning gives 0, or 1 when strict.
    if (!problem.warning || strict) status = 1;
  }
  std::fflush(out);
  return status;
}

}  // namespace meridane
