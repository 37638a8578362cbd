// meridane-sysop run as the sysop runs it (the built program, in a directory,
// with an environment of its own, its standard output and error kept for the
// test), or in this process through its seams.
// And what the sysop tests share: nodes whose calls write real report entries.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hostdata/environment.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/fake_clock.h"
#include "sysop/sysop_program.h"

namespace meridane::sysop_test {

using testing::ReadFile;

using SysopRun = testing::ProgramRun;

// build/meridane-sysop run in `directory` with `args`, as the sysop runs it;
// its standard input the file `input` when one is named, else /dev/null.
inline SysopRun RunSysopTool(const std::filesystem::path& directory,
                             const std::vector<std::string>& args,
                             std::vector<std::string> environment = {"PATH=/usr/bin:/bin"},
                             const std::filesystem::path& input = {}) {
  testing::Launch launch;
  if (!input.empty()) {
    launch.input = testing::Standard::File;
    launch.inputFile = input;
  }
  launch.directory = directory;
  launch.program = MERIDANE_SYSOP_BINARY;
  launch.arguments = args;
  launch.environment = std::move(environment);
  return testing::RunProgram(std::move(launch));
}

// The same command line run in this process through the tool's seams: the
// environment given, a fixed clock, its standard output and error caught.
// For what needs no process of its own: the tool's answers to its command
// line and to the files it reads.
inline SysopRun RunSysopHere(
    const std::filesystem::path& directory, const std::vector<std::string>& args,
    std::map<std::string, std::string, std::less<>> environment = {{"PATH", "/usr/bin:/bin"}},
    const std::string& input = "") {
  const MapEnvironment seamEnvironment(std::move(environment));
  const testing::FakeClock clock;
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in(input);
  const SysopSeams seams{seamEnvironment, clock, out, err, directory.string(), "sysop", &in};
  SysopRun run;
  run.code = RunSysop(args, seams);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The ids `pending` lists in its text, in order (the first word of each
// block's first line): those to charge, or with `held` those held back.
inline std::vector<std::string> PendingIds(const std::string& pendingOut, bool held = false) {
  std::vector<std::string> ids;
  bool inHeld = false;
  std::size_t at = 0;
  while (at < pendingOut.size()) {
    const std::size_t end = pendingOut.find('\n', at);
    const std::string line = pendingOut.substr(at, end - at);
    if (line.starts_with("Held back:")) inHeld = true;
    const std::string word = line.substr(0, line.find(' '));
    if (inHeld == held && word.size() == 8 &&
        word.find_first_not_of("0123456789abcdef") == std::string::npos) {
      ids.push_back(word);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

// A door call on `node` played to its end; true when it ended well. The
// door's clock runs ten times as fast, so its pauses take little time.
inline bool Call(const testing::Node& node, const std::vector<testing::Step>& steps,
                 std::vector<std::string> environment = {}) {
  testing::Launch launch = node.FastCall(10);
  launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
  testing::ChildProgram door(launch);
  return testing::PlayCall(door, steps).EndedWell();
}

// Every regular file under `directory` that holds `digits`.
inline std::vector<std::string> FilesHolding(const std::filesystem::path& directory,
                                             std::string_view digits) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
    if (item.is_regular_file() && ReadFile(item.path()).find(digits) != std::string::npos) {
      found.push_back(item.path().string());
    }
  }
  return found;
}

}  // namespace meridane::sysop_test
