// The card of a confirmed order: its number, its expiry, the cardholder, the
// mailing address and the telephone, each answer cleaned to its characters
// and checked for form; then the local card checks send the order on. The
// address and telephone outlive a card, so another card of the same call is
// not asked for them again.
#pragma once

#include <string_view>

#include "core/door_context.h"
#include "order_rules/order_item.h"

namespace meridane {

// Never returns: ends in AuthorizeOrder for an accepted card, in
// FinishExpiredCard or FinishBadCard, in the order menu when the caller wants
// to use another card of a type the door accepts, or in DoorExit when the
// caller quits (an answer of 0, a fourth try at the name, no other card).
[[noreturn]] void RunCardDialogue(DoorContext& ctx, const OrderChoice& choice);

// The name and the address with it are asked at most this many times.
inline constexpr int kMaxNamePasses = 3;

inline constexpr std::string_view kCardNumberPrompt = "Enter credit card # : ";
inline constexpr std::string_view kWrongCardFormatLine =
    "        Wrong card format! -- press [ENTER] to quit";
inline constexpr std::string_view kExpiryPrompt = "Expiration date [MM/YY]: ";
inline constexpr std::string_view kWrongDateLine = "                       Wrong date format!";
inline constexpr std::string_view kNameRequestLine =
    "Please enter the name of the credit card user as it appears on card.";
inline constexpr std::string_view kNamePrompt = "Cardholder name: ";
inline constexpr std::string_view kIncompleteNameLine =
    "Complete response required - please begin again.";
inline constexpr std::string_view kAddressLines[] = {
    "Please enter your mailing address.    Put your street address",
    "on the first line, and your apartment or rural route on the",
    "second line.  Leave it blank if you don't need to use it.",
};
inline constexpr std::string_view kThirdLineLine =
    "The THIRD line is for your City, State, and ZIPcode.";
inline constexpr std::string_view kAddress1Prompt = "Address  line 1: ";
inline constexpr std::string_view kAddress2Prompt = "Optional line 2: ";
inline constexpr std::string_view kCityPrompt = "City, State, ZIP: ";
inline constexpr std::string_view kPhonePrompt = "Telephone (voice) [###-###-####]: ";
inline constexpr std::string_view kResponseRequiredLine = "Response required - please begin again.";
// A name or address line with a letter that has no plain form (a Greek
// letter) is asked for again: the card is charged under the letters kept.
inline constexpr std::string_view kPlainLettersLine =
    "Please use the letters A to Z - please begin again.";
// Shown before a name or address line whose accented letters were made plain.
inline constexpr std::string_view kKeptAsText = "Kept as: ";
inline constexpr std::string_view kAnotherCardPrompt =
    "Would you like to use another credit card? [Y/N]: ";

}  // namespace meridane
