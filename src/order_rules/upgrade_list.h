// The upgrade list (MERIDANE.LST): the sysop's text file of granted upgrades,
// one a line, each the caller's name as the user record writes it followed by
// the code the sysop mailed (after a blank, several blanks or a comma). Case
// does not matter and blanks around a line are ignored. The door reads the
// lines here and the sysop's tool writes them here (CallerLine).
//
// These are the rules alone, on bytes and texts; taking the lock, reading and
// replacing the file are in upgrade/upgrade_grant.h.
//
// A code must be the caller's own code, not a piece of some line: a line is
// read as a name and a code, the code its last word and the name all before
// it. The caller's line is the first whose name is the caller's whole name,
// so JOHN never takes the line of JOHN SMITH nor of JOHNNY WALKER, and the
// typed code must be that line's code, never a word of its name (a caller who
// knew another's surname would otherwise spend that caller's code). The door
// and the sysop's tool both find a caller's line with FindCallerLine, so the
// line the sysop adds or removes for a name is the one the door takes. Every
// line is held and every line but the caller's is written back, however long
// the list.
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
// that caller when nothing before it in the list is theirs, provided the name
// reads back as itself (see SplitListLine).
std::string CallerLine(std::string_view upperName, std::string_view code);

// A line of the list as its name and its code: the code is the last word
// (words are separated by blanks and commas), the name everything before it
// without the separators that end it. Separators at both ends of the line
// do not count. A line of one word or none has neither.
struct ListLineParts {
  std::string_view name;
  std::string_view code;
};
ListLineParts SplitListLine(std::string_view line);

// A typed code the list is looked at for: at least 4 characters and no "/".
// `code` is the typed line upper-cased and trimmed.
bool IsWellFormedCode(std::string_view code);

// Whether `code` occurs in `upperName`, the caller's upper-cased name; such a
// code (the caller's surname, say) is refused before the list is searched.
bool IsCodeInsideName(std::string_view code, std::string_view upperName);

// The index of the caller's line: the first line whose name (SplitListLine)
// is `upperName`, the caller's upper-cased name with the blanks around it not
// counted, character for character. A line whose name only begins with the
// caller's is another caller's. A caller without a name has no line.
std::optional<std::size_t> FindCallerLine(const UpgradeList& list, std::string_view upperName);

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
// line is the caller's; every other refusal is told the code was wrong. As
// the caller's line is the one with the caller's whole name, which wording a
// caller gets says nothing of the lines of other callers.
std::string_view RefusalWording(ListOutcome outcome);

}  // namespace meridane
