/*
 * Reads the upgrade list into lines, finds the caller's line, judges the typed code against it and
 * produces the bytes to write back. DecideFromList returns the index of the line it used, and
 * UpgradeListBytes takes such an index to strike that line, so both must be given the same parsed
 * list. Lines are held in upper case and compared exactly, so names and codes must arrive
 * upper-cased.
 */
#include "order_rules/upgrade_list.h"

#include "hostdata/dos_text_lines.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

bool IsWordSeparator(char c) {
  return kCodeSeparators.find(c) != std::string_view::npos;
}

std::string_view TrimSeparators(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kCodeSeparators);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kCodeSeparators);
  return text.substr(first, last - first + 1);
}

}  // namespace

UpgradeList ParseUpgradeList(std::string_view bytes) {
  UpgradeList list;
  for (std::string_view line : SplitDosTextLines(bytes)) {
    list.lines.push_back(UpperCase(TrimBlanks(line)));
  }
  return list;
}

std::string UpgradeListBytes(const UpgradeList& list, std::size_t struckLine) {
  std::string bytes;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    // Empty lines are dropped only here, so an index into this list may not fit the list parsed
    // from the written bytes.
    if (i == struckLine || list.lines[i].empty()) continue;
    bytes += list.lines[i];
    bytes += "\r\n";
  }
  return bytes;
}

std::string CallerLine(std::string_view upperName, std::string_view code) {
  return std::string(upperName) + kCodeSeparators.front() + std::string(code);
}

ListLineParts SplitListLine(std::string_view line) {
  const std::string_view words = TrimSeparators(line);
  // Walks back from the end to the last separator. In "JOHN SMITH, ABCD1234" it stops at 12,
  // giving the code "ABCD1234" and, once the comma is trimmed, the name "JOHN SMITH".
  std::size_t codeStart = words.size();
  while (codeStart > 0 && !IsWordSeparator(words[codeStart - 1])) --codeStart;
  if (codeStart == 0) return {};
  // Both parts are views into `line`, so its text must outlive them.
  return {TrimSeparators(words.substr(0, codeStart)), words.substr(codeStart)};
}

bool IsWellFormedCode(std::string_view code) {
  return code.size() >= kMinUpgradeCodeLength && code.find('/') == std::string_view::npos;
}

bool IsCodeInsideName(std::string_view code, std::string_view upperName) {
  return upperName.find(code) != std::string_view::npos;
}

std::optional<std::size_t> FindCallerLine(const UpgradeList& list, std::string_view upperName) {
  const std::string_view name = TrimBlanks(upperName);
  // Without this test an empty name would match the first line of one word or none, since
  // SplitListLine gives those an empty name.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (SplitListLine(list.lines[i]).name == name) return i;
  }
  return std::nullopt;
}

ListDecision DecideFromList(const UpgradeList& list, std::string_view upperName,
                            std::string_view code) {
  const std::optional<std::size_t> line = FindCallerLine(list, upperName);
  if (!line) return {ListOutcome::NameNotFound, 0};
  // Only the first line with the caller's name is tried; a later line for the same name does not
  // help, even if it holds the typed code.
  if (!code.empty() && SplitListLine(list.lines[*line]).code == code) {
    return {ListOutcome::Granted, *line};
  }
  return {ListOutcome::CodeIncorrect, *line};
}

std::string_view RefusalWording(ListOutcome outcome) {
  return outcome == ListOutcome::NameNotFound ? kNameNotFoundWording : kCodeIncorrectWording;
}

}  // namespace meridane
