/*
 * Checks that MoveFileAside renames a file to its own name plus a tag, date and time, and that
 * AsideName foretells that name. Each test works in its own temporary directory and passes the
 * same fixed time, which makes the expected names exact and lets two moves collide on purpose.
 */
#include "hostdata/file_aside.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostdata/dos_error.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

// Appears in the names as 20261224-160309, with hour, minute and second padded to two digits.
constexpr LocalDateTime kNow{2026, 12, 24, 16, 3, 9, 0};

class FileAsideTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  MapEnvironment env_;
  // Must stay below dir_ and env_: members are initialized in the order declared, and this one
  // uses both.
  DosFiles files_{dir_.str(), env_};
};

TEST_F(FileAsideTest, KeepsTheFileOwnerOnlyUnderItsNameWithTheDateAndTime) {
  const fs::path original = dir_.Write("REQUEST.DAT", "4111111111111111,0796,25.00\r\n");
  // Readable by others at first, so that the 0600 checked below must come from the move.
  fs::permissions(original, fs::perms(0644));

  const AsideResult moved = MoveFileAside(files_, "request.dat", "STALE", kNow);

  ASSERT_EQ(moved.error, 0);
  // The new name follows the spelling on disk, not the lower-case one passed in.
  EXPECT_EQ(moved.name, (dir_.path() / "REQUEST.DAT.STALE-20261224-160309").string());
  EXPECT_FALSE(dir_.Exists("REQUEST.DAT"));
  EXPECT_EQ(dir_.Read("REQUEST.DAT.STALE-20261224-160309"), "4111111111111111,0796,25.00\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(moved.name.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FileAsideTest, NeverReplacesAFileKeptEarlier) {
  dir_.Write("REPLY.DAT", "first");
  ASSERT_EQ(MoveFileAside(files_, "REPLY.DAT", "UNCLAIMED", kNow).error, 0);
  dir_.Write("REPLY.DAT", "second");
  // Same file, tag and second as the first move, so the plain name is taken and -2 is added.
  const AsideResult again = MoveFileAside(files_, "REPLY.DAT", "UNCLAIMED", kNow);

  ASSERT_EQ(again.error, 0);
  EXPECT_EQ(again.name, (dir_.path() / "REPLY.DAT.UNCLAIMED-20261224-160309-2").string());
  EXPECT_EQ(dir_.Read("REPLY.DAT.UNCLAIMED-20261224-160309"), "first");
  EXPECT_EQ(dir_.Read("REPLY.DAT.UNCLAIMED-20261224-160309-2"), "second");
}

TEST_F(FileAsideTest, MovesALinkItselfAndLeavesItsTargetAlone) {
  const fs::path target = dir_.Write("elsewhere/secret", "hash");
  fs::permissions(target, fs::perms(0644));
  fs::create_symlink(target, dir_.path() / "REQUEST.DAT");

  const AsideResult moved = MoveFileAside(files_, "REQUEST.DAT", "STALE", kNow);

  ASSERT_EQ(moved.error, 0);
  EXPECT_TRUE(fs::is_symlink(moved.name));
  // Changing the mode through the link would have made the target 0600; fs::status follows links,
  // so this looks at the target itself.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  EXPECT_EQ(dir_.Read("elsewhere/secret"), "hash");
}

TEST_F(FileAsideTest, ReportsAMissingFileAndRefusesADirectory) {
  // Nothing has been written yet, so this is the missing file; the directory of that name comes
  // next.
  EXPECT_EQ(MoveFileAside(files_, "REQUEST.DAT", "STALE", kNow).error, kDosFileNotFound);
  fs::create_directory(dir_.path() / "REQUEST.DAT");
  const AsideResult refused = MoveFileAside(files_, "REQUEST.DAT", "STALE", kNow);
  EXPECT_EQ(refused.error, kDosAccessDenied);
  EXPECT_EQ(refused.name, "");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "REQUEST.DAT"));
}

// The name is known before the move, for an entry written ahead of it.
TEST_F(FileAsideTest, TheNameToComeIsTheNameTaken) {
  dir_.Write("REPLY.DAT", "APPROVED 1\r\n");
  // Gives the bare file name, whereas MoveFileAside returns the full path, and leaves REPLY.DAT
  // where it is.
  EXPECT_EQ(AsideName(files_, "reply.dat", "ORPHAN", kNow), "REPLY.DAT.ORPHAN-20261224-160309");
  dir_.Write("REPLY.DAT.ORPHAN-20261224-160309", "an earlier one");
  const std::string name = AsideName(files_, "reply.dat", "ORPHAN", kNow);
  EXPECT_EQ(name, "REPLY.DAT.ORPHAN-20261224-160309-2");
  // The names agree because the time is the same and the directory has not changed between the two
  // calls.
  EXPECT_EQ(MoveFileAside(files_, "reply.dat", "ORPHAN", kNow).name, (dir_.path() / name).string());
}

}  // namespace
}  // namespace meridane
