#include "hostdata/dos_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "hostdata/dos_error.h"
#include "hostdata/file_lock.h"
#include "hostdata/text_helpers.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A BBS tree on drive C (MERIDANE_DRIVE_C), the door running in its node1
// directory.
class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() {
    dir_.Write("bbs/Text/Welcome.TXT", "hello");
    dir_.Write("bbs/Text/Failed.txt", "no");
    dir_.Write("bbs/node1/DOOR.SYS", "COM0:");
    dir_.Write("bbs/WC/MAKEWILD.DAT", "x");
    fs::create_directories(dir_.path() / "bbs/DOORS");
    env_.Set("MERIDANE_DRIVE_C", Host("bbs"));
  }

  std::string Host(std::string_view name) const { return (dir_.path() / name).string(); }

  ScopedTempDir dir_;
  MapEnvironment env_;
  DosFiles files_{Host("bbs/node1"), env_};
};

TEST_F(DosFilesTest, ResolvesDosNamesCaseBlindThroughTheDrives) {
  const struct {
    std::string name;
    std::string host;
  } cases[] = {
      {"C:\\TEXT\\WELCOME.TXT", "bbs/Text/Welcome.TXT"},
      {"c:/text/welcome.txt", "bbs/Text/Welcome.TXT"},
      {"\\TEXT\\FAILED.TXT", "bbs/Text/Failed.txt"},
      {"..\\TEXT\\.\\WELCOME.TXT", "bbs/Text/Welcome.TXT"},
      {"door.sys", "bbs/node1/DOOR.SYS"},
      {"C:DOOR.SYS", "bbs/node1/DOOR.SYS"},
      {"C:\\TEXT\\MERIDANE.RPT", "bbs/Text/MERIDANE.RPT"},  // new: spelled as written
      {"C:\\NOPE\\X.TXT", "bbs/NOPE/X.TXT"},
      {"..\\..\\..\\TEXT", "bbs/Text"},  // ".." stops at the drive's root
      {"C:\\TEXT\\", "bbs/Text"},
      {"", "bbs/node1"},
  };
  for (const auto& c : cases) EXPECT_EQ(files_.Resolve(c.name), Host(c.host)) << c.name;

  // A drive without a variable is the host's root; a host name is taken
  // from the host's root, case-blind, even under a mapped drive.
  EXPECT_EQ(files_.Resolve("D:\\ETC\\X"), "/etc/X");
  EXPECT_EQ(files_.Resolve(UpperCase(Host("bbs/text/welcome.txt"))), Host("bbs/Text/Welcome.TXT"));
}

TEST_F(DosFilesTest, AnExactMatchWinsElseTheFirstInByteOrder) {
  dir_.Write("bbs/Mix/readme.txt", "");
  dir_.Write("bbs/Mix/ReadMe.txt", "");
  dir_.Write("bbs/Mix/README.TXT", "");
  EXPECT_EQ(files_.Resolve("C:\\MIX\\ReadMe.txt"), Host("bbs/Mix/ReadMe.txt"));
  EXPECT_EQ(files_.Resolve("C:\\MIX\\readme.txt"), Host("bbs/Mix/readme.txt"));
  EXPECT_EQ(files_.Resolve("C:\\MIX\\Readme.Txt"), Host("bbs/Mix/README.TXT"));
}

TEST_F(DosFilesTest, CountsMatchingEntriesWithWildcardsAndDirectories) {
  const struct {
    const char* path;
    int count;
  } cases[] = {
      {"C:\\TEXT\\WELCOME.TXT", 1},
      {"C:\\TEXT\\*.TXT", 2},
      {"C:\\TEXT\\*.*", 2},
      {"C:\\TEXT\\?ELCOME.*", 1},
      {"C:\\TEXT\\W*E.T?T", 1},
      {"C:\\TEXT\\*.DAT", 0},
      {"C:\\DOORS", 1},  // a directory exists
      {"C:\\*", 4},      // Text, node1, WC, DOORS
      {"C:\\TEXT\\", 1},
      {"C:\\TEXT\\WELCOME.TXT\\", 0},
      {"C:\\NOPE\\*.*", 0},
      {"C:\\NOPE\\X.TXT", 0},
      {"*.sys", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(files_.CountMatchingFiles(c.path), c.count) << c.path;
  EXPECT_EQ(files_.CountMatchingFiles(std::string_view("DOOR.SYS\0X", 10)), 0);
}

TEST_F(DosFilesTest, CurrentDirectoryIsTheLongestMappedPrefix) {
  CurrentDirectoryResult current = files_.CurrentDirectory();
  EXPECT_EQ(current.drive, 3);
  EXPECT_EQ(current.path, "node1");
  EXPECT_EQ(current.error, 0);

  env_.Set("MERIDANE_DRIVE_E", Host("bbs/node1") + "/");
  current = files_.CurrentDirectory();
  EXPECT_EQ(current.drive, 5);
  EXPECT_EQ(current.path, "");

  // Without a mapping the drive is C and the path the whole host path, as on
  // disk; "C:\" + path leads back.
  MapEnvironment bare;
  DosFiles unmapped(Host("bbs/node1"), bare);
  current = unmapped.CurrentDirectory();
  EXPECT_EQ(current.drive, 3);
  EXPECT_EQ(unmapped.Resolve("C:\\" + UpperCase(current.path)), Host("bbs/node1"));
  EXPECT_EQ(current.path.find('/'), std::string::npos);

  DosFiles gone(Host("bbs/missing"), env_);
  EXPECT_EQ(gone.CurrentDirectory().error, kDosPathNotFound);
  EXPECT_EQ(gone.CurrentDirectory().drive, 3);
}

TEST_F(DosFilesTest, FindsAlongPathAndStopsAtAnEmptyEntry) {
  dir_.Write("other/ONLY.DAT", "");
  const std::string a = Host("bbs/DOORS");
  const std::string b = Host("other");
  const struct {
    const char* file;
    std::string path;
    FindResult result;
  } cases[] = {
      {"DOOR.SYS", "", {"", 0}},  // the current directory comes first
      {"ONLY.DAT", a + ":" + b, {b, 0}},
      {"only.dat", a + ":" + UpperCase(b) + "/", {UpperCase(b) + "/", 0}},
      {"ONLY.DAT", a + "::" + b, {"", 258}},
      {"ONLY.DAT", ":" + b, {"", 258}},
      {"ONLY.DAT", a, {"", 258}},
      {"MAKEWILD.DAT", "C:\\WC", {"C:\\WC", 0}},
      {"MAKEWILD.DAT", "C:\\WC\\", {"C:\\WC\\", 0}},
      {"MAKEWILD.DAT", "C:\\NOPE:c:/wc:" + a, {"c:/wc", 0}},
      {"MAKEWILD.DAT", "\\WC", {"\\WC", 0}},
      {"", b, {"", 258}},
  };
  for (const auto& c : cases) {
    env_.Set("PATH", c.path);
    const FindResult found = files_.FindAlongPath(c.file);
    EXPECT_EQ(found.directory, c.result.directory) << c.file << " in " << c.path;
    EXPECT_EQ(found.error, c.result.error) << c.file << " in " << c.path;
  }
  env_.Unset("PATH");
  EXPECT_EQ(files_.FindAlongPath("ONLY.DAT").error, 258);
}

TEST_F(DosFilesTest, HandlesReadAndWriteBlocks) {
  OpenResult opened = files_.OpenHandle(kCreateFile, "C:\\DOORS\\BLOCK.DAT", kReadWrite);
  ASSERT_EQ(opened.error, 0);
  EXPECT_GT(opened.handle, 0);
  EXPECT_EQ(files_.BlockWrite(opened.handle, 0, std::string_view("0123456789")).count, 10u);
  EXPECT_EQ(files_.CloseHandle(opened.handle), 0);
  EXPECT_EQ(files_.CloseHandle(opened.handle), kDosInvalidHandle);

  // A shorter write in place leaves the rest of the file as it was.
  opened = files_.OpenHandle(kOpenForUpdate, "c:\\doors\\block.dat", kReadWrite);
  ASSERT_EQ(opened.error, 0);
  EXPECT_EQ(files_.BlockWrite(opened.handle, 3, std::string_view("ab")).error, 0);
  char buffer[16] = {};
  TransferResult read = files_.BlockRead(opened.handle, 0, std::span<char>(buffer, 4));
  EXPECT_EQ(std::string(buffer, read.count), "5678");  // offset 0: from where it stands
  read = files_.BlockRead(opened.handle, 1, buffer);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(buffer, read.count), "12ab56789");  // stops at the end
  EXPECT_EQ(files_.CloseHandle(opened.handle), 0);
  EXPECT_EQ(dir_.Read("bbs/DOORS/BLOCK.DAT"), "012ab56789");

  const struct {
    int mode;
    const char* name;
    int access;
    int error;
  } failures[] = {
      {4, "C:\\DOORS\\BLOCK.DAT", 0, kDosInvalidFunction},
      {0, "C:\\DOORS\\BLOCK.DAT", 3, kDosInvalidAccess},
      {0, "C:\\DOORS\\NONE.DAT", 0, kDosFileNotFound},
      {0, "C:\\NODIR\\NONE.DAT", 0, kDosPathNotFound},
      {1, "C:\\NODIR\\NONE.DAT", 2, kDosPathNotFound},
      {0, "C:\\DOORS", 0, kDosAccessDenied},
  };
  for (const auto& f : failures) {
    opened = files_.OpenHandle(f.mode, f.name, f.access);
    EXPECT_EQ(opened.error, f.error) << f.name;
    EXPECT_EQ(opened.handle, 0) << f.name;
  }
  EXPECT_EQ(files_.BlockRead(99, 0, buffer).error, kDosInvalidHandle);
  EXPECT_EQ(files_.BlockWrite(99, 0, std::string_view("x")).error, kDosInvalidHandle);
}

TEST_F(DosFilesTest, ReadsWholeFilesWithinALimitAndInBlocks) {
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\WELCOME.TXT").bytes, "hello");
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\WELCOME.TXT", 3).bytes, "hel");
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\NONE.TXT").error, kDosFileNotFound);
  EXPECT_EQ(files_.ReadFile("C:\\TEXT").error, kDosAccessDenied);

  dir_.Write("bbs/LIST.TXT", "abcdefghij");
  std::vector<std::string> blocks;
  auto collect = [&](std::string_view block) {
    blocks.emplace_back(block);
    return true;
  };
  EXPECT_EQ(files_.ForEachBlock("C:\\LIST.TXT", collect, 4), 0);
  EXPECT_EQ(blocks, (std::vector<std::string>{"abcd", "efgh", "ij"}));
  blocks.clear();
  EXPECT_EQ(files_.ForEachBlock(
                "C:\\LIST.TXT",
                [&](std::string_view block) {
                  blocks.emplace_back(block);
                  return false;
                },
                4),
            0);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(files_.ForEachBlock("C:\\NONE.TXT", collect), kDosFileNotFound);
}

TEST_F(DosFilesTest, AppendedEntriesOfSeveralWritersNeverInterleave) {
  constexpr int kWriters = 4;
  constexpr int kEntries = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string entry = std::string(2000, static_cast<char>('a' + w)) + "\r\n";
      int failures = 0;
      for (int i = 0; i < kEntries; ++i)
        failures += files_.AppendEntry("MERIDANE.LOG", entry, false) != 0;
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = dir_.Read("bbs/node1/MERIDANE.LOG");
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kWriters * kEntries * 2002));
  for (std::size_t at = 0; at < log.size(); at += 2002) {
    ASSERT_EQ(log.find_first_not_of(log[at], at), at + 2000) << "entry at " << at;
  }
}

TEST_F(DosFilesTest, AnEntryAfterATornOneStartsOnALineOfItsOwn) {
  const struct {
    const char* was;
    const char* now;
  } cases[] = {
      {"", "new\r\n"},
      {"whole\r\n", "whole\r\nnew\r\n"},
      {"cut before the card", "cut before the card\r\nnew\r\n"},
      {"cut at\r", "cut at\r\r\nnew\r\n"},
      {"x", "x\r\nnew\r\n"},
  };
  for (const auto& c : cases) {
    dir_.Write("bbs/node1/MERIDANE.LOG", c.was);
    EXPECT_EQ(files_.AppendEntry("MERIDANE.LOG", "new\r\n", false), 0);
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LOG"), c.now) << c.was;
  }
  // Opening only (an empty entry) creates the file and adds nothing.
  EXPECT_EQ(files_.AppendEntry("NEW.LOG", "", false), 0);
  EXPECT_TRUE(dir_.Exists("bbs/node1/NEW.LOG"));
  EXPECT_EQ(files_.AppendEntry("MERIDANE.LOG", "", false), 0);
  EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LOG"), "x\r\nnew\r\n");
  EXPECT_EQ(files_.AppendEntry("C:\\NODIR\\X.LOG", "", false), kDosPathNotFound);
}

TEST_F(DosFilesTest, HiddenFilesOfADeadReplacementGoAndALiveOnesStay) {
  const std::string live = ".MERIDANE.LST." + std::to_string(::getpid()) + ".7";
  dir_.Write("bbs/node1/MERIDANE.LST", "list\r\n");
  dir_.Write("bbs/node1/.MERIDANE.LST.999999999.12", "half");
  dir_.Write("bbs/node1/" + live, "busy");
  dir_.Write("bbs/node1/.MERIDANE.LST.bak", "not ours");
  dir_.Write("bbs/node1/.REQUEST.DAT.999999999.3", "4111111111111111,0796,25.00\r\n");
  EXPECT_EQ(files_.RemoveLeftReplacements("meridane.lst"), 1);
  EXPECT_FALSE(dir_.Exists("bbs/node1/.MERIDANE.LST.999999999.12"));
  EXPECT_TRUE(dir_.Exists("bbs/node1/" + live));
  EXPECT_TRUE(dir_.Exists("bbs/node1/.MERIDANE.LST.bak"));
  EXPECT_TRUE(dir_.Exists("bbs/node1/.REQUEST.DAT.999999999.3"));
  // The request's, though the request itself has gone.
  EXPECT_EQ(files_.RemoveLeftReplacements("REQUEST.DAT"), 1);
  EXPECT_FALSE(dir_.Exists("bbs/node1/.REQUEST.DAT.999999999.3"));
}

TEST_F(DosFilesTest, AppendAndReplaceCreateCardFilesForTheOwnerOnly) {
  const mode_t saved = ::umask(022);
  struct RestoreUmask {
    mode_t mask;
    ~RestoreUmask() { ::umask(mask); }
  } restore{saved};
  EXPECT_EQ(files_.AppendEntry("MERIDANE.RPT", "one\r\n", true), 0);
  EXPECT_EQ(files_.AppendEntry("meridane.rpt", "two\r\n", true), 0);
  EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.RPT"), "one\r\ntwo\r\n");
  EXPECT_EQ(ModeOf(Host("bbs/node1/MERIDANE.RPT")), 0600u);
  EXPECT_EQ(files_.AppendEntry("PLAIN.LOG", "x", false), 0);
  EXPECT_EQ(ModeOf(Host("bbs/node1/PLAIN.LOG")), 0644u);
  EXPECT_EQ(files_.AppendEntry("C:\\NODIR\\X.LOG", "x", false), kDosPathNotFound);

  EXPECT_EQ(files_.ReplaceFile("REQUEST.TXT", "card\r\n", true), 0);
  EXPECT_EQ(ModeOf(Host("bbs/node1/REQUEST.TXT")), 0600u);
  EXPECT_EQ(files_.ReplaceFile("NEW.LST", "list\r\n"), 0);
  EXPECT_EQ(ModeOf(Host("bbs/node1/NEW.LST")), 0644u);
}

TEST_F(DosFilesTest, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
  const fs::path list = dir_.Write("bbs/node1/MERIDANE.LST", "old contents\r\n");
  ::chmod(list.c_str(), 0640);
  EXPECT_EQ(files_.ReplaceFile("meridane.lst", "new\r\n", true), 0);
  EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LST"), "new\r\n");
  EXPECT_EQ(ModeOf(list), 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path() / "bbs/node1"))
    ++entries;
  EXPECT_EQ(entries, 2);  // DOOR.SYS and the list

  EXPECT_EQ(files_.ReplaceFile("C:\\NODIR\\X.LST", "x"), kDosPathNotFound);
  EXPECT_EQ(files_.ReplaceFile("C:\\DOORS", "x"), kDosAccessDenied);
}

// A write that fails half-way (here: beyond the file-size limit) leaves the
// old file whole and removes the new one.
TEST_F(DosFilesTest, AnOwnerOnlyFileReplacesALinkPlantedAtItsName) {
  // Another user's link at the request's name, pointing at a readable file.
  const fs::path elsewhere = dir_.Write("elsewhere/target", "untouched");
  ::chmod(elsewhere.c_str(), 0644);
  fs::create_symlink(elsewhere, dir_.path() / "bbs/node1/REQUEST.DAT");
  EXPECT_EQ(files_.CreateOwnerOnlyFile("request.dat", "card\r\n"), 0);
  EXPECT_FALSE(fs::is_symlink(dir_.path() / "bbs/node1/REQUEST.DAT"));
  EXPECT_EQ(dir_.Read("bbs/node1/REQUEST.DAT"), "card\r\n");
  EXPECT_EQ(ModeOf(Host("bbs/node1/REQUEST.DAT")), 0600u);
  EXPECT_EQ(dir_.Read("elsewhere/target"), "untouched");

  // An old file's looser bits are not taken over.
  const fs::path old = dir_.Write("bbs/node1/OLD.DAT", "old");
  ::chmod(old.c_str(), 0666);
  EXPECT_EQ(files_.CreateOwnerOnlyFile("OLD.DAT", "new"), 0);
  EXPECT_EQ(ModeOf(old), 0600u);
  EXPECT_EQ(files_.CreateOwnerOnlyFile("C:\\DOORS", "x"), kDosAccessDenied);
  EXPECT_EQ(files_.CreateOwnerOnlyFile("C:\\NODIR\\X.DAT", "x"), kDosPathNotFound);
}

TEST_F(DosFilesTest, AFailedReplaceLeavesTheOldFile) {
  dir_.Write("bbs/node1/MERIDANE.LST", "old contents\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int error = files_.ReplaceFile("MERIDANE.LST", std::string(5000, 'x'));
    ::_exit(error == kDosGeneralFailure ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LST"), "old contents\r\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path() / "bbs/node1"))
    ++entries;
  EXPECT_EQ(entries, 2);
}

TEST_F(DosFilesTest, WritesInPlaceAndRemoves) {
  dir_.Write("bbs/node1/USERREC.BIN", "0123456789");
  EXPECT_EQ(files_.WriteInPlace("USERREC.BIN", 2, "ab"), 0);
  EXPECT_EQ(dir_.Read("bbs/node1/USERREC.BIN"), "01ab456789");
  EXPECT_EQ(files_.WriteInPlace("NONE.BIN", 0, "ab"), kDosFileNotFound);
  EXPECT_FALSE(dir_.Exists("bbs/node1/NONE.BIN"));

  EXPECT_EQ(files_.RemoveFile("userrec.bin"), 0);
  EXPECT_FALSE(dir_.Exists("bbs/node1/USERREC.BIN"));
  EXPECT_EQ(files_.RemoveFile("USERREC.BIN"), kDosFileNotFound);
  EXPECT_EQ(files_.RemoveFile("C:\\NODIR\\X"), kDosPathNotFound);
}

TEST_F(DosFilesTest, ALockIsExclusiveAndOutlivesTheFileItGuards) {
  dir_.Write("bbs/node1/MERIDANE.LST", "x");
  {
    FileLock first(files_, "MERIDANE.LST");
    ASSERT_TRUE(first.held());
    // Replacing the guarded file does not touch the lock.
    EXPECT_EQ(files_.ReplaceFile("MERIDANE.LST", "y"), 0);
    FileLock second(files_, "meridane.lst", FileLock::Wait::Try);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), kDosAccessDenied);
  }
  FileLock again(files_, "MERIDANE.LST", FileLock::Wait::Try);
  EXPECT_TRUE(again.held());
  EXPECT_TRUE(dir_.Exists("bbs/node1/MERIDANE.LST.LCK"));
  FileLock nowhere(files_, "C:\\NODIR\\X.LST", FileLock::Wait::Try);
  EXPECT_EQ(nowhere.error(), kDosPathNotFound);
}

TEST_F(DosFilesTest, DescriptorsAreCloseOnExec) {
  const OpenResult opened = files_.OpenHandle(kOpenExisting, "DOOR.SYS", kReadOnly);
  ASSERT_EQ(opened.error, 0);
  FileLock lock(files_, "DOOR.SYS");
  // Every descriptor above the standard three that this process holds now
  // must be close-on-exec.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    if (fd > 2 && flags >= 0) {
      const std::string target = fs::read_symlink(entry.path()).string();
      if (target.starts_with(dir_.str())) {
        EXPECT_TRUE(flags & FD_CLOEXEC) << target;
      }
    }
  }
  files_.CloseHandle(opened.handle);
}

}  // namespace
}  // namespace meridane
