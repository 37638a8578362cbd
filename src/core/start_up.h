// The door's start-up, from the command line to the welcome, in its fixed
// order: the error trap, the configuration (found, read and checked), DOOR.SYS,
// MAKEWILD.DAT, the caller's user file, the connection and the status rows,
// then the welcome. Any problem found before the welcome ends the door before
// the caller sees anything.
#pragma once

#include <string>
#include <string_view>

#include "core/door_config.h"
#include "core/door_context.h"
#include "hostdata/dos_files.h"
#include "order_rules/report_format.h"

namespace meridane {

// The whole start-up and, through the welcome, the whole call. Never returns:
// every path ends in an exit of core/door_exit.h.
[[noreturn]] void StartDoor(DoorContext& ctx, std::string_view commandLine);

// The one place where the door ends: runs StartDoor and returns once an exit
// has done its steps.
void RunDoor(DoorContext& ctx, std::string_view commandLine);

// The caller's user file in the current directory: USERREC.BIN when it
// exists, else USERINFO.DAT, as a full DOS name (C:\BBS\NODE1\USERREC.BIN,
// C:\USERREC.BIN in the root). `path` is empty when neither exists; `error` is
// the file services' error when the current directory could not be told.
struct UserFileLocation {
  std::string path;
  int error = 0;
};
UserFileLocation LocateUserFile(const DosFiles& files);

// Which profile the door would write into a version-4 record (NEWSUBSEC=
// other than NONE, for subscriptions; UPGRADESEC=, for upgrades) is longer
// than the record's field. Nothing on a version-3 host.
struct LongProfiles {
  bool newSubSec = false;
  bool upgradeSec = false;
  bool Any() const { return newSubSec || upgradeSec; }
};
LongProfiles FindLongProfiles(const DoorConfig& config, int hostVersion);

inline constexpr std::string_view kNoUserFileMessage =
    " Unable to locate USERREC.BIN or USERINFO.DAT file.";
inline constexpr std::string_view kFossilFailureMessage = " Unable to initialize FOSSIL port.";
inline constexpr std::string_view kLongProfileMessage =
    " Config file security profile is longer than 10 characters.";
// Said on the sysop's side, before the host path, when start-up has kept
// aside a journal it could not read (core/journal_recovery.h): the words of
// the report's entry, set in by one blank as the door's other lines there.
inline constexpr std::string_view kUnreadableJournalMessage =
    kUnreadableJournalLabel.substr(kEntryIndent.size() - 1);
// Said on the sysop's side when start-up has kept aside a journal that named
// files other than the node's: the kept path, then why.
inline constexpr std::string_view kMismatchedJournalMessage =
    kMismatchedJournalLabel.substr(kEntryIndent.size() - 1);
static_assert(kUnreadableJournalLabel.starts_with(kEntryIndent) &&
              kMismatchedJournalLabel.starts_with(kEntryIndent));

}  // namespace meridane
