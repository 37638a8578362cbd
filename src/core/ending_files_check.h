// `meridane --check` of the files every ending of an order or upgrade
// writes: the caller's record in the user file, the report and the log.
#pragma once

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

// The user file when it could be read; the report and the log (at their
// default places when the configuration names none) when the configuration
// could.
void CheckEndingFiles(const NodeFacts& facts, NodeFindings& findings);

}  // namespace meridane
