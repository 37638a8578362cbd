/*
 * Checks how the board's MAKEWILD.DAT is parsed from bytes and how it is found in the current
 * directory or along PATH. The parse tests build an image from a set of fields and compare the
 * failure message, looking at the parsed values where parsing succeeds. The load tests put such
 * images into a temporary drive C, often with a version 4 and a version 3 file as rivals, so that
 * the version read tells which file was used. PATH and the files must be in place before each
 * load, since a load searches anew.
 */
#include "hostdata/host_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hostdata/dos_error.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::MakewildFields;
using testing::MakewildImage;

// Sets the version number and its text together. An image left at the default fields parses as
// version 4, so one made from these can be told from it by the version alone.
MakewildFields V3() {
  MakewildFields fields;
  fields.version = 3;
  fields.versionText = "3.55";
  return fields;
}

// The version is the whole number in the text: "4.10" and "4" both give 4, and a leading letter
// does no harm, as "V3.0" gives 3. Other versions are refused with the text quoted, which leaves
// nothing after the colon when the text is empty.
TEST(HostConfigTest, ReadsTheVersionNameAndMaxima) {
  const struct {
    MakewildFields fields;
    int version;
    std::string message;
  } cases[] = {
      {MakewildFields{.versionText = "4.10"}, 4, ""},
      {MakewildFields{.versionText = "4"}, 4, ""},
      {MakewildFields{.version = 3, .versionText = "3.55"}, 3, ""},
      {MakewildFields{.version = 3, .versionText = "V3.0"}, 3, ""},
      {MakewildFields{.versionText = "5.0"}, 0, "Unsupported MAKEWILD version: 5.0"},
      {MakewildFields{.versionText = ""}, 0, "Unsupported MAKEWILD version: "},
      // A length byte beyond its five characters gives an empty version.
      {MakewildFields{.versionText = "4.10", .versionLengthByte = 6}, 0,
       "Unsupported MAKEWILD version: "},
  };
  for (const auto& c : cases) {
    const HostConfigParse parsed = ParseHostConfig(MakewildImage(c.fields));
    EXPECT_EQ(parsed.failureMessage, c.message) << c.fields.versionText;
    // The values are compared only where no failure is expected, so the 0 in the refused rows is a
    // filler. The name and the maxima below are the defaults of the fields, which no row changes.
    if (c.message.empty()) {
      EXPECT_EQ(parsed.config.version, c.version) << c.fields.versionText;
      EXPECT_EQ(parsed.config.bbsName, "Coinvale BBS");
      EXPECT_EQ(parsed.config.maxFileArea, 20);
      EXPECT_EQ(parsed.config.maxConference, 10);
    }
  }
}

// The upper limit depends on the version: 1000 for version 3, where 1001 fails, and 32760 for
// version 4, where 32761 fails. The lower limit is 1. When both maxima are bad, as with 0 file
// areas and 32761 conferences, the conference message is the one given.
TEST(HostConfigTest, MaximaOutOfRangeStopTheDoorConferenceFirst) {
  const struct {
    MakewildFields fields;
    std::string message;
  } cases[] = {
      {MakewildFields{
           .version = 3, .versionText = "3.55", .maxFileArea = 20, .maxConference = 1001},
       "Unable to determine maximum conference number."},
      {MakewildFields{
           .version = 3, .versionText = "3.55", .maxFileArea = 1000, .maxConference = 1000},
       ""},
      {MakewildFields{.version = 3, .versionText = "3.55", .maxFileArea = 1001, .maxConference = 5},
       "Unable to determine maximum file areas number."},
      {MakewildFields{.maxFileArea = 32760, .maxConference = 32760}, ""},
      {MakewildFields{.maxFileArea = 0, .maxConference = 32761},
       "Unable to determine maximum conference number."},
      {MakewildFields{.maxFileArea = 0, .maxConference = 1},
       "Unable to determine maximum file areas number."},
      // A file that ends before the maxima reads them as 0.
      {MakewildFields{.size = 1000}, "Unable to determine maximum conference number."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHostConfig(MakewildImage(c.fields)).failureMessage, c.message)
        << c.fields.version << " " << c.fields.maxConference << " " << c.fields.maxFileArea;
  }
}

TEST(HostConfigTest, ABadNameLengthGivesAnEmptyNameAndTheDoorGoesOn) {
  MakewildFields fields = V3();
  // One more than the 30 characters a name can have. Unlike a bad version or maximum, this leaves
  // the failure message empty.
  fields.bbsNameLengthByte = 31;
  HostConfigParse parsed = ParseHostConfig(MakewildImage(fields));
  EXPECT_EQ(parsed.failureMessage, "");
  EXPECT_EQ(parsed.config.bbsName, "");

  fields.bbsName = std::string(30, 'N');
  // Undoes the 31 set above, as the same fields are used again. The name now fills all 30
  // characters, and the 'z' fill would show up in it if the parser read too far.
  fields.bbsNameLengthByte = -1;
  fields.fill = 'z';
  parsed = ParseHostConfig(MakewildImage(fields));
  EXPECT_EQ(parsed.config.bbsName, std::string(30, 'N'));
}

class LoadHostConfigTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so files_ was given env_ while it was still
  // empty. The tests rely on files_ seeing what is set here and later.
  LoadHostConfigTest() {
    std::filesystem::create_directories(dir_.path() / "bbs/node1");
    env_.Set("MERIDANE_DRIVE_C", (dir_.path() / "bbs").string());
  }
  std::string Host(std::string_view name) const { return (dir_.path() / name).string(); }

  // The order matters: files_ is initialised from dir_, through Host(), and from env_, so both
  // must be declared before it.
  testing::ScopedTempDir dir_;
  MapEnvironment env_;
  DosFiles files_{Host("bbs/node1"), env_};
};

TEST_F(LoadHostConfigTest, FindsTheFileInTheCurrentDirectoryFirst) {
  // Written in small letters to show that the name is found whatever its case. The version 3 file
  // in the drive root is the rival that PATH would lead to.
  dir_.Write("bbs/node1/makewild.dat", MakewildImage({}));
  dir_.Write("bbs/MAKEWILD.DAT", MakewildImage(V3()));
  env_.Set("PATH", "C:\\");
  const HostConfigLoad load = LoadHostConfig(files_);
  EXPECT_TRUE(load.Ok()) << load.failureMessage;
  EXPECT_EQ(load.config.version, 4);
  EXPECT_EQ(load.fullName, "C:\\NODE1\\MAKEWILD.DAT");
}

TEST_F(LoadHostConfigTest, ReadsTheFileWhereItWasFoundNotBesideItInCapitals) {
  // The full name shown is upper-cased; a directory spelled so beside the
  // node's (or beside a PATH entry) must not be where the bytes come from.
  dir_.Write("bbs/node1/MAKEWILD.DAT", MakewildImage({}));
  dir_.Write("bbs/NODE1/MAKEWILD.DAT", MakewildImage(V3()));
  HostConfigLoad load = LoadHostConfig(files_);
  EXPECT_TRUE(load.Ok()) << load.failureMessage;
  EXPECT_EQ(load.fullName, "C:\\NODE1\\MAKEWILD.DAT");
  EXPECT_EQ(load.config.version, 4);

  // With both node files gone, the search has to go on to PATH. The versions are swapped for this
  // half: the right file is now the version 3 one.
  std::filesystem::remove(dir_.path() / "bbs/node1/MAKEWILD.DAT");
  std::filesystem::remove(dir_.path() / "bbs/NODE1/MAKEWILD.DAT");
  dir_.Write("bbs/shared/MAKEWILD.DAT", MakewildImage(V3()));
  dir_.Write("bbs/SHARED/MAKEWILD.DAT", MakewildImage({}));
  env_.Set("PATH", Host("bbs/shared"));
  load = LoadHostConfig(files_);
  EXPECT_TRUE(load.Ok()) << load.failureMessage;
  EXPECT_EQ(load.config.version, 3);
}

TEST_F(LoadHostConfigTest, FindsTheFileOnlyInTheSecondPathDirectory) {
  dir_.Write("bbs/Second/MAKEWILD.DAT", MakewildImage(V3()));
  std::filesystem::create_directories(dir_.path() / "bbs/first");
  // The colon both separates entries and follows a drive letter, so this must split into C:\FIRST
  // and c:\second. Neither is spelled as on disk, where the directories are "first" and "Second".
  env_.Set("PATH", "C:\\FIRST:c:\\second");
  HostConfigLoad load = LoadHostConfig(files_);
  EXPECT_TRUE(load.Ok()) << load.failureMessage;
  EXPECT_EQ(load.config.version, 3);
  EXPECT_EQ(load.fullName, "C:\\SECOND\\MAKEWILD.DAT");

  // Host names along PATH work as well, and the drive root needs no doubled "\".
  env_.Set("PATH", Host("bbs/first") + ":" + Host("bbs/Second"));
  load = LoadHostConfig(files_);
  EXPECT_TRUE(load.Ok()) << load.failureMessage;
  dir_.Write("bbs/MAKEWILD.DAT", MakewildImage({}));
  // A lone backslash means the root of the current drive, which is C here because the node lies
  // below its directory.
  env_.Set("PATH", "\\");
  load = LoadHostConfig(files_);
  EXPECT_EQ(load.fullName, "C:\\MAKEWILD.DAT");
  EXPECT_EQ(load.config.version, 4);
}

TEST_F(LoadHostConfigTest, ReportsAMissingOrUnreadableFile) {
  dir_.Write("bbs/later/MAKEWILD.DAT", MakewildImage({}));
  // The last path does lead to a directory that holds the file, but the empty entry between the
  // two colons ends the search before it.
  for (const char* path : {"", "C:\\NOPE", "C:\\NOPE::C:\\LATER"}) {
    env_.Set("PATH", path);
    const HostConfigLoad load = LoadHostConfig(files_);
    EXPECT_EQ(load.failureMessage, "Unable to locate MAKEWILD.DAT in the DOS path.") << path;
    EXPECT_EQ(load.dosError, 0);
  }
  env_.Unset("PATH");
  EXPECT_EQ(LoadHostConfig(files_).failureMessage, kNoHostConfigMessage);

  // Found, but it cannot be read: the error number, no message.
  std::filesystem::create_directories(dir_.path() / "bbs/node1/MAKEWILD.DAT");
  const HostConfigLoad load = LoadHostConfig(files_);
  EXPECT_EQ(load.failureMessage, "");
  EXPECT_EQ(load.dosError, kDosAccessDenied);
  // An empty failure message alone does not mean success: the DOS error counts too.
  EXPECT_FALSE(load.Ok());
}

}  // namespace
}  // namespace meridane
