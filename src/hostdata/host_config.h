// MAKEWILD.DAT, the host's own configuration: which generation of the host
// the door serves (3 or 4, deciding the form of the user file), the BBS's
// name, and the host's highest conference and file-area numbers, which must
// both be set for the door to run. Only the first 1280 bytes are read; the
// layout is written up in docs/makewild-dat.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"

namespace meridane {

struct HostConfig {
  int version = 0;  // 3 or 4
  std::string bbsName;
  std::uint16_t maxFileArea = 0;
  std::uint16_t maxConference = 0;
};

inline constexpr std::string_view kHostConfigFileName = "MAKEWILD.DAT";
inline constexpr std::size_t kHostConfigReadSize = 1280;

// Offsets in the file.
inline constexpr std::size_t kVersionTextOffset = 0;
inline constexpr std::size_t kVersionTextField = 5;
inline constexpr std::size_t kBbsNameField = 30;
inline constexpr std::size_t kV3BbsNameOffset = 64;
inline constexpr std::size_t kV4BbsNameOffset = 99;
inline constexpr std::size_t kV3MaxFileAreaOffset = 801;
inline constexpr std::size_t kV3MaxConferenceOffset = 803;
inline constexpr std::size_t kV4MaxFileAreaOffset = 1105;
inline constexpr std::size_t kV4MaxConferenceOffset = 1107;
// Larger maxima are taken as 0 (not set).
inline constexpr std::uint16_t kV3MaxNumber = 1000;
inline constexpr std::uint16_t kV4MaxNumber = 32760;

// The failure messages; the door shows them on the local screen and ends
// through its error exit.
inline constexpr std::string_view kNoHostConfigMessage =
    "Unable to locate MAKEWILD.DAT in the DOS path.";
inline constexpr std::string_view kUnsupportedVersionMessage = "Unsupported MAKEWILD version: ";
inline constexpr std::string_view kNoMaxConferenceMessage =
    "Unable to determine maximum conference number.";
inline constexpr std::string_view kNoMaxFileAreaMessage =
    "Unable to determine maximum file areas number.";

struct HostConfigParse {
  HostConfig config;
  std::string failureMessage;  // "" when the file is good
};

// Reads and checks the file's first bytes (a shorter file reads as zeros
// beyond its end). The version text (length-prefixed at offset 0) beginning
// with "4" means version 4, else holding "3." means 3, else the version is
// unsupported; then the maxima are checked, the conference first.
HostConfigParse ParseHostConfig(std::string_view first1280Bytes);

struct HostConfigLoad {
  HostConfig config;
  std::string failureMessage;  // "" when loaded; else the message to show
  int dosError = 0;            // the file services' error when reading failed
  std::string fullName;        // the DOS name the file was read from (C:\BBS\MAKEWILD.DAT)

  bool Ok() const { return failureMessage.empty() && dosError == 0; }
};

// Finds MAKEWILD.DAT (the current directory, then along PATH), builds its
// full DOS name, reads its first 1280 bytes and checks them. A failure gives
// either a message (file missing, unsupported version, a maximum not set) or
// a DOS error number from reading (no message), never both.
HostConfigLoad LoadHostConfig(const DosFiles& files);

}  // namespace meridane
