/*
 * Runs GrantUpgrade on real files in a temporary directory and then reads the list and the user
 * file back from disk. A grant has two effects, the caller's line leaves the list and the user
 * file gets the new profile and days, and the tests check both, or that neither happened. The
 * fixture's helper loads the user record before it grants, so a test must write the user file
 * first. The later tests fork, either to make a write fail in a child or to let several grants
 * compete for one list.
 */
#include "upgrade/upgrade_grant.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostdata/environment.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

// A version 3 user file of twelve text lines. The eighth, 0, is the one a grant turns into 30. The
// filler lines carry their own numbers, so a value written one line off shows up.
constexpr std::string_view kUserText =
    "JOHN SMITH\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n0\r\n"
    "line 9\r\nline 10\r\nline 11\r\nNEWUSER\r\n";

class UpgradeGrantTest : public ::testing::Test {
 protected:
  // Reads the record from disk and passes it on, as the grant works from a record already loaded.
  // GOLD and 30 are fixed here, which is why the tests look for these two values in the user file.
  UpgradeGrant Grant(std::string_view name, std::string_view code, int version,
                     std::string_view userFile) {
    UserRecordRead read = ReadUserRecord(files_, userFile, version);
    EXPECT_EQ(read.error, 0);
    record_ = read.record;
    return GrantUpgrade(files_, "MERIDANE.LST", name, code, record_, userFile, version, "GOLD", 30);
  }

  ScopedTempDir dir_;
  MapEnvironment environment_;
  // Built from dir_ and environment_, so it must stay declared after them: members are initialized
  // in the order of their declaration.
  DosFiles files_{dir_.str(), environment_};
  UserRecord record_;
};

TEST_F(UpgradeGrantTest, GrantStrikesTheLineAndUpgradesBothHostForms) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // The list mixes lower case, an empty line, outer blanks and a bare line feed, under a
    // lower-case file name, though the grant asks for MERIDANE.LST. Afterwards the kept lines are
    // upper-cased and end in CR LF, while the two blanks inside Mary's line stay.
    dir_.Write("meridane.lst", "Mary Jones  QQQQ1\r\n\r\n john smith abcd1234 \r\nlast one ZZZZ\n");
    ::chmod((dir_.path() / "meridane.lst").c_str(), 0640);
    const std::string userFile = version == 4 ? "USERREC.BIN" : "USERINFO.DAT";
    dir_.Write(userFile, version == 4 ? testing::UserRecordImage({}) : std::string(kUserText));

    const UpgradeGrant grant = Grant("JOHN SMITH", "ABCD1234", version, userFile);
    EXPECT_EQ(grant.outcome, ListOutcome::Granted);
    EXPECT_EQ(grant.error, 0);
    // The list keeps its name as found on disk and its permissions.
    EXPECT_EQ(dir_.Read("meridane.lst"), "MARY JONES  QQQQ1\r\nLAST ONE ZZZZ\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir_.path() / "meridane.lst").c_str(), &st), 0);
    // The mask drops the file type that st_mode also holds: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const UserRecord after = ParseUserRecord(dir_.Read(userFile), version);
    EXPECT_EQ(after.Line(kProfileEntry), "GOLD");
    if (version == 3) {
      EXPECT_EQ(after.Line(8), "30");
      EXPECT_EQ(after.Line(7), "line 7");
    } else {
      // The version 4 record is binary, so the days are looked up by offset. 30 fits in one byte,
      // and the byte after it is not checked.
      EXPECT_EQ(after.raw[kUpgradeWordOffset], 30);
    }
  }
}

TEST_F(UpgradeGrantTest, RefusalsChangeNothing) {
  // Lower case, a trailing blank and an empty line would not survive a rewrite, so comparing the
  // bytes also catches a list that was written back with the same entries.
  const std::string list = "john smith abcd1234 \r\n\r\nMary Jones  QQQQ1\r\n";
  // In turn: the beginning of the right code, a code from another caller's line, and a name that
  // merely begins with the name in the list.
  const struct {
    const char* name;
    const char* code;
    ListOutcome outcome;
  } cases[] = {
      {"JOHN SMITH", "ABCD", ListOutcome::CodeIncorrect},
      {"JOHN SMITH", "QQQQ1", ListOutcome::CodeIncorrect},
      {"JOHN SMITHSON", "ABCD1234", ListOutcome::NameNotFound},
  };
  for (const auto& c : cases) {
    dir_.Write("MERIDANE.LST", list);
    dir_.Write("USERINFO.DAT", kUserText);
    const UpgradeGrant grant = Grant(c.name, c.code, 3, "USERINFO.DAT");
    EXPECT_EQ(grant.outcome, c.outcome) << c.name << " " << c.code;
    // A refusal is an outcome and not an error, so error stays 0.
    EXPECT_EQ(grant.error, 0);
    EXPECT_EQ(dir_.Read("MERIDANE.LST"), list);
    EXPECT_EQ(dir_.Read("USERINFO.DAT"), kUserText);
  }
}

TEST_F(UpgradeGrantTest, MissingListIsNotFoundAndLeavesNoLockFile) {
  dir_.Write("USERINFO.DAT", kUserText);
  const UpgradeGrant grant = Grant("JOHN SMITH", "ABCD1234", 3, "USERINFO.DAT");
  EXPECT_EQ(grant.outcome, ListOutcome::NameNotFound);
  EXPECT_EQ(grant.error, 0);
  // The user file is the one entry expected. A lock file, a temporary file or a newly created list
  // would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
  EXPECT_EQ(dir_.Read("USERINFO.DAT"), kUserText);
}

TEST_F(UpgradeGrantTest, UnreadableListIsAnErrorAndGrantsNothing) {
  // A directory under the list's name exists but cannot be read as a file, even by root, whom
  // permission bits would not stop. Unlike a missing list, this must give an error.
  std::filesystem::create_directory(dir_.path() / "MERIDANE.LST");
  dir_.Write("USERINFO.DAT", kUserText);
  const UpgradeGrant grant = Grant("JOHN SMITH", "ABCD1234", 3, "USERINFO.DAT");
  EXPECT_NE(grant.error, 0);
  EXPECT_EQ(dir_.Read("USERINFO.DAT"), kUserText);
}

// A write that runs past the file-size limit fails (even for root), which
// makes one of the two files fail to be written. The user file changes only
// once the list is written; a list written before a failing user file keeps
// its strike (the code is spent, the error is the sysop's to see).
TEST_F(UpgradeGrantTest, TheListIsWrittenBeforeTheUserFile) {
  const std::string longLines(300, 'X');
  // Both cases are measured against the limit of 200 bytes. In the first, the list left after the
  // strike is 302 bytes and fails, while the user file of 98 bytes would have fitted. In the
  // second, the list left is 11 bytes and is written, and the user file with 300 more characters
  // fails.
  const struct {
    std::string list;
    std::string user;
    bool listWritten;
  } cases[] = {
      {"JOHN SMITH ABCD1234\r\n" + longLines + "\r\n", std::string(kUserText), false},
      {"JOHN SMITH ABCD1234\r\nMARY QQQQ\r\n", std::string(kUserText) + longLines, true},
  };
  for (const auto& c : cases) {
    dir_.Write("MERIDANE.LST", c.list);
    dir_.Write("USERINFO.DAT", c.user);
    // The size limit holds for a whole process, so it is set in a child and the test program keeps
    // its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{200, 200};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // The outcome stays Granted although a file failed, so success here means Granted together
      // with an error. The child leaves by _exit, so it runs no destructors of the fixture and no
      // further tests.
      const UpgradeGrant grant = Grant("JOHN SMITH", "ABCD1234", 3, "USERINFO.DAT");
      ::_exit(grant.outcome == ListOutcome::Granted && grant.error != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the grant did not fail";
    EXPECT_EQ(dir_.Read("USERINFO.DAT"), c.user);
    EXPECT_EQ(dir_.Read("MERIDANE.LST"), c.listWritten ? "MARY QQQQ\r\n" : c.list);
  }
}

// Several doors granting from one list at the same moment, as separate
// processes released together.
class ConcurrentGrantTest : public UpgradeGrantTest {
 protected:
  // Runs one process per caller name, each granting `code` (or its own code
  // when empty) with its own user file; returns how many were granted.
  int RunTogether(const std::vector<std::string>& names, const std::string& code) {
    // The pipe is a starting gate. Nothing is written to it: read blocks until the last write end
    // is closed and then returns 0. Each child closes its inherited write end first, or it would
    // wait for itself.
    int gate[2];
    EXPECT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string userFile = "USER" + std::to_string(i) + ".DAT";
      dir_.Write(userFile, names[i] + "\r\n");
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) > 0) {
        }
        const std::string myCode = code.empty() ? "CODE" + std::to_string(i) : code;
        // The exit status carries the result to the parent: 0 for granted, 1 for refused, 2 for an
        // error. A refusal is a normal result of the race, and an error fails the test.
        const UpgradeGrant grant = Grant(names[i], myCode, 3, userFile);
        ::_exit(grant.error != 0 ? 2 : grant.outcome == ListOutcome::Granted ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // lets them all go
    int granted = 0;
    for (pid_t child : children) {
      int status = 0;
      EXPECT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "a grant failed";
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++granted;
    }
    return granted;
  }
};

TEST_F(ConcurrentGrantTest, DifferentCallersAreAllGrantedAndEveryOtherLineIsKept) {
  constexpr int kCallers = 12;
  constexpr int kOthers = 3000;
  std::string list;
  std::vector<std::string> names;
  for (int i = 0; i < kOthers; ++i) {
    list += "OTHER CALLER " + std::to_string(i) + " KEEP" + std::to_string(i) + "\r\n";
    // 3000 / 12 is 250, so a caller's line follows the others numbered 0, 250 and so on up to
    // 2750, twelve in all. CALLER n gets CODEn, the code RunTogether builds from the same index.
    if (i % (kOthers / kCallers) == 0 && names.size() < kCallers) {
      names.push_back("CALLER " + std::to_string(names.size()));
      list += names.back() + " CODE" + std::to_string(names.size() - 1) + "\r\n";
    }
  }
  dir_.Write("MERIDANE.LST", list);

  EXPECT_EQ(RunTogether(names, ""), kCallers);

  std::string expected;
  for (int i = 0; i < kOthers; ++i) {
    expected += "OTHER CALLER " + std::to_string(i) + " KEEP" + std::to_string(i) + "\r\n";
  }
  // If two grants read the same list and both wrote it, the later write would bring back the line
  // the earlier one struck, and the list would differ from this.
  EXPECT_EQ(dir_.Read("MERIDANE.LST"), expected);
  for (int i = 0; i < kCallers; ++i) {
    const std::string userFile = "USER" + std::to_string(i) + ".DAT";
    EXPECT_EQ(ParseUserRecord(dir_.Read(userFile), 3).Line(kProfileEntry), "GOLD") << userFile;
  }
}

TEST_F(ConcurrentGrantTest, OneCodeOnSeveralNodesIsGrantedOnce) {
  std::string list;
  for (int i = 0; i < 2000; ++i) list += "OTHER CALLER " + std::to_string(i) + " KEEP\r\n";
  dir_.Write("MERIDANE.LST", list + "JOHN SMITH ABCD1234\r\n");

  // One process finds the line. The other seven must read the list after the strike and be
  // refused.
  EXPECT_EQ(RunTogether(std::vector<std::string>(8, "JOHN SMITH"), "ABCD1234"), 1);
  EXPECT_EQ(dir_.Read("MERIDANE.LST"), list);
}

}  // namespace
}  // namespace meridane
