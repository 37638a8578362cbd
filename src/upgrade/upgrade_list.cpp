/*
 * Parses the list into upper-cased, trimmed lines, finds the caller's line, compares the typed
 * code with the words after the name, and builds the bytes that go back without the struck line.
 * Comparisons are exact, so name and code must come in upper-cased. The index DecideFromList
 * returns is handed to UpgradeListBytes, which needs the same, unchanged list.
 */
#include "upgrade/upgrade_list.h"

#include "hostdata/dos_text_lines.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

// Bytes of the PC character set above 127 count as letters: most of them are
// accented letters, and a name going on in one is another caller's name.
bool IsLetterOrDigit(char c) {
  // Where char is signed, bytes above 127 are negative and would fail the last test without the
  // cast.
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte >= 128;
}

bool IsWordSeparator(char c) {
  return kCodeSeparators.find(c) != std::string_view::npos;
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
    if (i == struckLine || list.lines[i].empty()) continue;
    bytes += list.lines[i];
    bytes += "\r\n";
  }
  return bytes;
}

std::string CallerLine(std::string_view upperName, std::string_view code) {
  return std::string(upperName) + kCodeSeparators.front() + std::string(code);
}

bool IsWellFormedCode(std::string_view code) {
  return code.size() >= kMinUpgradeCodeLength && code.find('/') == std::string_view::npos;
}

bool IsCodeInsideName(std::string_view code, std::string_view upperName) {
  // An empty code is found in every name; UpgradeByCode has refused short codes before this.
  return upperName.find(code) != std::string_view::npos;
}

std::optional<std::size_t> FindCallerLine(const UpgradeList& list, std::string_view upperName) {
  const std::string_view name = TrimBlanks(upperName);
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const std::string_view line = list.lines[i];
    if (!line.starts_with(name)) continue;
    // The length is compared first, so the character after the name is read only when there is
    // one.
    if (line.size() == name.size() || !IsLetterOrDigit(line[name.size()])) return i;
  }
  return std::nullopt;
}

bool LineHoldsCode(std::string_view line, std::size_t nameLength, std::string_view code) {
  if (code.empty() || nameLength > line.size()) return false;
  std::string_view rest = line.substr(nameLength);
  // With nameLength 10, "JOHN SMITH ABCD1234, WXYZ9" leaves " ABCD1234, WXYZ9": the first pass
  // takes characters 1 to 8, the second WXYZ9 from ", WXYZ9". Each pass uses up at least one
  // character, so the loop ends.
  while (!rest.empty()) {
    std::size_t start = 0;
    while (start < rest.size() && IsWordSeparator(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsWordSeparator(rest[end])) ++end;
    if (end > start && rest.substr(start, end - start) == code) return true;
    rest = rest.substr(end);
  }
  return false;
}

ListDecision DecideFromList(const UpgradeList& list, std::string_view upperName,
                            std::string_view code) {
  const std::optional<std::size_t> line = FindCallerLine(list, upperName);
  if (!line) return {ListOutcome::NameNotFound, 0};
  // Trimmed as in FindCallerLine, so that the length is that of the name matched there.
  const std::size_t nameLength = TrimBlanks(upperName).size();
  if (LineHoldsCode(list.lines[*line], nameLength, code)) return {ListOutcome::Granted, *line};
  return {ListOutcome::CodeIncorrect, *line};
}

std::string_view RefusalWording(ListOutcome outcome) {
  return outcome == ListOutcome::NameNotFound ? kNameNotFoundWording : kCodeIncorrectWording;
}

}  // namespace meridane
