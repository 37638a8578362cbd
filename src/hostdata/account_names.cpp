/*
 * Scans a colon-separated account file line by line for a number, falling back to the number's own
 * digits.
 */
#include "hostdata/account_names.h"

#include <fstream>

namespace meridane {
namespace {

// The first field of the line of `file` whose third field is `number`.
std::string NameOf(const char* file, unsigned long number) {
  const std::string wanted = std::to_string(number);
  std::ifstream entries(file);
  std::string line;
  while (std::getline(entries, line)) {
    const std::size_t nameEnd = line.find(':');
    if (nameEnd == std::string::npos) continue;
    const std::size_t idStart = line.find(':', nameEnd + 1);
    if (idStart == std::string::npos) continue;
    const std::size_t idEnd = line.find(':', idStart + 1);
    // In "root:x:0:0" the third field is "0" and "root" is returned. If that field ends the line,
    // idEnd is npos and substr stops at the line's end.
    if (line.substr(idStart + 1, idEnd - idStart - 1) == wanted) return line.substr(0, nameEnd);
  }
  return wanted;
}

}  // namespace

std::string AccountName(uid_t uid) {
  return NameOf("/etc/passwd", uid);
}

std::string GroupName(gid_t gid) {
  return NameOf("/etc/group", gid);
}

}  // namespace meridane
