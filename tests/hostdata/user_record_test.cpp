/*
 * Checks how a caller's user record is read from a host file and how changes are saved back, for
 * the binary layout (kind 4) and the text layout (kind 3). Binary tests build an image from named
 * fields, save through DosFiles into a temporary directory, and compare the bytes on disk with an
 * expected copy patched at the fields that may change. A save takes a record that was read
 * earlier, so several tests alter the file in between or save twice from one record. The text
 * tests do the same with numbered lines.
 */
#include "hostdata/user_record.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "hostdata/dos_error.h"
#include "hostdata/little_endian.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::UserRecordFields;
using testing::UserRecordImage;

// These two must name the same day. Day 0 is 1 January 1900, so 1 January 2026 is 46021, and 355
// days later, 22 December, is 46376. Change one and the expected expiry words go wrong.
const LocalDateTime kToday{2026, 12, 22, 10, 0, 0, 0};
constexpr DayNumber kTodayNumber = 46376;

// The expiry word 46385 is nine days after 46376, which gives 12/31/26. Entries 2 and 13 have no
// source in the binary record and must read as empty lines.
TEST(UserRecordTest, ReadsTheBinaryRecord) {
  UserRecordFields fields;
  fields.name = "JOHN SMITH";
  fields.profile = "VISITOR";
  fields.expiryWord = 46385;
  fields.newSubWord = 30;
  fields.accountBalance = 1250;
  fields.netmailBalance = -5;
  const UserRecord record = ParseUserRecord(UserRecordImage(fields), 4);
  EXPECT_EQ(record.Line(kNameEntry), "JOHN SMITH");
  EXPECT_EQ(record.Line(kProfileEntry), "VISITOR");
  EXPECT_EQ(record.Line(kExpiryEntry), "12/31/26");
  EXPECT_EQ(record.Line(2), "");
  EXPECT_EQ(record.Line(13), "");
  EXPECT_EQ(record.expiryDay, 46385);
  EXPECT_EQ(record.newSubValue, 30);
  EXPECT_FALSE(record.newSubValueBad);
  EXPECT_EQ(record.accountBalance, 1250);
  EXPECT_EQ(record.netmailBalance, -5);
  EXPECT_EQ(record.raw.size(), kUserRecordSize);
}

// Damage to one field blanks that field and leaves the others readable: a profile length of 11
// loses only the profile, a name length of 26 only the name. A name length of 0 is different: the
// whole record then reads as empty, so even the balance of 7 comes back as 0. Word 65531 still has
// a date text but counts as no expiry day. Cut at 619 bytes, the expiry keeps only its low byte:
// 46376 is 0xB528, and 0x28 is 40, or 02/10/00.
TEST(UserRecordTest, DamagedOrShortRecordsReadSafely) {
  const struct {
    const char* what;
    UserRecordFields fields;
    std::string name, profile, expiryText;
    DayNumber expiryDay;
    int newSubValue;
    bool newSubValueBad;
    std::int32_t balance;
  } cases[] = {
      {"no date", {.expiryWord = 65535}, "JOHN SMITH", "NEWUSER", "00/00/00", 0, 0, false, 0},
      {"word above 65530",
       {.expiryWord = 65531},
       "JOHN SMITH",
       "NEWUSER",
       "06/02/79",
       0,
       0,
       false,
       0},
      {"bad word at 636",
       {.newSubWord = 40000},
       "JOHN SMITH",
       "NEWUSER",
       "12/22/26",
       46376,
       0,
       true,
       0},
      {"profile length 11",
       {.profileLengthByte = 11},
       "JOHN SMITH",
       "",
       "12/22/26",
       46376,
       0,
       false,
       0},
      {"name length 26",
       {.accountBalance = 7, .nameLengthByte = 26},
       "",
       "NEWUSER",
       "12/22/26",
       46376,
       0,
       false,
       7},
      {"name length 0", {.accountBalance = 7, .nameLengthByte = 0}, "", "", "", 0, 0, false, 0},
      {"ends at 620",
       {.accountBalance = 7, .size = 620},
       "JOHN SMITH",
       "NEWUSER",
       "12/22/26",
       46376,
       0,
       false,
       0},
      {"ends inside the expiry",
       {.size = 619},
       "JOHN SMITH",
       "NEWUSER",
       "02/10/00",  // only the low byte of 46376 is there
       40,
       0,
       false,
       0},
      {"empty file", {.size = 0}, "", "", "", 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    const UserRecord record = ParseUserRecord(UserRecordImage(c.fields), 4);
    EXPECT_EQ(record.Line(kNameEntry), c.name) << c.what;
    EXPECT_EQ(record.Line(kProfileEntry), c.profile) << c.what;
    EXPECT_EQ(record.Line(kExpiryEntry), c.expiryText) << c.what;
    EXPECT_EQ(record.expiryDay, c.expiryDay) << c.what;
    EXPECT_EQ(record.newSubValue, c.newSubValue) << c.what;
    EXPECT_EQ(record.newSubValueBad, c.newSubValueBad) << c.what;
    EXPECT_EQ(record.accountBalance, c.balance) << c.what;
    // Even an empty file must give a raw image of full size, so code that patches fields at fixed
    // offsets stays within it.
    EXPECT_EQ(record.raw.size(), kUserRecordSize) << c.what;
  }
}

// A node directory holding USERREC.BIN as the host wrote it: 700 bytes, the
// ones the door does not name filled with a pattern, the host's bytes from
// 671 on marked.
class UserRecordFileTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so dir_ already exists when the image is written.
  // The stored expiry is ten days ahead of kToday and the balances are 1250 and 300; the sums
  // expected in the tests below start from these values.
  UserRecordFileTest() {
    UserRecordFields fields;
    fields.profile = "RENEW";
    fields.expiryWord = kTodayNumber + 10;
    fields.newSubWord = 5;
    fields.upgradeWord = 1;
    fields.accountBalance = 1250;
    fields.netmailBalance = 300;
    fields.size = 700;
    fields.fill = 'Q';
    original_ = UserRecordImage(fields);
    // Index 670 is byte 671 counted from one. Its value differs from the fill, so a save that
    // touches it shows up in a comparison.
    original_[670] = '\x5A';
    dir_.Write("USERREC.BIN", original_);
  }

  // The lower-case name must find the file written as USERREC.BIN, so this also checks that lookup
  // ignores case.
  UserRecord Read() {
    UserRecordRead read = ReadUserRecord(files_, "userrec.bin", 4);
    EXPECT_EQ(read.error, 0);
    return read.record;
  }
  std::string OnDisk() const { return dir_.Read("USERREC.BIN"); }

  // Order matters here: files_ is initialized from dir_ and env_, so both have to be declared
  // before it.
  testing::ScopedTempDir dir_;
  MapEnvironment env_;
  DosFiles files_{dir_.str(), env_};
  std::string original_;
};

TEST_F(UserRecordFileTest, ACreditOfZeroWritesTheRecordBackUnchanged) {
  UserRecord record = Read();
  EXPECT_EQ(SaveBalanceChange(record, files_, "USERREC.BIN", 0, 0), 0);
  EXPECT_EQ(OnDisk(), original_);

  // Byte 671 and the host's bytes beyond are never written, whatever the
  // record in memory holds.
  record.raw[670] = 'x';
  // The byte now has three candidate values: 0x5A as first read, 'x' in memory and 0x11 on disk.
  // Only 0x11 may survive the save, which shows that the file's current byte is kept.
  dir_.Write("USERREC.BIN", original_.substr(0, 670) + "\x11" + original_.substr(671));
  EXPECT_EQ(SaveBalanceChange(record, files_, "USERREC.BIN", 0, 0), 0);
  EXPECT_EQ(OnDisk().substr(670), "\x11" + original_.substr(671));
}

TEST_F(UserRecordFileTest, CreditsChangeOnlyTheirBalances) {
  UserRecord record = Read();
  EXPECT_EQ(SaveBalanceChange(record, files_, "USERREC.BIN", 500, 0), 0);
  std::string expected = original_;
  // 1250 + 500 = 1750. The second save adds to that result, 1750 + 100 = 1850, and takes the
  // netmail balance from 300 to 0, although record.accountBalance still holds the 1250 first read.
  WriteI32(expected, kAccountBalanceOffset, 1750);
  EXPECT_EQ(OnDisk(), expected);
  // A second credit in the same run keeps the first.
  EXPECT_EQ(SaveBalanceChange(record, files_, "USERREC.BIN", 100, -300), 0);
  WriteI32(expected, kAccountBalanceOffset, 1850);
  WriteI32(expected, kNetmailBalanceOffset, 0);
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_EQ(record.accountBalance, 1250);  // as read

  // A balance never wraps past the 32-bit range.
  EXPECT_EQ(SaveBalanceChange(record, files_, "USERREC.BIN", INT32_MAX, 0), 0);
  // 1850 + INT32_MAX does not fit in 32 bits, so the sum stops at the maximum instead of turning
  // negative.
  EXPECT_EQ(ReadI32(OnDisk(), kAccountBalanceOffset), INT32_MAX);
}

// With the renewal flag set, the 30 days count from the stored expiry, today + 10, giving today +
// 40. The profile name and the 20 passed along are ignored. Unlike the balances, the record's
// expiryDay is updated by the save.
TEST_F(UserRecordFileTest, ARenewalExtendsFromTheStoredDay) {
  UserRecord record = Read();
  EXPECT_EQ(
      SaveSubscriptionChange(record, files_, "USERREC.BIN", true, "NEWSUB", 20, 30, 0, 0, kToday),
      0);
  std::string expected = original_;
  WriteU16(expected, kExpiryOffset, kTodayNumber + 40);
  EXPECT_EQ(OnDisk(), expected);  // profile and word at 636 untouched
  EXPECT_EQ(record.expiryDay, kTodayNumber + 40);
}

// The stored 65535 means no expiry, so there is no day to extend and the 365 days start at kToday.
// The word goes from 5 to 25 because the 20 is added to it, and the credits make 1250 + 1000 =
// 2250 and 300 + 200 = 500.
TEST_F(UserRecordFileTest, ANewSubscriptionSetsProfileWordAndDaysFromToday) {
  std::string lapsed = original_;
  WriteU16(lapsed, kExpiryOffset, 65535);
  dir_.Write("USERREC.BIN", lapsed);
  UserRecord record = Read();
  EXPECT_EQ(SaveSubscriptionChange(record, files_, "USERREC.BIN", false, "SUB", 20, 365, 1000, 200,
                                   kToday),
            0);
  std::string expected = lapsed;
  // The profile field is a length byte followed by ten characters padded with blanks, so all 11
  // bytes are replaced and nothing of the longer old name "RENEW" is left behind.
  expected.replace(kProfileOffset, 11, std::string("\x03SUB       ", 11));
  WriteU16(expected, kNewSubWordOffset, 25);
  WriteU16(expected, kExpiryOffset, kTodayNumber + 365);
  WriteI32(expected, kAccountBalanceOffset, 2250);
  WriteI32(expected, kNetmailBalanceOffset, 500);
  EXPECT_EQ(OnDisk(), expected);
}

// Although this is not a renewal, a stored day later than today is extended: 65400 + 365 = 65765,
// where counting from today would give 46741. The result is held at 65534, since 65535 is the word
// for no date and a 16-bit wrap would give 229.
TEST_F(UserRecordFileTest, ExpiryAndProfileNeverOverflow) {
  std::string late = original_;
  WriteU16(late, kExpiryOffset, 65400);
  dir_.Write("USERREC.BIN", late);
  UserRecord record = Read();
  EXPECT_EQ(SaveSubscriptionChange(record, files_, "USERREC.BIN", false, "ABCDEFGHIJKLMN", 0, 365,
                                   0, 0, kToday),
            0);
  const std::string disk = OnDisk();
  EXPECT_EQ(ReadU16(disk, kExpiryOffset), 65534);
  // The 14-letter name is cut to ten. The literal is split because a hex escape takes in every hex
  // digit after it, and the A to F of the name would join \x0A.
  EXPECT_EQ(disk.substr(kProfileOffset, 11),
            "\x0A"
            "ABCDEFGHIJ");
  EXPECT_EQ(disk[kProfileOffset + 11], original_[kProfileOffset + 11]);
}

// Here the word is replaced, not added to: 1 becomes 45, not 46.
TEST_F(UserRecordFileTest, AnUpgradeSetsProfileAndWord) {
  UserRecord record = Read();
  EXPECT_EQ(SaveUpgradeChange(record, files_, "USERREC.BIN", "UPGRADED", 45), 0);
  std::string expected = original_;
  expected.replace(kProfileOffset, 11, std::string("\x08UPGRADED  ", 11));
  WriteU16(expected, kUpgradeWordOffset, 45);
  EXPECT_EQ(OnDisk(), expected);
  // Without a minimum the word stays.
  EXPECT_EQ(SaveUpgradeChange(record, files_, "USERREC.BIN", "UP", 0), 0);
  EXPECT_EQ(ReadU16(OnDisk(), kUpgradeWordOffset), 45);
}

TEST_F(UserRecordFileTest, AnEmptyProfileSettingNeverBlanksTheCallersProfile) {
  UserRecord record = Read();
  EXPECT_EQ(SaveUpgradeChange(record, files_, "USERREC.BIN", "", 0), 0);
  EXPECT_EQ(OnDisk(), original_);
  EXPECT_EQ(SaveSubscriptionChange(record, files_, "USERREC.BIN", false, "", 0, 0, 0, 0,
                                   LocalDateTime{2026, 12, 22}),
            0);
  EXPECT_EQ(OnDisk(), original_);
}

// A missing file and a missing directory give different errors, and a credit of zero still reports
// the failure.
TEST_F(UserRecordFileTest, AMissingFileIsAnError) {
  EXPECT_EQ(ReadUserRecord(files_, "USERINFO.DAT", 4).error, kDosFileNotFound);
  UserRecord record = Read();
  EXPECT_EQ(SaveBalanceChange(record, files_, "C:\\NODIR\\USERREC.BIN", 0, 0), kDosPathNotFound);
}

TEST(UserRecordTextTest, RewritingKeepsTheLinesAfterTheTwentiethAndThePermissions) {
  testing::ScopedTempDir dir;
  MapEnvironment env;
  DosFiles files(dir.str(), env);
  std::string original;
  for (int i = 1; i <= 25; ++i) original += "line " + std::to_string(i) + (i == 23 ? "\n" : "\r\n");
  original += "\x1a";
  const auto path = dir.Write("USERINFO.DAT", original);
  ::chmod(path.c_str(), 0640);

  UserRecordRead read = ReadUserRecord(files, "USERINFO.DAT", 3);
  ASSERT_EQ(read.error, 0);
  UserRecord& record = read.record;
  EXPECT_EQ(record.linesHeld(), 20);
  EXPECT_EQ(record.Line(20), "line 20");
  EXPECT_EQ(record.Line(21), "");

  record.SetLine(kProfileEntry, "SUBSCRIBER");
  record.SetLine(kExpiryEntry, "30");
  EXPECT_EQ(SaveTextLines(record, files, "userinfo.dat"), 0);
  std::string expected = original;
  // Entry 12 is the profile and entry 8 the expiry. The search includes the line end but the
  // replaced length does not, so the CRLF stays.
  expected.replace(expected.find("line 12\r\n"), 7, "SUBSCRIBER");
  expected.replace(expected.find("line 8\r\n"), 6, "30");
  EXPECT_EQ(dir.Read("USERINFO.DAT"), expected);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(UserRecordTextTest, AShortFileGrowsToTheEntrySetAndEndsEveryLine) {
  UserRecord record = ParseUserRecord("JOHN SMITH\nPASSWORD", 3);
  EXPECT_EQ(record.linesHeld(), 2);
  EXPECT_EQ(record.textTail, "");
  record.SetLine(kProfileEntry, "NEWSUB");
  record.SetLine(21, "ignored");
  EXPECT_EQ(record.linesHeld(), 12);

  testing::ScopedTempDir dir;
  MapEnvironment env;
  DosFiles files(dir.str(), env);
  EXPECT_EQ(SaveTextLines(record, files, "USERINFO.DAT"), 0);
  EXPECT_EQ(dir.Read("USERINFO.DAT"),
            "JOHN SMITH\r\nPASSWORD\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nNEWSUB\r\n");
}

// An item that sells credit only (no days) leaves the expiry as it stands:
// a caller with no expiry, or one whose subscription lapsed, keeps it rather
// than being given today or the last day.
TEST_F(UserRecordFileTest, AnItemWithNoDaysLeavesAMissingOrLapsedExpiryAlone) {
  struct Case {
    const char* what;
    std::uint16_t expiry;
  };
  // Word 65535 reads as expiryDay 0, so a save that wrote the day in memory back would turn 65535
  // into 0 on disk.
  for (const Case& c :
       {Case{"no expiry", 0}, Case{"lapsed", kTodayNumber - 30}, Case{"never expires", 65535}}) {
    std::string before = original_;
    WriteU16(before, kExpiryOffset, c.expiry);
    dir_.Write("USERREC.BIN", before);
    for (const bool renewal : {false, true}) {
      UserRecord record = Read();
      const DayNumber read = record.expiryDay;
      EXPECT_EQ(
          SaveSubscriptionChange(record, files_, "USERREC.BIN", renewal, "", 0, 0, 500, 0, kToday),
          0);
      EXPECT_EQ(ReadU16(OnDisk(), kExpiryOffset), c.expiry) << c.what << " renewal " << renewal;
      EXPECT_EQ(record.expiryDay, read) << c.what;
      // The credit of 500 has changed the balance on disk, so the file is restored before the next
      // pass.
      dir_.Write("USERREC.BIN", before);
    }
  }
}

}  // namespace
}  // namespace meridane
