/*
 * Turns the user file's bytes into a UserRecord, changes it in memory and turns it back into
 * bytes. In the version 4 form `raw` is what gets written, so the Apply functions patch fixed
 * offsets there, while most parsed fields keep what was read; the text form is rebuilt from
 * `lines` and `textTail`. The Save functions for version 4 apply their change first and then
 * write, and return the file services' error number.
 */
#include "hostdata/user_record.h"

#include <algorithm>
#include <limits>

#include "hostdata/dos_text_lines.h"
#include "hostdata/little_endian.h"

namespace meridane {
namespace {

constexpr std::uint16_t kLargestNewSubValue = 32767;

// The sum is taken in 64 bits, where two 32-bit values cannot overflow, and only then clamped:
// 2147483600 + 100 gives 2147483647.
std::int32_t ClampedSum(std::int32_t value, std::int32_t credit) {
  const std::int64_t sum = static_cast<std::int64_t>(value) + credit;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A record built in memory (or read from a short file) still has all its bytes.
void CompleteRaw(UserRecord& record) {
  if (record.raw.size() < kUserRecordSize) record.raw.resize(kUserRecordSize, '\0');
}

UserRecord ParseTextForm(std::string_view bytes) {
  UserRecord record;
  record.version = 3;
  std::size_t consumed = 0;
  for (std::string_view line : TakeDosTextLines(bytes, kMaxUserLines, consumed)) {
    record.lines.emplace_back(line);
  }
  record.textTail = std::string(bytes.substr(consumed));
  return record;
}

UserRecord ParseBinaryForm(std::string_view bytes) {
  UserRecord record;
  record.version = 4;
  record.raw = std::string(bytes.substr(0, kUserRecordSize));
  CompleteRaw(record);
  const std::string_view raw = record.raw;
  // A record without a name is taken as empty: nothing in it is believed.
  if (ByteAt(raw, kNameOffset) == 0) return record;
  record.lines.resize(kProfileEntry);
  record.lines[kNameEntry - 1] = ReadPrefixedText(raw, kNameOffset, kNameField);
  record.lines[kProfileEntry - 1] = ReadPrefixedText(raw, kProfileOffset, kProfileField);
  const std::uint16_t expiry = ReadU16(raw, kExpiryOffset);
  record.lines[kExpiryEntry - 1] = DayNumberToText(expiry);
  // Entry 8 above is made from the stored word, this number from the checked one: 65530 stays,
  // 65531 becomes 0.
  record.expiryDay = expiry > kLastExpiryWord ? 0 : expiry;
  const std::uint16_t newSub = ReadU16(raw, kNewSubWordOffset);
  // A word of 40000 is flagged and counts as 0 from here on, also as the base for a later
  // subscription.
  record.newSubValueBad = newSub > kLargestNewSubValue;
  record.newSubValue = record.newSubValueBad ? 0 : newSub;
  record.accountBalance = ReadI32(raw, kAccountBalanceOffset);
  record.netmailBalance = ReadI32(raw, kNetmailBalanceOffset);
  return record;
}

}  // namespace

std::string UserRecord::Line(int n) const {
  if (n < 1 || n > linesHeld()) return "";
  return lines[static_cast<std::size_t>(n - 1)];
}

// This reaches the file only in the text form; the version 4 bytes come from `raw` alone. With 3
// lines held, setting entry 5 leaves entry 4 empty.
void UserRecord::SetLine(int n, std::string text) {
  if (n < 1 || n > kMaxUserLines) return;
  if (n > linesHeld()) lines.resize(static_cast<std::size_t>(n));
  lines[static_cast<std::size_t>(n - 1)] = std::move(text);
}

UserRecord ParseUserRecord(std::string_view bytes, int version) {
  return version == 4 ? ParseBinaryForm(bytes) : ParseTextForm(bytes);
}

UserRecordRead ReadUserRecord(const DosFiles& files, std::string_view path, int version) {
  UserRecordRead result;
  // The text form is read whole: what lies after the 20th line is kept.
  const ReadResult read =
      version == 4 ? files.ReadFile(path, kUserRecordSize) : files.ReadFile(path);
  result.error = read.error;
  // After a failed read the record stays default-made, with version 0 and nothing held, so `error`
  // has to be looked at first.
  if (read.error == 0) result.record = ParseUserRecord(read.bytes, version);
  return result;
}

std::string UserFileBytes(const UserRecord& record, int hostVersion) {
  if (hostVersion == 4) {
    std::string raw = record.raw;
    if (raw.size() < kUserRecordSize) raw.resize(kUserRecordSize, '\0');
    return raw.substr(0, kUserRecordWriteSize);
  }
  std::string bytes;
  for (const std::string& line : record.lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes + record.textTail;
}

int WriteUserFile(const UserRecord& record, const DosFiles& files, std::string_view path,
                  int hostVersion) {
  if (hostVersion == 4) return files.WriteInPlace(path, 0, UserFileBytes(record, 4));
  return files.ReplaceFile(path, UserFileBytes(record, 3));
}

int SaveTextLines(const UserRecord& record, const DosFiles& files, std::string_view path) {
  return WriteUserFile(record, files, path, 3);
}

void ApplySubscriptionChange(UserRecord& record, bool isRenewal, std::string_view newProfile,
                             int newSubMin, std::int32_t daysToAdd, std::int32_t accountCredit,
                             std::int32_t netmailCredit, const LocalDateTime& today) {
  // A record from the text form has an empty `raw`; the fixed offsets need all 671 bytes in place
  // before anything is written there.
  CompleteRaw(record);
  if (!isRenewal) {
    // An empty setting names no profile; it must not blank the caller's.
    if (!newProfile.empty())
      WritePrefixedText(record.raw, kProfileOffset, kProfileField, newProfile);
    if (newSubMin > 0) {
      // The base is the value as parsed, which is not updated here: 100 read and 50 added stores
      // 150, and a second call with 50 stores 150 again. The cap keeps the sum within the 16-bit
      // word.
      const int value = std::min(record.newSubValue + newSubMin, 0xFFFF);
      WriteU16(record.raw, kNewSubWordOffset, static_cast<std::uint16_t>(value));
    }
  }
  if (daysToAdd > 0) {
    // Field and word move together, so a further extension starts from the new day.
    record.expiryDay = ExtendExpiry(record.expiryDay, daysToAdd, today);
    WriteU16(record.raw, kExpiryOffset, static_cast<std::uint16_t>(record.expiryDay));
  }
  ApplyBalanceChange(record, accountCredit, netmailCredit);
}

void ApplyUpgradeChange(UserRecord& record, std::string_view upgradeProfile, int upgradeMin) {
  CompleteRaw(record);
  if (!upgradeProfile.empty()) {
    WritePrefixedText(record.raw, kProfileOffset, kProfileField, upgradeProfile);
  }
  // Unlike the new-subscription word, this one is replaced, not added to; 70000 is stored as
  // 65535.
  if (upgradeMin > 0) {
    WriteU16(record.raw, kUpgradeWordOffset,
             static_cast<std::uint16_t>(std::min(upgradeMin, 0xFFFF)));
  }
}

void ApplyBalanceChange(UserRecord& record, std::int32_t accountCredit,
                        std::int32_t netmailCredit) {
  CompleteRaw(record);
  if (accountCredit != 0) {
    // The base is read from `raw`, not from `accountBalance`: 500 stored, with credits of 200 and
    // then 300, ends at 1000.
    WriteI32(record.raw, kAccountBalanceOffset,
             ClampedSum(ReadI32(record.raw, kAccountBalanceOffset), accountCredit));
  }
  if (netmailCredit != 0) {
    WriteI32(record.raw, kNetmailBalanceOffset,
             ClampedSum(ReadI32(record.raw, kNetmailBalanceOffset), netmailCredit));
  }
}

int SaveSubscriptionChange(UserRecord& record, const DosFiles& files, std::string_view path,
                           bool isRenewal, std::string_view newProfile, int newSubMin,
                           std::int32_t daysToAdd, std::int32_t accountCredit,
                           std::int32_t netmailCredit, const LocalDateTime& today) {
  ApplySubscriptionChange(record, isRenewal, newProfile, newSubMin, daysToAdd, accountCredit,
                          netmailCredit, today);
  return WriteUserFile(record, files, path, 4);
}

int SaveUpgradeChange(UserRecord& record, const DosFiles& files, std::string_view path,
                      std::string_view upgradeProfile, int upgradeMin) {
  ApplyUpgradeChange(record, upgradeProfile, upgradeMin);
  return WriteUserFile(record, files, path, 4);
}

int SaveBalanceChange(UserRecord& record, const DosFiles& files, std::string_view path,
                      std::int32_t accountCredit, std::int32_t netmailCredit) {
  // The credit is in the record before the write starts and stays there if the write fails, so a
  // second call adds it once more.
  ApplyBalanceChange(record, accountCredit, netmailCredit);
  return WriteUserFile(record, files, path, 4);
}

}  // namespace meridane
