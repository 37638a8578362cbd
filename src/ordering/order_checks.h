// `meridane --check` of what a card order meets after start-up, in the
// order it meets it: the menus' prices, the range of an amount the caller
// types, the bad-card list, and the authorisation program with its request
// and reply files. main() hands it to the check as one of its NodeChecks.
#pragma once

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

// Nothing to say when the configuration takes no card orders.
// REQUIRES: facts.haveConfig.
void CheckOrderSteps(const NodeFacts& facts, NodeFindings& findings);

}  // namespace meridane
