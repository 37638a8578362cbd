// `meridane --check` of what an upgrade by code meets: the upgrade list,
// read when a caller types a code and rewritten beside itself (under its
// lock file) when one is granted. main() hands it to the check as one of its
// NodeChecks.
#pragma once

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

// Nothing to say when the configuration offers no upgrade.
// REQUIRES: facts.haveConfig.
void CheckUpgradeSteps(const NodeFacts& facts, NodeFindings& findings);

}  // namespace meridane
