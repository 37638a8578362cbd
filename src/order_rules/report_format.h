// The layout of the entries in the report (MERIDANE.RPT) and the log
// (MERIDANE.LOG): every label a line begins with, in the one place they are
// spelled. The entries are written by order_rules/transaction_report.h (and
// a charge by the sysop's tool, sysop/order_charge.h), and read back by
// order_rules/report_book.h, which the door's recovery and the sysop's tool
// both go through; a label changed here changes all of them alike.
//
// An entry is a run of lines, each ended by CR LF: its date line
// ("12-22-2026 at 14:03:27"), then labelled lines, then the closing rule.
// A fatal-error entry is instead "12-22-2026 at 14:03:27 User: NAME", an
// "ERROR: " line and an empty line.
#pragma once

#include <string_view>

namespace meridane {

inline constexpr std::string_view kEntryLineEnd = "\r\n";

// The line that closes every entry of an order or an upgrade.
inline constexpr std::string_view kEntryRule =
    "=================================================================";

// The caller and the card's holder: both files show the user name, the
// report alone the rest.
inline constexpr std::string_view kUserLabel = "   User name from record: ";
inline constexpr std::string_view kCardholderLabel = "   Name from credit card: ";
inline constexpr std::string_view kAddress1Label = "          Address line 1: ";
inline constexpr std::string_view kAddress2Label = "          Address line 2: ";
inline constexpr std::string_view kCityLabel = "        City, State, ZIP: ";
inline constexpr std::string_view kTelephoneLabel = "               Telephone: ";
inline constexpr std::string_view kStatusLabel = "                  Status: ";
inline constexpr std::string_view kNewExpiryLabel = "     New expiration date: ";

// The Status line's texts.
inline constexpr std::string_view kExtraStatusText = "Extra Transaction";
inline constexpr std::string_view kRenewalStatusText = "RENEWAL, previous exp. date: ";
inline constexpr std::string_view kNewStatusText = "NEW SUBSCRIPTION";
inline constexpr std::string_view kLapsedStatusText = " - lapsed on date: ";

// The order's lines, in both files. The choice, the amount, the reply and
// the notes are set in by kEntryIndent; the choice and amount lines are
// built with the order (order_rules/card_details.h) and begin with these.
inline constexpr std::string_view kEntryIndent = "   ";
// Before each line of the authoriser's reply after its first: the reply is
// the program's text, and a line of it at the start of a line of the file
// could read as an entry's date line or its closing rule, forging an entry.
// No label begins so.
inline constexpr std::string_view kReplyLineMark = "   | ";
inline constexpr std::string_view kChoiceText = "Choice #";
inline constexpr std::string_view kAmountText = "Amount charged: $";
inline constexpr std::string_view kResultLabel = "   Transaction result: ";
// The card line: kCardLabel, the card's type, a blank, the number,
// kExpiryLabel and the expiry as typed.
inline constexpr std::string_view kCardLabel = "   Card Used: ";
inline constexpr std::string_view kExpiryLabel = ",  Exp: ";
// The line that follows the card line of a report entry whose full number
// is kept only as a sealed copy.
inline constexpr std::string_view kSealedCardLabel = "   Sealed card number: ";
inline constexpr std::string_view kAccountCreditLabel = " Increased User Account: $";
inline constexpr std::string_view kNetmailCreditLabel = " Increased  Netmail Bal: $";

// An upgrade's line, before the rule.
inline constexpr std::string_view kUpgradedLabel = "   User was upgraded to ";

// A fatal-error entry: the date, kFatalUserLabel and the name; then
// kErrorLabel and the message.
inline constexpr std::string_view kFatalUserLabel = " User: ";
inline constexpr std::string_view kErrorLabel = "ERROR: ";

// The entry of an authoriser's reply no entry had copied: the date, this
// label, where the reply is kept, the reply, the rule.
inline constexpr std::string_view kKeptReplyLabel = "   Authoriser reply kept aside as ";

// The lines the sysop's tool adds to an entry it records a charge in
// (meridane-sysop charged), before the closing rule. The charge line says
// where the order stands for anyone reading the report, whatever its result
// line above still says (the door's result, which stays as the door wrote
// it): "   Sysop's charge: CHARGED on 12-24-2026 at 16:30:00 by alice (order
// 1a2b3c4d)", or DECLINED.
inline constexpr std::string_view kChargeLabel = "   Sysop's charge: ";
inline constexpr std::string_view kChargedWord = "CHARGED";
inline constexpr std::string_view kDeclinedWord = "DECLINED";
// The charge line as earlier versions of the tool wrote it ("ACCEPTED, by
// alice on 12-24-2026 at 16:30:00 (order 1a2b3c4d)" or DECLINED). Still
// read, never written: an order charged then must not be offered for
// charging again.
inline constexpr std::string_view kEarlierChargeLabel = "   Charged by the sysop: ";
// Its word for a charge made.
inline constexpr std::string_view kEarlierChargedWord = "ACCEPTED";
inline constexpr std::string_view kChargeNoteLabel = "   Charge note: ";
// A charge recorded also goes to the log, as an entry of its own: the date
// line, the charge line (kChargeLabel), the caller (kUserLabel), the choice
// and amount lines, the card line with the number masked, and the rule.

// The lines an entry written on recovery gains before its closing rule
// (core/transaction_journal.h): the first always, the others when the
// transaction changed the user record or struck an upgrade code.
inline constexpr std::string_view kRecoveredLine =
    "   Written on recovery: the door stopped before writing this entry.";
inline constexpr std::string_view kRecordChangedLabel = "   User record changed: ";
inline constexpr std::string_view kListStruckLabel = "   Upgrade code struck from the list: ";
// What those two lines answer.
inline constexpr std::string_view kYesText = "YES";
inline constexpr std::string_view kNoText = "NO";
inline constexpr std::string_view kNotKnownText = "NOT KNOWN";

// The entries of a journal the start-up kept aside (core/journal_recovery.h):
// the date, the label and where it is kept, the reason set in (a journal
// naming files that are not the node's), the line below, and the rule. The
// sysop's side is told at start-up in the label's words (core/start_up.h).
inline constexpr std::string_view kUnreadableJournalLabel =
    "   Journal of an order or upgrade that could not be read, kept aside as ";
inline constexpr std::string_view kUnreadableJournalLine =
    "   Its door stopped in the middle: its entries may be missing here, and the user file or the "
    "upgrade list may show its change.";
inline constexpr std::string_view kMismatchedJournalLabel =
    "   Journal naming files that are not this node's, kept aside as ";
inline constexpr std::string_view kMismatchedJournalLine =
    "   Nothing in it was followed: no entry was written, no file created or deleted for it.";

// The note (set in by kEntryIndent) of an order whose authoriser was stopped
// at its deadline: whatever it did is not known.
inline constexpr std::string_view kAuthoriserStoppedNote =
    "The authorisation program did not finish in time and was stopped: the card may have been "
    "charged.";

// The note of an order whose door stopped while its authoriser ran and that
// left no reply: the next start wrote its entry, and whatever the
// authoriser did is not known.
inline constexpr std::string_view kAuthoriserNotKnownNote =
    "The door stopped while the authorisation program ran and no reply was found: its result is "
    "not known and the card may have been charged.";

}  // namespace meridane
