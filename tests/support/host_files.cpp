/*
 * Builds each host file as an image filled with one byte, writes the named fields at the offsets
 * the door's own hostdata headers define, and cuts the image to the requested size last. A test
 * can therefore ask for a truncated file without any field write depending on that size.
 */
#include "support/host_files.h"

#include "hostdata/host_config.h"
#include "hostdata/little_endian.h"
#include "hostdata/user_record.h"

namespace meridane::testing {
namespace {

// Stores a length byte and then the text. A `lengthByte` of 0 or more replaces the true length, so
// the two can disagree; the text is clipped at the end of the image, not of its field.
void PutText(std::string& bytes, std::size_t offset, std::string_view text, int lengthByte) {
  bytes[offset] = static_cast<char>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size()));
  for (std::size_t i = 0; i < text.size() && offset + 1 + i < bytes.size(); ++i) {
    bytes[offset + 1 + i] = text[i];
  }
}

// Builds the image at full size, so every field fits, then cuts it.
std::string Cut(std::string bytes, std::size_t size, char fill) {
  bytes.resize(size, fill);
  return bytes;
}

}  // namespace

std::string MakewildImage(const MakewildFields& fields) {
  std::string bytes(kHostConfigReadSize, fields.fill);
  // Any version other than 4 gets the version-3 offsets.
  const bool v4 = fields.version == 4;
  PutText(bytes, kVersionTextOffset, fields.versionText, fields.versionLengthByte);
  PutText(bytes, v4 ? kV4BbsNameOffset : kV3BbsNameOffset, fields.bbsName,
          fields.bbsNameLengthByte);
  WriteU16(bytes, v4 ? kV4MaxFileAreaOffset : kV3MaxFileAreaOffset, fields.maxFileArea);
  WriteU16(bytes, v4 ? kV4MaxConferenceOffset : kV3MaxConferenceOffset, fields.maxConference);
  return Cut(std::move(bytes), fields.size, fields.fill);
}

std::string UserRecordImage(const UserRecordFields& fields) {
  // At least a whole record, so a `size` of 100 still has room for every field before the cut to
  // 100 bytes.
  std::string bytes(std::max(fields.size, kUserRecordSize), fields.fill);
  PutText(bytes, kNameOffset, fields.name, fields.nameLengthByte);
  PutText(bytes, kProfileOffset, fields.profile, fields.profileLengthByte);
  WriteU16(bytes, kUpgradeWordOffset, fields.upgradeWord);
  WriteU16(bytes, kExpiryOffset, fields.expiryWord);
  WriteU16(bytes, kNewSubWordOffset, fields.newSubWord);
  WriteI32(bytes, kAccountBalanceOffset, fields.accountBalance);
  WriteI32(bytes, kNetmailBalanceOffset, fields.netmailBalance);
  return Cut(std::move(bytes), fields.size, fields.fill);
}

}  // namespace meridane::testing
