// build/meridane-sysop run as the sysop runs it: in a directory, with an
// environment of its own, its standard output and error kept for the test.
// And what the sysop tests share: nodes whose calls write real report entries.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability/node.h"

namespace meridane::sysop_test {

using reliability::ReadFile;

struct SysopRun {
  int code = -1;  // the exit code; 128 + n when signal n ended it
  std::string out;
  std::string err;
};

inline SysopRun RunSysopTool(const std::filesystem::path& directory,
                             const std::vector<std::string>& args,
                             std::vector<std::string> environment = {"PATH=/usr/bin:/bin"}) {
  static std::atomic<int> serial = 0;  // runs may come from several threads
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("meridane-sysop-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  const std::string outFile = base.string() + ".out";
  const std::string errFile = base.string() + ".err";
  std::vector<std::string> words = {MERIDANE_SYSOP_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string where = directory.string();

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  SysopRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return run;
}

// The ids `pending` lists, in order (the first word of each block's first line).
inline std::vector<std::string> PendingIds(const std::string& pendingOut) {
  std::vector<std::string> ids;
  std::size_t at = 0;
  bool lineStart = true;
  while (at < pendingOut.size()) {
    const std::size_t end = pendingOut.find('\n', at);
    const std::string line = pendingOut.substr(at, end - at);
    if (lineStart && !line.empty() && line[0] != ' ') ids.push_back(line.substr(0, line.find(' ')));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

// A door call on `node` played to its end; true when it ended well. The
// door's clock runs ten times as fast, so its pauses take little time.
inline bool Call(const reliability::Node& node, const std::vector<reliability::Step>& steps,
                 std::vector<std::string> environment = {}) {
  reliability::Launch launch = node.FastCall(10);
  launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
  reliability::DoorProcess door(launch);
  return reliability::PlayCall(door, steps).EndedWell();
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
