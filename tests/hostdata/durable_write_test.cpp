// The durable writes through the file services: appends of several nodes,
// torn entries, atomic replacements and what they leave behind, card files
// for the owner only, writes in place.
#include "hostdata/durable_write.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bbs_tree.h"
#include "hostdata/dos_error.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;

class DurableWriteTest : public testing::BbsTree {
 protected:
  DosFiles files_{Host("bbs/node1"), env_};
};

TEST_F(DurableWriteTest, AppendedEntriesOfSeveralWritersNeverInterleave) {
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

TEST_F(DurableWriteTest, AnEntryAfterATornOneStartsOnALineOfItsOwn) {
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

// An entry file opened before a change takes the entry after it: into the
// file that stands at the name by then, whatever happened to it meanwhile.
TEST_F(DurableWriteTest, AHeldEntryFileTakesItsEntryIntoTheFileAtItsNameByThen) {
  const fs::path log = Host("bbs/node1/MERIDANE.LOG");
  const fs::path aside = Host("bbs/node1/MERIDANE.OLD");
  const struct {
    const char* what;
    const char* was;
    std::function<void()> meanwhile;
    const char* now;
    const char* asideNow;  // nullptr: nothing was moved aside
  } cases[] = {
      {"left alone", "one\r\n", [] {}, "one\r\nnew\r\n", nullptr},
      {"torn at its end meanwhile", "one\r\n",
       [&] { dir_.Write("bbs/node1/MERIDANE.LOG", "one\r\ntw"); }, "one\r\ntw\r\nnew\r\n", nullptr},
      {"rewritten and renamed over it", "one\r\n",
       [&] { ASSERT_EQ(files_.ReplaceFile("MERIDANE.LOG", "one, charged\r\n"), 0); },
       "one, charged\r\nnew\r\n", nullptr},
      {"moved aside by hand", "one\r\n", [&] { fs::rename(log, aside); }, "new\r\n", "one\r\n"},
      {"removed", "one\r\n", [&] { fs::remove(log); }, "new\r\n", nullptr},
      {"missing when held", nullptr, [] {}, "new\r\n", nullptr},
  };
  for (const auto& c : cases) {
    fs::remove(log);
    fs::remove(aside);
    if (c.was != nullptr) dir_.Write("bbs/node1/MERIDANE.LOG", c.was);
    const std::unique_ptr<HeldEntryFile> held = files_.HoldEntryFile("MERIDANE.LOG", false);
    ASSERT_EQ(held->error(), 0) << c.what;
    EXPECT_TRUE(fs::exists(log)) << c.what << ": created when missing";
    c.meanwhile();
    EXPECT_EQ(held->Append("new\r\n"), 0) << c.what;
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LOG"), c.now) << c.what;
    if (c.asideNow != nullptr) {
      EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.OLD"), c.asideNow) << c.what;
    }
    // One append only: a second would be an entry written twice.
    EXPECT_EQ(held->Append("again\r\n"), kDosInvalidHandle) << c.what;
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LOG"), c.now) << c.what;
  }
  // A file that cannot be opened is known before the change, not after.
  EXPECT_EQ(files_.HoldEntryFile("C:\\NODIR\\X.LOG", false)->error(), kDosPathNotFound);
  // A card file held is its owner's alone, as an appended one is.
  ASSERT_EQ(files_.HoldEntryFile("NEW.RPT", true)->error(), 0);
  EXPECT_EQ(ModeOf(Host("bbs/node1/NEW.RPT")), 0600u);
}

// A power loss in the middle of an entry's append leaves its first part at
// the end; the entry appended again on recovery replaces that part, and
// nothing else: another writer's entry, whole or torn, and a part something
// was appended after, stay.
TEST_F(DurableWriteTest, AnEntryAppendedAgainCutsOffOnlyItsOwnTornPart) {
  const std::string entry = "12-25-2026 at 21:30:49\r\n   Upgrade\r\n====\r\n";
  const std::string recovered = "12-25-2026 at 21:30:49\r\n   Upgrade\r\n   Recovered\r\n====\r\n";
  const std::string old = "old\r\n";  // the file when the entry was due
  const struct {
    std::string was;
    std::string now;
  } cases[] = {
      {old, old + recovered},
      {old + entry.substr(0, 30), old + recovered},
      {old + entry.substr(0, 24), old + recovered},
      {old + recovered.substr(0, 40), old + recovered},
      {old + "other\r\n" + entry.substr(0, 5), old + "other\r\n" + recovered},
      // Not this entry's own: kept, and the entry starts on a line of its own.
      {old + "other\r\n", old + "other\r\n" + recovered},
      {old + "other, torn", old + "other, torn\r\n" + recovered},
      {old + entry.substr(0, 30) + "\r\nother\r\n",
       old + entry.substr(0, 30) + "\r\nother\r\n" + recovered},
      {"ol" + entry.substr(0, 5), "ol" + entry.substr(0, 5) + "\r\n" + recovered},
      {"", recovered},
  };
  for (const auto& c : cases) {
    dir_.Write("bbs/node1/MERIDANE.LOG", c.was);
    const TornAppend torn{c.was.empty() ? 0 : static_cast<std::int64_t>(old.size()),
                          {entry, recovered}};
    EXPECT_EQ(files_.AppendEntry("MERIDANE.LOG", recovered, false, torn), 0);
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.LOG"), c.now) << c.was;
  }
}

TEST_F(DurableWriteTest, HiddenFilesOfADeadReplacementGoAndALiveOnesStay) {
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

TEST_F(DurableWriteTest, SeveralNamesAreClearedInOneCallInEachOfTheirDirectories) {
  const std::string live = ".MERIDANE.LST." + std::to_string(::getpid()) + ".7";
  dir_.Write("bbs/node1/MERIDANE.LST", "list\r\n");
  dir_.Write("bbs/node1/.MERIDANE.LST.999999999.12", "half");
  dir_.Write("bbs/node1/" + live, "busy");
  dir_.Write("bbs/node1/.REQUEST.DAT.999999999.3", "4111111111111111,0796,25.00\r\n");
  dir_.Write("bbs/node1/.REQUEST.DAT.999999999", "not ours");
  dir_.Write("bbs/node1/.MERIDANE.LOG.999999999.1", "not asked for");
  dir_.Write("bbs/USERREC.BIN", "users");
  dir_.Write("bbs/.USERREC.BIN.999999999.4", "half");
  dir_.Write("bbs/node1/.USERREC.BIN.999999999.5", "another directory's name");
  EXPECT_EQ(files_.RemoveLeftReplacements(
                std::vector<std::string>{"meridane.lst", "REQUEST.DAT", "..\\userrec.bin"}),
            3);
  EXPECT_FALSE(dir_.Exists("bbs/node1/.MERIDANE.LST.999999999.12"));
  EXPECT_FALSE(dir_.Exists("bbs/node1/.REQUEST.DAT.999999999.3"));
  EXPECT_FALSE(dir_.Exists("bbs/.USERREC.BIN.999999999.4"));
  EXPECT_TRUE(dir_.Exists("bbs/node1/" + live));
  EXPECT_TRUE(dir_.Exists("bbs/node1/.REQUEST.DAT.999999999"));
  EXPECT_TRUE(dir_.Exists("bbs/node1/.MERIDANE.LOG.999999999.1"));
  EXPECT_TRUE(dir_.Exists("bbs/node1/.USERREC.BIN.999999999.5"));
}

TEST_F(DurableWriteTest, AppendAndReplaceCreateCardFilesForTheOwnerOnly) {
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

// A report others could read (0644 from an earlier release, say) is closed
// to them before the next entry, full card number and all, goes in; on a
// board whose nodes share a group the setting names, only to others.
TEST_F(DurableWriteTest, AnOwnerOnlyFileOthersCouldReadIsClosedToThemBeforeItGrows) {
  const group* own = ::getgrgid(::getegid());
  ASSERT_NE(own, nullptr);
  const struct {
    mode_t before;
    bool sharedGroup;
    mode_t after;
  } cases[] = {{0644, false, 0600}, {0604, false, 0600}, {0640, false, 0600},
               {0600, false, 0600}, {0640, true, 0640},  {0644, true, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + (c.sharedGroup ? " shared" : ""));
    const fs::path report = dir_.Write("bbs/node1/MERIDANE.RPT", "old\r\n");
    ::chmod(report.c_str(), c.before);
    MapEnvironment env;
    if (c.sharedGroup) env.Set("MERIDANE_TRUST_GROUP", own->gr_name);
    const DosFiles files(Host("bbs/node1"), env);
    ASSERT_EQ(files.AppendEntry("MERIDANE.RPT", "new\r\n", true), 0);
    EXPECT_EQ(ModeOf(report), c.after);
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.RPT"), "old\r\nnew\r\n");
  }
  // Entries for anyone's eyes keep their mode.
  const fs::path log = dir_.Write("bbs/node1/MERIDANE.LOG", "");
  ::chmod(log.c_str(), 0644);
  ASSERT_EQ(files_.AppendEntry("MERIDANE.LOG", "x\r\n", false), 0);
  EXPECT_EQ(ModeOf(log), 0644u);
}

TEST_F(DurableWriteTest, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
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

TEST_F(DurableWriteTest, AnOwnerOnlyFileReplacesALinkPlantedAtItsName) {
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

// A write that fails half-way (here: beyond the file-size limit) leaves the
// old file whole and removes the new one.
TEST_F(DurableWriteTest, AFailedReplaceLeavesTheOldFile) {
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

TEST_F(DurableWriteTest, WritesInPlaceAndRemoves) {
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

// Root's new files in another account's directory (the sysop running the
// tools as root on the door's node) are that account's; a replaced file
// keeps the owner and group of the file it replaces. (Root there acts for
// the node's account: a file of a third account would be refused.)
TEST_F(DurableWriteTest, RootsNewFilesGoToTheDirectorysOwnerAndReplacementsKeepTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other accounts needs root";
  ASSERT_EQ(::chown(Host("bbs/node1").c_str(), 4242, 4243), 0);
  dir_.Write("bbs/node1/MERIDANE.RPT", "old\r\n");
  ASSERT_EQ(::chown(Host("bbs/node1/MERIDANE.RPT").c_str(), 4242, 4245), 0);
  const DosFiles files(Host("bbs/node1"), env_);
  EXPECT_EQ(files.ReplaceFile("MERIDANE.RPT", "new\r\n"), 0);
  EXPECT_EQ(files.ReplaceFile("MERIDANE.LST", "JOHN SMITH CODE1\r\n"), 0);
  EXPECT_EQ(files.AppendEntry("MERIDANE.LOG", "entry\r\n", false), 0);
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.RPT")),
            (std::pair<uid_t, gid_t>{4242, 4245}));
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.LST")),
            (std::pair<uid_t, gid_t>{4242, 4243}));
  EXPECT_EQ(testing::OwnerOf(Host("bbs/node1/MERIDANE.LOG")),
            (std::pair<uid_t, gid_t>{4242, 4243}));
}

// A rewrite made while others append: the new file is the old one's first
// part rewritten and then whatever was appended before its end, with the old
// file's mode; a file replaced or cut meanwhile is left as it stands, and no
// hidden file is left of a rewrite either way.
TEST_F(DurableWriteTest, ARewriteKeepsWhatWasAppendedAndLeavesAFileChangedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> meanwhile;
    bool changed;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"nothing appended", [](const fs::path&) {}, false, "ONE\r\nTWO\r\n"},
      {"appended meanwhile",
       [this](const fs::path&) {
         ASSERT_EQ(files_.AppendEntry("MERIDANE.RPT", "three\r\n", true), 0);
       },
       false, "ONE\r\nTWO\r\nthree\r\n"},
      {"replaced meanwhile",
       [this](const fs::path&) { ASSERT_EQ(files_.ReplaceFile("MERIDANE.RPT", "other\r\n"), 0); },
       true, "other\r\n"},
      {"cut meanwhile", [](const fs::path& path) { fs::resize_file(path, 3); }, true, "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path report = dir_.Write("bbs/node1/MERIDANE.RPT", "one\r\ntwo\r\n");
    ::chmod(report.c_str(), 0640);
    const std::unique_ptr<FileRewrite> rewrite = files_.Rewrite("MERIDANE.RPT");
    ASSERT_EQ(rewrite->error(), 0);
    EXPECT_EQ(rewrite->size(), 10);
    std::string old;
    EXPECT_EQ(rewrite->ForEachOldBlock(
                  [&](std::string_view block) {
                    old += block;
                    return true;
                  },
                  0, rewrite->size()),
              0);
    EXPECT_EQ(old, "one\r\ntwo\r\n");
    EXPECT_EQ(rewrite->Write("ONE\r\nTWO\r\n"), 0);
    EXPECT_EQ(rewrite->Flush(), 0);
    c.meanwhile(report);
    EXPECT_EQ(rewrite->Finish() != 0, c.changed);
    EXPECT_EQ(rewrite->changedMeanwhile(), c.changed);
    EXPECT_EQ(dir_.Read("bbs/node1/MERIDANE.RPT"), c.after);
    if (!c.changed) {
      EXPECT_EQ(ModeOf(report), 0640u);
    }
    for (const auto& entry : fs::directory_iterator(dir_.path() / "bbs/node1")) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".MERIDANE.RPT.")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace meridane
