// `meridane --check` of the door's own settings in the environment
// (MERIDANE_IDLE, MERIDANE_CHARSET, MERIDANE_STALL, MERIDANE_CCBATCH_LIMIT,
// MERIDANE_SEAL_KEY). A value the door does not understand is passed over
// for the default, which the sysop would not see: the check says so. A seal
// key that cannot be loaded is a problem, as a call would meet it.
#pragma once

#include "core/node_findings.h"
#include "hostdata/environment.h"

namespace meridane {

void CheckSettings(const Environment& environment, NodeFindings& findings);

}  // namespace meridane
