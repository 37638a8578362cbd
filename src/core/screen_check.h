// `meridane --check` of the text screens a call shows: each one found must be
// readable by the door's account (a call that cannot show it ends there, after
// whatever it finished was written), and written in CP437, the character set
// the door sends (a screen saved as UTF-8 reaches a CP437 caller as wrong
// characters and a UTF-8 caller encoded twice). Missing screens are start-up's
// finding (core/start_check.h).
#pragma once

#include <string_view>

#include "core/node_facts.h"
#include "core/node_findings.h"

namespace meridane {

void CheckScreens(const NodeFacts& facts, NodeFindings& findings);

// Whether `bytes` read as UTF-8 text with at least one character beyond
// ASCII: every byte above 127 in a well-formed multibyte sequence. Text drawn
// in CP437 almost never is, as its box and block characters stand in runs
// that no UTF-8 sequence makes. The offset of the first such character, or
// npos.
std::size_t FirstUtf8Character(std::string_view bytes);

}  // namespace meridane
