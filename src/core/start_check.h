// `meridane --check` of what start-up reads, in start-up's order: the
// configuration (found as start-up finds it, read and validated, with the
// lines start-up passes over or reads otherwise than they look), DOOR.SYS,
// MAKEWILD.DAT, the caller's user file and the profiles written into a
// version-4 record. Unlike start-up it goes on past a problem, and keeps
// what it could read for the checks of the later steps.
#pragma once

#include <string_view>

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

// Fills `facts` with what could be read; `commandLine` names the
// configuration as for a call.
void CheckStartUp(std::string_view commandLine, NodeFacts& facts, NodeFindings& findings);

}  // namespace meridane
