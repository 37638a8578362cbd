// The fixed lines of the order menu's screen: the centred title with its
// underline, the accepted cards three to a line, and the head of the listing.
// Texts are bytes of the PC character set; byte 205 is the double line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "order_rules/card_checks.h"
#include "order_rules/order_item.h"

namespace meridane {

// The double horizontal line of the PC character set.
inline constexpr char kDoubleLine = '\xCD';

// bbsName + " Subscription Menu" or " Online Order Menu".
std::string MenuTitle(std::string_view bbsName, TransactionKind kind);

// The title and its underline, both indented by (80 - length) / 2 blanks
// (none when the title is 80 characters or longer).
struct TitleLines {
  std::string title;      // shown in white
  std::string underline;  // shown in red: one byte 205 per character of the title
};
TitleLines MakeTitleLines(std::string_view title);

// The names of the accepted card types in their fixed order, each padded to
// 26 characters, gathered into lines of at most three names.
std::vector<std::string> AcceptedCardLines(const AcceptedCards& accepted);

inline constexpr std::string_view kCardsHeading = "Credit cards accepted here:";
inline constexpr std::string_view kTransactionsHeading = " Available transactions: ";
inline constexpr std::string_view kColumnsHeading = " Choice  Amount     Description";
// The rule under the column heading, in red.
std::string ColumnRule();

inline constexpr std::string_view kChoicePrompt = " Enter your choice or [0] to quit: ";
inline constexpr std::string_view kNotAvailableMessage =
    " Your choice is not available -- try again.";
inline constexpr std::string_view kConfirmPrompt = "Is this correct? [Y/N]: ";

}  // namespace meridane
