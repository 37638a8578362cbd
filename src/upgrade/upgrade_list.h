// The upgrade list (MERIDANE.LST): the sysop's text file of granted upgrades,
// one a line, each the caller's name as the user record writes it followed by
// the code the sysop mailed (after a blank, several blanks or a comma). Case
// does not matter and blanks around a line are ignored. The door reads the
// lines here and the sysop's tool writes them here (CallerLine).
//
// These are the rules alone, on bytes and texts; taking the lock, reading and
// replacing the file are in upgrade/upgrade_grant.h.
//
// A code must be the caller's own code, not a piece of some line: the caller's
// line is the first that begins with the caller's whole name (followed by the
// end of the line or by a character that is neither a letter nor a digit, so
// JOHN never takes the line of JOHNNY WALKER), and the typed code must equal
// one of the words after the name on that line. Every line is held and every
// line but the caller's is written back, however long the list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

inline constexpr std::string_view kUpgradeListName = "MERIDANE.LST";
inline constexpr std::size_t kMinUpgradeCodeLength = 4;

// The two endings of a refusal after " Sorry, " + first name.
inline constexpr std::string_view kNameNotFoundWording =
    ", your name was not found in the upgrade list.";
inline constexpr std::string_view kCodeIncorrectWording =
    ", you have entered your upgrade code incorrectly.";

// What stands between the name and a code on a line, and between codes: a
// blank or a comma, one or several.
inline constexpr std::string_view kCodeSeparators = " ,";

struct UpgradeList {
  // Every line of the file in order, upper-cased, blanks at both ends removed;
  // an empty line keeps its place.
  std::vector<std::string> lines;
};

// The list from the file's bytes (CR LF, LF or CR line ends; a ^Z ends it).
UpgradeList ParseUpgradeList(std::string_view bytes);

// The list as it is written back without line `struckLine` (0-based; pass
// lines.size() or more to strike nothing): every other non-empty line, in
// order, each ended by CR LF.
std::string UpgradeListBytes(const UpgradeList& list, std::size_t struckLine);

// The line for a caller's code as the sysop's tool adds it: the upper-cased
// name, one blank, the code ("JOHN SMITH ABCD1234"). The door takes it for
// that caller when nothing before it in the list is theirs.
std::string CallerLine(std::string_view upperName, std::string_view code);

// A typed code the list is looked at for: at least 4 characters and no "/".
// `code` is the typed line upper-cased and trimmed.
bool IsWellFormedCode(std::string_view code);

// Whether `code` occurs in `upperName`, the caller's upper-cased name; such a
// code (the caller's surname, say) is refused before the list is searched.
bool IsCodeInsideName(std::string_view code, std::string_view upperName);

// The index of the caller's line: the first line that begins with `upperName`
// (the caller's upper-cased name, blanks around it not counted) followed by
// the end of the line or by a character that is neither a letter nor a digit.
// A caller without a name has no line.
std::optional<std::size_t> FindCallerLine(const UpgradeList& list, std::string_view upperName);

// Whether `code` equals one of the words of `line` after its first
// `nameLength` characters; words are separated by blanks and commas.
bool LineHoldsCode(std::string_view line, std::size_t nameLength, std::string_view code);

enum class ListOutcome {
  Granted,        // the caller's line holds the code
  NameNotFound,   // no line is the caller's (also: no list)
  CodeIncorrect,  // the caller's line does not hold the code
};

struct ListDecision {
  ListOutcome outcome = ListOutcome::NameNotFound;
  std::size_t callerLine = 0;  // meaningful unless NameNotFound
};

// What the list says about `code` for the caller named `upperName`.
ListDecision DecideFromList(const UpgradeList& list, std::string_view upperName,
                            std::string_view code);

// The refusal's ending for an outcome: the "not found" wording only when no
// line is the caller's; every other refusal is told the code was wrong.
std::string_view RefusalWording(ListOutcome outcome);

}  // namespace meridane
