// Builds the host's binary files from their fields, for tests and for the
// example node (tools/make_host_files.cpp): MAKEWILD.DAT in either generation
// and the version-4 user record USERREC.BIN. Every byte not named here is 0
// unless `fill` says otherwise, so a test can see that the door leaves the
// other bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace meridane::testing {

struct MakewildFields {
  int version = 4;  // 3 or 4: which offsets the name and the maxima go to
  std::string versionText = "4.10";
  std::string bbsName = "Coinvale BBS";
  std::uint16_t maxFileArea = 20;
  std::uint16_t maxConference = 10;
  // Length bytes as stored; -1 means the text's own length.
  int versionLengthByte = -1;
  int bbsNameLengthByte = -1;
  std::size_t size = 1280;  // bytes in the file
  char fill = 0;            // the other bytes
};

std::string MakewildImage(const MakewildFields& fields);

struct UserRecordFields {
  std::string name = "JOHN SMITH";
  std::string profile = "NEWUSER";
  std::uint16_t expiryWord = 46376;  // 12/22/2026
  std::uint16_t upgradeWord = 0;     // offset 543
  std::uint16_t newSubWord = 0;      // offset 636
  std::int32_t accountBalance = 0;   // cents
  std::int32_t netmailBalance = 0;
  int nameLengthByte = -1;  // -1: the name's own length
  int profileLengthByte = -1;
  std::size_t size = 671;  // bytes in the file; beyond 671 they are the host's
  char fill = 0;
};

std::string UserRecordImage(const UserRecordFields& fields);

}  // namespace meridane::testing
