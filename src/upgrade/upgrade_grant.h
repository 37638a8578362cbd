// The grant of an upgrade code against the list file, safe with several nodes
// at once. The list is read, searched and rewritten under an exclusive lock on
// its lock file (hostdata/file_lock.h), and the new list replaces the old one
// atomically with its permissions kept, so two nodes granting at the same
// moment keep each other's strike and one code typed on two nodes at once is
// granted once.
//
// The list is written before the user file: an upgrade is only ever given for
// a line that is gone from the list. Should the user file then fail, the code
// is spent without an upgrade and the error ends the door for the sysop to
// see; the other order could give an upgrade while its code stayed usable.
// The grant is the writes of a durable change (core/durable_change.h): its
// journal is written through BeforeStrike, under the lock, once the grant is
// decided and before the list changes, so that the sysop learns of a spent
// code whatever stops the door.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/user_record.h"
#include "order_rules/upgrade_list.h"

namespace meridane {

struct ListStrike {
  ListOutcome outcome = ListOutcome::NameNotFound;
  // 0, or the file services' error number; when not 0 the list is as it was
  // and `outcome` says nothing.
  int error = 0;
};

// Called under the list's lock once the grant is decided, with the caller's
// line as the list holds it (upper-cased, trimmed), before anything changes.
// It may end the door (the lock is let go as the stack unwinds).
using BeforeStrike = std::function<void(const std::string& callerLine)>;

// Under the list's lock: reads the list at `listPath` (a DOS or host name),
// decides for the caller named `upperName` and the well-formed `code`, and
// when granted calls `beforeStrike` and replaces the list without the
// caller's line. A missing list is no error: every caller's name is not
// found in it.
ListStrike StrikeUpgradeLine(const DosFiles& files, std::string_view listPath,
                             std::string_view upperName, std::string_view code,
                             const BeforeStrike& beforeStrike = {});

// The upgrade made to the record in memory only (see SaveUpgradedProfile).
void UpgradeRecord(UserRecord& record, int hostVersion, std::string_view upgradeProfile,
                   int upgradeMin);

// Gives the caller the upgrade profile in the user file at `userPath`.
// Version 3: entry 12 becomes `upgradeProfile` and, when `upgradeMin` is above
// 0, entry 8 its decimal digits; the text lines are saved. Version 4: the
// record's profile and upgrade word (hostdata/user_record.h SaveUpgradeChange).
// `upgradeProfile` is the profile without blanks around it.
int SaveUpgradedProfile(UserRecord& record, const DosFiles& files, std::string_view userPath,
                        int hostVersion, std::string_view upgradeProfile, int upgradeMin);

struct UpgradeGrant {
  ListOutcome outcome = ListOutcome::NameNotFound;
  int error = 0;                // the first failure; 0 when everything was written
  bool userFileFailed = false;  // the failure was the user file's
};

// StrikeUpgradeLine, then, only when the caller's line is gone from the
// written list, SaveUpgradedProfile.
UpgradeGrant GrantUpgrade(const DosFiles& files, std::string_view listPath,
                          std::string_view upperName, std::string_view code, UserRecord& record,
                          std::string_view userPath, int hostVersion,
                          std::string_view upgradeProfile, int upgradeMin,
                          const BeforeStrike& beforeStrike = {});

}  // namespace meridane
