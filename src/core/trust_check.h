// `--check`'s word on the trust rule (hostdata/trust_rule.h): every file a
// call would read, write, run or recover from that the rule refuses is a
// problem, in the words the sysop's line of a refused start uses.
#pragma once

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

void CheckTrust(const NodeFacts& facts, std::string_view commandLine, NodeFindings& findings);

}  // namespace meridane
