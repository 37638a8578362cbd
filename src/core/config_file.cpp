/*
 * Turns a command line into a loaded and checked configuration. LoadConfig takes a path from
 * LocateConfig and stores it in the config even when the search failed, then reads, parses and
 * validates in that order, returning at the first problem.
 */
#include "core/config_file.h"

#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Drives count from 1, so 1 gives 'A' and 26 gives 'Z'; a number outside that range uses offset 2,
// which is 'C'.
char DriveLetter(int drive) {
  return static_cast<char>('A' + (drive >= 1 && drive <= 26 ? drive - 1 : 2));
}

}  // namespace

std::string ConfigNameOf(std::string_view commandLine) {
  const std::string name = UpperCase(TrimBlanks(commandLine));
  return name.empty() ? std::string(kDefaultConfigName) : name;
}

LocatedConfig LocateConfig(const DosFiles& files, std::string_view commandLine) {
  const std::string name = ConfigNameOf(commandLine);
  if (files.Exists(name)) return {name, {}};

  const FindResult found = files.FindAlongPath(name);
  if (found.error != 0) return {name, StartProblem::Fatal(kNoConfigMessage)};
  std::string directory = UpperCase(found.directory);
  std::string path;
  if (!directory.empty() && directory.front() == '/' && directory.find('\\') == std::string::npos) {
    // A host directory: it names its place from the host's root already.
    path = directory + (IsSeparator(directory.back()) ? "" : "/") + name;
  } else {
    // On drive 3 both BBS and \BBS become C:\BBS. An empty directory becomes C:\, so back() below
    // has a character to look at.
    if (!HasDrive(directory)) {
      const std::string drive = {DriveLetter(files.CurrentDirectory().drive), ':'};
      directory = drive + (!directory.empty() && directory.front() == '\\' ? "" : "\\") + directory;
    }
    path = directory + (directory.back() == '\\' ? "" : "\\") + name;
  }
  // The path was put together here, so it is tested before it counts as found.
  if (!files.Exists(path)) return {path, StartProblem::Fatal(kNoConfigMessage)};
  return {path, {}};
}

StartProblem LoadConfig(const DosFiles& files, std::string_view commandLine, DoorConfig& config) {
  LocatedConfig located = LocateConfig(files, commandLine);
  config.configPath = located.path;
  if (!located.problem.Ok()) return located.problem;

  const ReadResult read = files.ReadFile(config.configPath);
  if (read.error != 0) return StartProblem::FileError(read.error);
  // Validation judges the fields parsing fills, so it runs only after a parse without problems.
  if (StartProblem problem = ParseConfig(read.bytes, config); !problem.Ok()) return problem;
  return ValidateConfig(config, [&](std::string_view name) { return files.Exists(name); });
}

}  // namespace meridane
