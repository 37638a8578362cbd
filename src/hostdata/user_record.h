// The caller's user file, which the host leaves in the node's directory and
// takes back when the door ends: whatever the door writes into it becomes the
// caller's record. It has two forms, chosen by the host's generation (not by
// the file's name):
//  - version 3: a text file of CR LF lines; the door holds the first 20
//    (entry i is line i) and keeps everything after them byte for byte when
//    it rewrites the file, which it does atomically (hostdata/dos_files.h
//    ReplaceFile, keeping the file's permissions);
//  - version 4: a binary record, read as its first 671 bytes (a short file
//    reads as zeros); the door changes only bytes of the first 670 and writes
//    them back in place in one write, never touching byte 671 or beyond. The
//    layout is written up in docs/user-record-v4.md.
// Entry 1 is the caller's name, entry 12 the security profile name, entry 8 a
// number (version 3) or the expiration date as MM/DD/YY (version 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "calendar/day_number.h"
#include "hostdata/dos_files.h"

namespace meridane {

inline constexpr int kMaxUserLines = 20;
inline constexpr int kNameEntry = 1;
inline constexpr int kExpiryEntry = 8;
inline constexpr int kProfileEntry = 12;

// The binary record.
inline constexpr std::size_t kUserRecordSize = 671;
inline constexpr std::size_t kUserRecordWriteSize = 670;
inline constexpr std::size_t kNameOffset = 4;
inline constexpr std::size_t kNameField = 25;
inline constexpr std::size_t kProfileOffset = 144;
inline constexpr std::size_t kProfileField = 10;
inline constexpr std::size_t kUpgradeWordOffset = 543;
inline constexpr std::size_t kExpiryOffset = 618;
inline constexpr std::size_t kNewSubWordOffset = 636;
inline constexpr std::size_t kAccountBalanceOffset = 662;
inline constexpr std::size_t kNetmailBalanceOffset = 666;
// A stored expiration word above this is taken as day 0 (no date).
inline constexpr std::uint16_t kLastExpiryWord = 65530;

struct UserRecord {
  int version = 0;  // 3 or 4, as the record was read

  // Entries 1 to linesHeld(); lines[0] is entry 1.
  std::vector<std::string> lines;
  // Version 3: the file's bytes after the held lines (lines 21 on, a ^Z),
  // written back unchanged.
  std::string textTail;

  // Version 4.
  std::string raw;  // kUserRecordSize bytes: the record as read, then as changed
  DayNumber expiryDay = 0;
  int newSubValue = 0;  // 0-32767
  bool newSubValueBad = false;
  std::int32_t accountBalance = 0;  // as read; saves do not change these
  std::int32_t netmailBalance = 0;

  int linesHeld() const { return static_cast<int>(lines.size()); }
  // Entry `n` (1-based), "" when not held.
  std::string Line(int n) const;
  // Sets entry `n` (1 to 20); entries between the held ones and `n` become
  // empty lines. Entries outside 1-20 are ignored.
  void SetLine(int n, std::string text);
};

// The record from the file's bytes. Version 3: the first 20 lines. Version 4:
// the first 671 bytes (missing bytes are zeros); a name length byte of 0
// leaves every entry and number unset; a length byte beyond its field gives
// an empty text; an expiration word above 65530 gives day 0 (entry 8 still
// shows the stored word's date, "00/00/00" for 65535); a word at 636 above
// 32767 sets newSubValueBad with newSubValue 0.
UserRecord ParseUserRecord(std::string_view bytes, int version);

struct UserRecordRead {
  UserRecord record;
  int error = 0;
};

// Reads the user file at `path` (a DOS or host name).
UserRecordRead ReadUserRecord(const DosFiles& files, std::string_view path, int version);

// The bytes the door writes back to the user file for `hostVersion`: the
// text lines and the kept tail (version 3), or the first 670 bytes of the
// record (version 4).
std::string UserFileBytes(const UserRecord& record, int hostVersion);

// Writes the record back: version 3 replaces the text file atomically
// (SaveTextLines), version 4 writes the first 670 bytes in place and flushes
// them. The file services' error number, 0 when written.
int WriteUserFile(const UserRecord& record, const DosFiles& files, std::string_view path,
                  int hostVersion);

// The changes of the version-4 saves below, made to the record in memory
// only, so that a change can be known before it is written.
void ApplySubscriptionChange(UserRecord& record, bool isRenewal, std::string_view newProfile,
                             int newSubMin, std::int32_t daysToAdd, std::int32_t accountCredit,
                             std::int32_t netmailCredit, const LocalDateTime& today);
void ApplyUpgradeChange(UserRecord& record, std::string_view upgradeProfile, int upgradeMin);
void ApplyBalanceChange(UserRecord& record, std::int32_t accountCredit, std::int32_t netmailCredit);

// Version 3: rewrites the file from entries 1 to linesHeld(), each ended by
// CR LF, followed by the kept tail; atomically, keeping its permissions.
int SaveTextLines(const UserRecord& record, const DosFiles& files, std::string_view path);

// Version 4, when a subscription order is applied: for a new subscription
// (not a renewal) the profile becomes `newProfile` and, when `newSubMin` is
// above 0, the word at 636 becomes newSubValue + newSubMin; when `daysToAdd`
// is above 0 the expiration day moves by ExtendExpiry (calendar/day_number.h)
// and expiryDay holds the new day; then SaveBalanceChange.
// A profile longer than 10 characters is cut to 10 (the door refuses such a
// setting at start-up; the cut only keeps the field from overflowing).
int SaveSubscriptionChange(UserRecord& record, const DosFiles& files, std::string_view path,
                           bool isRenewal, std::string_view newProfile, int newSubMin,
                           std::int32_t daysToAdd, std::int32_t accountCredit,
                           std::int32_t netmailCredit, const LocalDateTime& today);

// Version 4, after a good upgrade code: the profile becomes `upgradeProfile`
// (cut to 10 as above), and when `upgradeMin` is above 0 the word at 543
// becomes `upgradeMin`; then the record is written (balances unchanged).
int SaveUpgradeChange(UserRecord& record, const DosFiles& files, std::string_view path,
                      std::string_view upgradeProfile, int upgradeMin);

// Version 4: adds the credits (cents) to the balances in the record, held
// within the signed 32-bit range, and writes the first 670 bytes back in
// place. A credit of 0 leaves its balance's bytes exactly as read. A credit is
// added to the balance the record holds now, so two saves of one run keep
// both credits; accountBalance and netmailBalance stay as read.
int SaveBalanceChange(UserRecord& record, const DosFiles& files, std::string_view path,
                      std::int32_t accountCredit, std::int32_t netmailCredit);

}  // namespace meridane
