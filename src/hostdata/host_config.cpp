#include "hostdata/host_config.h"

#include "hostdata/dos_error.h"
#include "hostdata/little_endian.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// A directory of PATH written as a host name (/srv/bbs): it needs no drive.
bool IsHostName(std::string_view directory) {
  return !directory.empty() && directory.front() == '/' &&
         directory.find('\\') == std::string_view::npos;
}

// The full DOS name of the file in `directory` (upper-cased, trailing blanks
// gone): the current drive goes in front when the directory has none.
std::string FullName(std::string directory, int drive) {
  while (!directory.empty() && directory.back() == ' ') directory.pop_back();
  directory = UpperCase(directory);
  if (IsHostName(directory)) {
    if (directory.back() != '/') directory.push_back('/');
    return directory + std::string(kHostConfigFileName);
  }
  const bool hasDrive = directory.size() >= 3 && directory[1] == ':' && IsSeparator(directory[2]);
  if (!hasDrive) {
    std::string prefix{static_cast<char>('A' + drive - 1), ':', '\\'};
    if (!directory.empty() && IsSeparator(directory.front())) directory.erase(0, 1);
    directory = prefix + directory;
  }
  if (!IsSeparator(directory.back())) directory.push_back('\\');
  return directory + std::string(kHostConfigFileName);
}

// The name under a PATH entry that the search along PATH tried.
std::string PathEntryName(const std::string& entry) {
  std::string name = entry;
  if (!IsSeparator(name.back())) name.push_back(name.find('\\') == std::string::npos ? '/' : '\\');
  return name + std::string(kHostConfigFileName);
}

}  // namespace

HostConfigParse ParseHostConfig(std::string_view first1280Bytes) {
  HostConfigParse result;
  HostConfig& config = result.config;
  const std::string_view bytes = first1280Bytes.substr(0, kHostConfigReadSize);
  const std::string versionText = ReadPrefixedText(bytes, kVersionTextOffset, kVersionTextField);
  if (versionText.starts_with('4')) {
    config.version = 4;
  } else if (Contains(versionText, "3.")) {
    config.version = 3;
  } else {
    result.failureMessage = std::string(kUnsupportedVersionMessage) + versionText;
    return result;
  }
  const bool v4 = config.version == 4;
  config.bbsName = ReadPrefixedText(bytes, v4 ? kV4BbsNameOffset : kV3BbsNameOffset, kBbsNameField);
  const std::uint16_t limit = v4 ? kV4MaxNumber : kV3MaxNumber;
  const auto inRange = [limit](std::uint16_t value) -> std::uint16_t {
    return value > limit ? 0 : value;
  };
  config.maxFileArea = inRange(ReadU16(bytes, v4 ? kV4MaxFileAreaOffset : kV3MaxFileAreaOffset));
  config.maxConference =
      inRange(ReadU16(bytes, v4 ? kV4MaxConferenceOffset : kV3MaxConferenceOffset));
  if (config.maxConference == 0) {
    result.failureMessage = std::string(kNoMaxConferenceMessage);
  } else if (config.maxFileArea == 0) {
    result.failureMessage = std::string(kNoMaxFileAreaMessage);
  }
  return result;
}

HostConfigLoad LoadHostConfig(const DosFiles& files) {
  HostConfigLoad load;
  const CurrentDirectoryResult current = files.CurrentDirectory();
  std::string directory;
  // The file is read where the search found it, by the name the search
  // tried: the upper-cased full name is for the sysop's eyes, and resolving
  // it again would list every directory above the node case-blind (and
  // could pick a sibling spelled in capitals).
  std::string foundAt(kHostConfigFileName);
  if (files.CountMatchingFiles(kHostConfigFileName) > 0) {
    directory = current.path;
  } else {
    const FindResult found = files.FindAlongPath(kHostConfigFileName);
    if (found.error != 0) {
      load.failureMessage = std::string(kNoHostConfigMessage);
      return load;
    }
    directory = found.directory;
    foundAt = PathEntryName(found.directory);
  }
  load.fullName = FullName(directory, current.drive);
  const ReadResult read = files.ReadFile(foundAt, kHostConfigReadSize);
  if (read.error == kDosFileNotFound || read.error == kDosPathNotFound) {
    load.failureMessage = std::string(kNoHostConfigMessage);
    return load;
  }
  if (read.error != 0) {
    load.dosError = read.error;
    return load;
  }
  HostConfigParse parsed = ParseHostConfig(read.bytes);
  load.config = std::move(parsed.config);
  load.failureMessage = std::move(parsed.failureMessage);
  return load;
}

}  // namespace meridane
