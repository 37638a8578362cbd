#include "upgrade/upgrade_grant.h"

#include "hostdata/dos_error.h"
#include "hostdata/file_lock.h"

namespace meridane {
namespace {

bool IsMissing(int error) {
  return error == kDosFileNotFound || error == kDosPathNotFound;
}

}  // namespace

ListStrike StrikeUpgradeLine(const DosFiles& files, std::string_view listPath,
                             std::string_view upperName, std::string_view code,
                             const BeforeStrike& beforeStrike) {
  // Without a list there is nothing to lock, and the lock file is not to be
  // created in a place the sysop never set up.
  if (!files.Exists(listPath)) return {ListOutcome::NameNotFound, 0};

  // Nothing is lost when a caller who has hung up is not upgraded: the code
  // stays in the list.
  const FileLock lock(files, listPath, FileLock::Wait::UntilHangUp);
  if (!lock.held()) return {ListOutcome::NameNotFound, lock.error()};

  const ReadResult read = files.ReadFile(listPath, SIZE_MAX, Links::Guarded);
  if (IsMissing(read.error)) return {ListOutcome::NameNotFound, 0};
  if (read.error != 0) return {ListOutcome::NameNotFound, read.error};

  const UpgradeList list = ParseUpgradeList(read.bytes);
  const ListDecision decision = DecideFromList(list, upperName, code);
  if (decision.outcome != ListOutcome::Granted) return {decision.outcome, 0};

  if (beforeStrike) beforeStrike(list.lines[decision.callerLine]);
  const int error = files.ReplaceFile(listPath, UpgradeListBytes(list, decision.callerLine), true,
                                      Links::Guarded);
  return {ListOutcome::Granted, error};
}

void UpgradeRecord(UserRecord& record, int hostVersion, std::string_view upgradeProfile,
                   int upgradeMin) {
  if (hostVersion == 4) {
    ApplyUpgradeChange(record, upgradeProfile, upgradeMin);
    return;
  }
  if (!upgradeProfile.empty()) record.SetLine(kProfileEntry, std::string(upgradeProfile));
  // Entry 8 of the text form is a number the host reads with the profile.
  if (upgradeMin > 0) record.SetLine(kExpiryEntry, std::to_string(upgradeMin));
}

int SaveUpgradedProfile(UserRecord& record, const DosFiles& files, std::string_view userPath,
                        int hostVersion, std::string_view upgradeProfile, int upgradeMin) {
  UpgradeRecord(record, hostVersion, upgradeProfile, upgradeMin);
  return WriteUserFile(record, files, userPath, hostVersion);
}

UpgradeGrant GrantUpgrade(const DosFiles& files, std::string_view listPath,
                          std::string_view upperName, std::string_view code, UserRecord& record,
                          std::string_view userPath, int hostVersion,
                          std::string_view upgradeProfile, int upgradeMin,
                          const BeforeStrike& beforeStrike) {
  const ListStrike strike = StrikeUpgradeLine(files, listPath, upperName, code, beforeStrike);
  if (strike.error != 0 || strike.outcome != ListOutcome::Granted) {
    return {strike.outcome, strike.error, false};
  }
  const int error =
      SaveUpgradedProfile(record, files, userPath, hostVersion, upgradeProfile, upgradeMin);
  return {ListOutcome::Granted, error, error != 0};
}

}  // namespace meridane
