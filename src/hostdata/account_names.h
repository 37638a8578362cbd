// The names of accounts and groups, for the messages that name a file's
// owner. Read from /etc/passwd and /etc/group: the door is a static program
// and cannot ask the system's other name services.
#pragma once

#include <sys/types.h>

#include <string>

namespace meridane {

// The account's name, or its number when the file does not name it.
std::string AccountName(uid_t uid);
// The group's name, or its number when the file does not name it.
std::string GroupName(gid_t gid);

}  // namespace meridane
