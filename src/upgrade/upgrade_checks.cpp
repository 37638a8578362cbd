/*
 * Looks at the upgrade list's directory, then the file, then whether it can be written, each step
 * only when the one before passed.
 */
#include "upgrade/upgrade_checks.h"

#include <string_view>

#include "core/file_write_check.h"

namespace meridane {
namespace {

constexpr std::string_view kNoUpgradeList =
    "Unable to locate MERIDANE.LST: every upgrade code would be refused (\"your name was not "
    "found in the upgrade list\").";

}  // namespace

void CheckUpgradeSteps(const NodeFacts& facts, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.upgradeMode || config.listFilePath.empty()) return;
  if (findings.DirectoryMissing("LISTPATH=", config.listFilePath)) return;
  // StrikeUpgradeLine takes a missing list for a name not found, with error 0, so a grant reports
  // no error for it.
  if (!facts.files.Exists(config.listFilePath)) {
    findings.Problem("LISTPATH=", kNoUpgradeList, config.listFilePath);
    return;
  }
  CheckWritable(facts.mayWrite, findings, "LISTPATH=", config.listFilePath, "the upgrade list",
                Writing::Replaced, true);
}

}  // namespace meridane
