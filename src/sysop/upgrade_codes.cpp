/*
 * Draws random upgrade codes and judges a code or a caller's name against the rules of the list.
 * The functions share no state and leave the list as it is. The two checks stop at the first rule
 * broken and return its message, so an empty string means nothing was found against the input.
 */
#include "sysop/upgrade_codes.h"

#include <sys/random.h>

#include <cerrno>

namespace meridane {

std::optional<std::string> DrawUpgradeCode() {
  static_assert(kCodeAlphabet.size() == 32, "a byte's low five bits pick a character evenly");
  unsigned char bytes[kDrawnCodeLength];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on from `got` until no byte
  // is left unset.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string code;
  // Eight byte values lead to each character: 0x03, 0x23 and 0xE3 all give index 3, a D.
  for (unsigned char byte : bytes) code += kCodeAlphabet[byte & 31];
  return code;
}

std::string CodeProblem(std::string_view code, std::string_view upperName) {
  if (code.find_first_of(kCodeSeparators) != std::string_view::npos ||
      code.find('\t') != std::string_view::npos) {
    return "a code is one word";
  }
  // Unsigned, so bytes from 0x80 up pass; as negative chars they would be refused.
  for (unsigned char c : code) {
    if (c < 0x21 || c == 0x7f) return "a code holds no control characters";
  }
  if (!IsWellFormedCode(code)) {
    return "a code has at least " + std::to_string(kMinUpgradeCodeLength) + " characters and no /";
  }
  if (IsCodeInsideName(code, upperName)) return "the code is part of the caller's name";
  return "";
}

std::string NewLineProblem(const UpgradeList& list, std::string_view upperName) {
  bool letters = false;
  for (unsigned char c : upperName) {
    if (c < 0x20 || c == 0x7f) return "a name holds no control characters";
    // Only A to Z count, so a name still in lower case is refused below.
    if (c >= 'A' && c <= 'Z') letters = true;
  }
  if (!letters) return "give the caller's name as the user record holds it";
  // Any code stands for the drawn one: the name is all before the last word.
  if (SplitListLine(CallerLine(upperName, "CODE")).name != upperName) {
    return "the door cannot read the name '" + std::string(upperName) +
           "' back from a line (a name neither begins nor ends with a comma)";
  }
  if (const auto line = FindCallerLine(list, upperName)) {
    return "the door already takes the line '" + list.lines[*line] + "' for " +
           std::string(upperName) + " (remove it first)";
  }
  return "";
}

std::optional<std::size_t> FindLongerNameLine(const UpgradeList& list, std::string_view upperName) {
  // Every name starts with the empty text, so the first named line would match.
  if (upperName.empty()) return std::nullopt;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const std::string_view name = SplitListLine(list.lines[i]).name;
    if (name.size() > upperName.size() && name.starts_with(upperName)) return i;
  }
  return std::nullopt;
}

}  // namespace meridane
