// MERIDANE.LST as the sysop wrote it (or anything), and a caller's name and
// typed code: the first line of the input is the name, the second the code,
// the rest the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/text_helpers.h"
#include "order_rules/upgrade_list.h"

namespace {

std::string_view TakeLine(std::string_view& bytes) {
  const std::size_t end = bytes.find('\n');
  const std::string_view line = bytes.substr(0, end);
  bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  return line;
}

std::vector<std::string> NonEmpty(const meridane::UpgradeList& list, std::size_t struck) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (i != struck && !list.lines[i].empty()) kept.push_back(list.lines[i]);
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string name(TakeLine(bytes));
  const std::string code(TakeLine(bytes));

  const meridane::UpgradeList list = meridane::ParseUpgradeList(bytes);
  meridane::IsWellFormedCode(code);
  meridane::IsCodeInsideName(code, name);
  const meridane::ListDecision decision = meridane::DecideFromList(list, name, code);
  meridane::RefusalWording(decision.outcome);

  std::size_t struck = list.lines.size();
  if (decision.outcome != meridane::ListOutcome::NameNotFound) {
    if (decision.callerLine >= list.lines.size()) std::abort();
    // The caller's line is the one with the caller's whole name, and a code
    // granted is that line's code, never a word of its name.
    const meridane::ListLineParts parts = meridane::SplitListLine(list.lines[decision.callerLine]);
    if (parts.name != meridane::TrimBlanks(name)) std::abort();
    if (decision.outcome == meridane::ListOutcome::Granted) {
      if (parts.code != code) std::abort();
      struck = decision.callerLine;
    }
  }
  // The rewritten list, read again, holds every other line and nothing more
  // (a line read back is still upper-cased and trimmed, so it comes back as is).
  const std::string rewritten = meridane::UpgradeListBytes(list, struck);
  const meridane::UpgradeList again = meridane::ParseUpgradeList(rewritten);
  if (NonEmpty(again, again.lines.size()) != NonEmpty(list, struck)) std::abort();
  return 0;
}
