// The files other accounts could steer: lock files only the door's account
// can open, lock waits that end, and links planted at the report, the log,
// the lists and the reply by another account (a child that takes another
// user id, when the tests run as root), a FIFO where a file is wanted.
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "hostdata/dos_error.h"
#include "hostdata/file_lock.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LockHolder;
using testing::ScopedTempDir;
using Steady = std::chrono::steady_clock;

constexpr uid_t kStranger = 65534;  // nobody

// Runs `what` in a child that has become the stranger's account.
template <typename What>
void AsStranger(What what) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(2);
    ::_exit(what() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's child failed";
}

class GuardedFilesTest : public ::testing::Test {
 protected:
  GuardedFilesTest() {
    // A node directory every account may write but, being sticky, where
    // none may replace another's file (as /tmp): the one kind of shared
    // directory the trust rule takes, where a stranger can still plant.
    fs::permissions(dir_.path(), fs::perms(01777));
  }
  fs::path Path(std::string_view name) const { return dir_.path() / name; }
  // A link planted at `name` by the stranger, naming `target`.
  void PlantLink(std::string_view name, const fs::path& target) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another account's link needs root";
    const std::string at = Path(name).string();
    AsStranger([&] { return ::symlink(target.c_str(), at.c_str()) == 0; });
  }

  ScopedTempDir dir_;
  MapEnvironment env_;
  DosFiles files_{dir_.str(), env_};
};

TEST_F(GuardedFilesTest, LockFilesAreTheOwnersAlone) {
  const mode_t saved = ::umask(022);
  // One an earlier door left open to everyone is not trusted: it is named,
  // with the fix, and the lock is not taken.
  dir_.Write("REQUEST.DAT.LCK", "");
  fs::permissions(Path("REQUEST.DAT.LCK"), fs::perms(0666));
  {
    FileLock open(files_, "REQUEST.DAT");
    EXPECT_FALSE(open.held());
    EXPECT_EQ(open.error(), kDosAccessDenied);
    EXPECT_NE(files_.RefusedFile().find("mode 0666, writable by every account; fix: chmod go-w"),
              std::string::npos)
        << files_.RefusedFile();
  }
  fs::remove(Path("REQUEST.DAT.LCK"));
  for (const char* name : {"MERIDANE.LST", "REQUEST.DAT"}) {
    FileLock lock(files_, name);
    ASSERT_TRUE(lock.held()) << name;
    struct stat info {};
    ASSERT_EQ(::stat(Path(std::string(name) + ".LCK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
  }
  ::umask(saved);
}

TEST_F(GuardedFilesTest, ALockHeldByAnotherProcessIsWaitedForABoundedTime) {
  LockHolder other(Path("MERIDANE.LST.LCK"));
  const auto start = Steady::now();
  FileLock lock(files_, "MERIDANE.LST", FileLock::Wait::Block, 300ms);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error(), kDosAccessDenied);
  EXPECT_GE(Steady::now() - start, 290ms);
  EXPECT_LT(Steady::now() - start, 2s);

  // Let go meanwhile: the waiting door gets it.
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    other.Release();
  });
  FileLock later(files_, "MERIDANE.LST", FileLock::Wait::Block, 5s);
  release.join();
  EXPECT_TRUE(later.held());
}

TEST_F(GuardedFilesTest, AHangUpWaitingForTheDoorEndsALockWait) {
  LockHolder other(Path("REQUEST.DAT.LCK"));
  // As the door does for the call: the signal is blocked and waits for it.
  sigset_t hangUp;
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &hangUp, &saved);
  ::kill(::getpid(), SIGHUP);
  const auto start = Steady::now();
  FileLock lock(files_, "REQUEST.DAT", FileLock::Wait::UntilHangUp, 20s);
  const auto waited = Steady::now() - start;
  // An entry's lock holds on through the hang-up, for its bounded time.
  const auto entryStart = Steady::now();
  FileLock entryLock(files_, "REQUEST.DAT", FileLock::Wait::Block, 300ms);
  const auto entryWaited = Steady::now() - entryStart;
  // Take the signal back before anything else can see it.
  const timespec now{0, 0};
  sigtimedwait(&hangUp, nullptr, &now);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  EXPECT_FALSE(lock.held());
  EXPECT_LT(waited, 2s);
  EXPECT_FALSE(entryLock.held());
  EXPECT_GE(entryWaited, 290ms);
}

TEST_F(GuardedFilesTest, AStrangersLinkIsRefusedAndItsTargetLeftAlone) {
  const fs::path target = dir_.Write("elsewhere/shadow", "root:hash:\n");
  PlantLink("MERIDANE.RPT", target);
  PlantLink("REPLY.DAT", target);
  PlantLink("MERIDANE.LST", target);
  PlantLink("MERIDANE.LST.LCK", target);

  EXPECT_EQ(files_.AppendEntry("MERIDANE.RPT", "4111111111111111\r\n", true), kDosAccessDenied);
  EXPECT_TRUE(files_.RefusedFile().starts_with(Path("MERIDANE.RPT").string() +
                                               ": a symbolic link of another account"))
      << files_.RefusedFile();
  const ReadResult reply = files_.ReadFile("REPLY.DAT", SIZE_MAX, Links::Guarded);
  EXPECT_EQ(reply.error, kDosAccessDenied);
  EXPECT_EQ(reply.bytes, "");
  EXPECT_EQ(files_.ReadFile("MERIDANE.LST", SIZE_MAX, Links::Guarded).error, kDosAccessDenied);
  EXPECT_EQ(files_.ReplaceFile("MERIDANE.LST", "NEW\r\n", false, Links::Guarded), kDosAccessDenied);
  FileLock lock(files_, "MERIDANE.LST", FileLock::Wait::Try);
  EXPECT_EQ(lock.error(), kDosAccessDenied);
  EXPECT_TRUE(files_.RefusedFile().starts_with(Path("MERIDANE.LST.LCK").string() +
                                               ": a symbolic link of another account"))
      << files_.RefusedFile();

  EXPECT_EQ(dir_.Read("elsewhere/shadow"), "root:hash:\n");
  EXPECT_TRUE(fs::is_symlink(Path("MERIDANE.LST")));
  // The log follows the same rule, and so does every other open: a read
  // that follows links follows none of another account.
  PlantLink("MERIDANE.LOG", target);
  EXPECT_EQ(files_.AppendEntry("MERIDANE.LOG", "x", false), kDosAccessDenied);
  EXPECT_EQ(files_.ReadFile("MERIDANE.LST").error, kDosAccessDenied);
}

TEST_F(GuardedFilesTest, TheDoorsOwnLinkIsFollowedAndTheListKeepsItsTarget) {
  const fs::path target = dir_.Write("shared/MERIDANE.LST", "MARY JONES RIVER22\r\n");
  fs::permissions(target, fs::perms(0640));
  fs::create_symlink(target, Path("MERIDANE.LST"));

  ASSERT_EQ(files_.ReadFile("MERIDANE.LST", SIZE_MAX, Links::Guarded).bytes,
            "MARY JONES RIVER22\r\n");
  ASSERT_EQ(files_.ReplaceFile("MERIDANE.LST", "PAUL KLEE CANVAS9\r\n", false, Links::Guarded), 0);
  EXPECT_TRUE(fs::is_symlink(Path("MERIDANE.LST")));
  EXPECT_EQ(dir_.Read("shared/MERIDANE.LST"), "PAUL KLEE CANVAS9\r\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  EXPECT_EQ(files_.AppendEntry("MERIDANE.LST", "MORE\r\n", false), 0);
}

// A list replaced where it stands keeps its owner and mode, not the door's:
// on a board whose nodes share a group (MERIDANE_TRUST_GROUP), a list of
// another account of that group. Without the setting it is refused.
TEST_F(GuardedFilesTest, ARewrittenListKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list another owner needs root";
  const fs::path list = dir_.Write("MERIDANE.LST", "A\r\n");
  ASSERT_EQ(::chown(list.c_str(), kStranger, kStranger), 0);
  fs::permissions(list, fs::perms(0664));
  EXPECT_EQ(files_.ReplaceFile("MERIDANE.LST", "B\r\n", false, Links::Guarded), kDosAccessDenied);
  EXPECT_EQ(dir_.Read("MERIDANE.LST"), "A\r\n");
  const group* shared = ::getgrgid(kStranger);
  ASSERT_NE(shared, nullptr);
  MapEnvironment env({{"MERIDANE_TRUST_GROUP", shared->gr_name}});
  DosFiles files(dir_.str(), env);
  ASSERT_EQ(files.ReplaceFile("MERIDANE.LST", "B\r\n", false, Links::Guarded), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(list.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_uid, kStranger);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST_F(GuardedFilesTest, AFifoWhereAFileIsWantedIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(Path("REPLY.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Path("MERIDANE.LOG").c_str(), 0600), 0);
  const auto start = Steady::now();
  EXPECT_EQ(files_.ReadFile("REPLY.DAT", SIZE_MAX, Links::Guarded).error, kDosAccessDenied);
  EXPECT_TRUE(files_.RefusedFile().starts_with(Path("REPLY.DAT").string() +
                                               ": not a regular file (a FIFO); fix: "))
      << files_.RefusedFile();
  // Nobody reads the FIFO: opening it to write fails at once.
  EXPECT_NE(files_.AppendEntry("MERIDANE.LOG", "x", false), 0);
  EXPECT_LT(Steady::now() - start, 1s);
}

// A stranger's link naming a file that does not exist yet is refused before
// it is opened: opening it to append would create the file it names, where
// the stranger chose, with the door's rights.
TEST_F(GuardedFilesTest, AStrangersDanglingLinkCreatesNothing) {
  fs::create_directories(Path("elsewhere"));
  const fs::path target = Path("elsewhere") / "planted";
  for (const char* name : {"MERIDANE.RPT", "MERIDANE.LOG", "MERIDANE.LST.LCK"}) {
    PlantLink(name, target);
    if (std::string_view(name).ends_with(".LCK")) {
      FileLock lock(files_, "MERIDANE.LST", FileLock::Wait::Try);
      EXPECT_EQ(lock.error(), kDosAccessDenied) << name;
    } else {
      EXPECT_EQ(files_.AppendEntry(name, "4111111111111111\r\n", true), kDosAccessDenied) << name;
    }
    EXPECT_TRUE(files_.RefusedFile().starts_with(Path(name).string() +
                                                 ": a symbolic link of another account"))
        << files_.RefusedFile();
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << name << " created the link's target";
  }
}

// A stranger who plants the link after the trust rule looked at the name, and
// before it is opened, is refused all the same: the link is looked at again
// where it is opened, so the file it names is never made. The stranger plants
// and removes the link in a loop while the door appends; a regular file the
// door made meanwhile is removed, so that the name is free to plant again.
TEST_F(GuardedFilesTest, ALinkPlantedAfterTheRuleLookedCreatesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another account's link needs root";
  fs::create_directories(Path("elsewhere"));
  const fs::path target = Path("elsewhere") / "planted";
  const std::string at = Path("MERIDANE.RPT").string();
  const pid_t planter = ::fork();
  if (planter == 0) {
    if (::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(2);
    for (;;) {
      if (::symlink(target.c_str(), at.c_str()) == 0) ::unlink(at.c_str());
    }
  }
  ASSERT_GT(planter, 0);
  const auto until = Steady::now() + 2s;
  int appended = 0;
  int refused = 0;
  while (Steady::now() < until && !fs::exists(fs::symlink_status(target))) {
    const int error = files_.AppendEntry("MERIDANE.RPT", "4111111111111111\r\n", true);
    if (error == 0) ++appended;
    if (error == kDosAccessDenied) ++refused;
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(at.c_str());
  }
  ::kill(planter, SIGKILL);
  ::waitpid(planter, nullptr, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)))
      << "an append followed a link planted after the rule looked (" << appended << " appended, "
      << refused << " refused before)";
  EXPECT_GT(refused, 0) << "the stranger's link was never met";
}

// A try-lock answers busy at once while another holds the lock; it never
// waits for the holder, however long the patience. The holder lets go after
// a while only so that a try that waits ends: it then comes back holding the
// lock, which is what the test looks at, not how long it took.
TEST_F(GuardedFilesTest, ATryLockAnswersBusyWithoutWaiting) {
  LockHolder other(Path("REPORT.LCK"));
  std::atomic<bool> answered{false};
  std::thread release([&] {
    const auto until = Steady::now() + 2s;
    while (!answered && Steady::now() < until) std::this_thread::sleep_for(10ms);
    other.Release();
  });
  FileLock lock(files_, "REPORT", FileLock::Wait::Try, std::chrono::hours(1));
  answered = true;
  const bool held = lock.held();
  const int error = lock.error();
  release.join();
  EXPECT_FALSE(held) << "the try waited for the holder to let go";
  EXPECT_EQ(error, kDosAccessDenied);
}

}  // namespace
}  // namespace meridane
