#include "ordering/authoriser_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "hostdata/dos_error.h"

extern char** environ;

namespace meridane {
namespace {

constexpr const char* kShell = "/bin/sh";

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// What the child starts with: /dev/null on 0, 1 and 2, every other
// descriptor closed (also one opened without close-on-exec), the given
// directory, default signal handling and nothing blocked.
class SpawnSetup {
 public:
  explicit SpawnSetup(const std::string& directory) {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (!ok_) return;
    actionsMade_ = true;
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    if (!ok_) return;
    attributesMade_ = true;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    ok_ =
        posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()) == 0 &&
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions_, 1, 2) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
        posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
        posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }
  ~SpawnSetup() {
    if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesMade_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return ok_; }
  // Starts `path` with `argv`; the errno value of a failure, else 0.
  int Spawn(const std::string& path, std::vector<std::string>& words, pid_t& pid) const {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsMade_ = false;
  bool attributesMade_ = false;
  bool ok_ = false;
};

void WaitForChild(pid_t pid) {
  int status = 0;
  // ECHILD: the child has already been reaped (SIGCHLD ignored); it ended.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> CommandWords(std::string_view commandLine) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < commandLine.size()) {
    const std::size_t blank = commandLine.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? commandLine.size() : blank;
    if (end > start) words.emplace_back(commandLine.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

int ProcessAuthoriserRunner::Run(const AuthoriserCommand& command) {
  const SpawnSetup setup(command.directory);
  if (!setup.ok()) return DosErrorFromErrno(ENOMEM, false);

  std::vector<std::string> direct{command.program};
  direct.insert(direct.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> byShell{kShell, command.program};
  byShell.insert(byShell.end(), command.arguments.begin(), command.arguments.end());

  pid_t pid = 0;
  int result = ENOEXEC;
  if (IsExecutableFile(command.program)) result = setup.Spawn(command.program, direct, pid);
  // An executable text without a "#!" line is a script for the shell too.
  if (result == ENOEXEC) result = setup.Spawn(kShell, byShell, pid);
  if (result != 0) return DosErrorFromErrno(result, false);
  WaitForChild(pid);
  return 0;
}

}  // namespace meridane
