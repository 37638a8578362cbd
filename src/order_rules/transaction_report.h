// The entries every finished transaction leaves in the report (REPORT=, what
// the sysop needs to charge a card by hand) and in the log (LOGFILE=, the same
// account without name, address, telephone and status), built as the exact
// bytes to append, CR LF line ends included. Their labels are those of
// order_rules/report_format.h; order_rules/report_book.h reads them back.
//
// Card numbers are not kept in the clear where they are not needed: the log
// shows only the last four digits; the report shows the whole number only for
// an order the sysop must still charge ("NOT PROCESSED"), and masks the
// number wherever the reply repeats it (order_rules/card_masking.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "order_rules/authorization_rules.h"
#include "order_rules/card_details.h"
#include "order_rules/card_masking.h"
#include "order_rules/order_item.h"
#include "order_rules/report_format.h"

namespace meridane {

// The outcome word of a card order. None when no rule holds (an order cut
// short after its card was checked and before it was decided).
enum class TransactionStatus {
  None,
  Accepted,
  FoundInBadCardList,
  Rejected,
  ExpiredCard,
  InvalidCard,
  NotProcessed,
};

// The first rule that holds, in this order: accepted, listed, rejected,
// expired, not valid, not processed.
TransactionStatus StatusOf(const OrderOutcome& outcome);

// "ACCEPTED", "FOUND IN BAD CARD LIST", ...; empty for None.
std::string_view StatusWord(TransactionStatus status);

// A positive number of cents as dollars: 2500 is "25.00", 5 is "0.05", and 50
// is "00.50" (a number of fewer than three digits gains "00" in front).
std::string MoneyText(std::int32_t cents);

// "12-22-2026 at 10:00:00".
std::string DateTimeText(const LocalDateTime& when);

// Everything one entry shows. For an upgrade only `when`, `kind`, `userName`
// and the upgrade fields are read.
struct TransactionEntry {
  LocalDateTime when;
  TransactionKind kind = TransactionKind::Subscription;
  std::string userName;  // the record's name line
  bool isRenewal = false;
  bool isLapsed = false;
  int hostVersion = 4;
  std::string previousExpiryText;  // the drop file's expiration date, MM/DD/YY
  std::string newExpiryText;       // the record's expiration date after the order (version 4)
  CardDetails card;
  OrderChoice choice;
  TransactionStatus status = TransactionStatus::None;
  std::string authorizationResponse;  // from AuthorizationResponse, or empty without a reply
  // When not empty (sealing is on): the full number sealed
  // (order_rules/card_seal.h); the report then shows the number masked and
  // this after it, on a line of its own.
  std::string sealedCardNumber;
  bool upgradeGranted = false;
  std::string upgradeProfile;  // the UPGRADESEC profile given
  // Lines for the sysop, each written after the card and reply lines as
  // "   " + the note (in both files; they never hold a card number).
  std::vector<std::string> notes;
};

// The report's entry and the log's entry, each ending with the line of 65 "=".
// A card order's entry tells through `replyAt` where the authoriser's reply
// line stands (or would stand, without one): an order whose door stopped at
// its authoriser is written later with the reply it left set in there.
std::string ReportEntry(const TransactionEntry& entry, std::size_t* replyAt = nullptr);
std::string LogEntry(const TransactionEntry& entry, std::size_t* replyAt = nullptr);

// The entry a fatal configuration error leaves in both files: the date,
// kFatalUserLabel and the name; kErrorLabel and the message; an empty line.
std::string FatalErrorEntry(const LocalDateTime& when, std::string_view userName,
                            std::string_view message);

// The entry for an authoriser's reply that no entry had copied (its order's
// door stopped before writing one), kept aside under `keptName`: the date,
// where the reply is kept, the reply's lines as in an order's entry with
// every run of twelve or more digits masked (the order's card is not known),
// and the closing rule. The same text goes to both files.
std::string KeptReplyEntry(const LocalDateTime& when, std::string_view keptName,
                           std::string_view replyBytes);

inline constexpr std::string_view kReportFileName = "MERIDANE.RPT";
inline constexpr std::string_view kLogFileName = "MERIDANE.LOG";

// `setting`, or `textPath` + `fileName` when the setting is empty.
std::string PathOrDefault(std::string_view setting, std::string_view textPath,
                          std::string_view fileName);

// The entry for an order's or an upgrade's journal that could not be read
// (core/journal_recovery.h), kept aside at `keptPath` (a host path: the
// report is shared by the nodes, the journal is one node's): the date, the
// line kUnreadableJournalLabel + the path + ".", the line
// kUnreadableJournalLine, and the closing rule. The same text goes to both
// files.
std::string UnreadableJournalEntry(const LocalDateTime& when, std::string_view keptPath);

// The entry for a journal kept aside at `keptPath` because it named `why`
// (a file that is not the node's, as core/journal_recovery.h words it):
// the date, the line kMismatchedJournalLabel + the path + ":", the reason
// indented, the line kMismatchedJournalLine, and the closing rule.
std::string MismatchedJournalEntry(const LocalDateTime& when, std::string_view keptPath,
                                   std::string_view why);

}  // namespace meridane
