// `meridane --check` of the text screens a call shows: each one found must be
// readable by the door's account (a call that cannot show it ends there, after
// whatever it finished was written), and written in CP437, the character set
// the door sends (a screen saved as UTF-8 reaches a CP437 caller as wrong
// characters and a UTF-8 caller encoded twice). Missing screens are start-up's
// finding (core/start_check.h).
#pragma once

#include <string>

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

// The same judgement over a file fed a block at a time; a sequence cut by a
// block's end is carried into the next, so memory does not grow with the file.
class Utf8Scan {
 public:
  // `last`: no more bytes follow.
  void Feed(std::string_view block, bool last);
  // Some byte above 127 stands outside any well-formed sequence: not UTF-8.
  bool Broken() const { return broken_; }
  // The offset of the first multibyte character, or npos (none, or not UTF-8).
  std::size_t First() const;

 private:
  std::size_t offset_ = 0;
  std::size_t first_ = std::string_view::npos;
  bool broken_ = false;
  std::string carry_;
};

}  // namespace meridane
