/*
 * Builds report and log entries as strings in memory and leaves the writing to its callers. A card
 * order passes through the same steps for both files: head, order lines, tail, each appending to
 * one growing string. The report puts the holder's details and the Status line in between, and two
 * flags decide how much of the card number the order lines show. An upgrade has only head and
 * tail. The remaining entries are put together directly from AddLine, and no state is kept between
 * calls.
 */
#include "order_rules/transaction_report.h"

#include <algorithm>

#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

// Keeps the last two decimal digits and pads with a zero, so 7 gives "07" and 2026 would give
// "26"; DateTimeText therefore writes the year without it.
std::string TwoDigits(int value) {
  std::string text = std::to_string(value % 100);
  return text.size() < 2 ? "0" + text : text;
}

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += kEntryLineEnd;
}

void AddLine(std::string& out, std::string_view label, std::string_view value) {
  out += label;
  out += value;
  out += kEntryLineEnd;
}

void AddHead(std::string& out, const TransactionEntry& entry) {
  AddLine(out, DateTimeText(entry.when));
  AddLine(out, kUserLabel, entry.userName);
}

// The order's own lines, shared by both files: choice, amount, result, card,
// the sealed copy (when `showSealed`), reply, credits.
void AddOrderLines(std::string& out, const TransactionEntry& entry, bool fullCardNumber,
                   bool showSealed, std::size_t* replyAt) {
  AddLine(out, kEntryIndent, entry.card.choiceLine);
  AddLine(out, kEntryIndent, entry.card.amountLine);
  AddLine(out, kResultLabel, StatusWord(entry.status));
  out += kCardLabel;
  out += entry.card.cardTypeName;
  out += ' ';
  // The number is shown in full only on the caller's flag; LogEntry always passes false,
  // ReportEntry passes true only for an unsealed order still to charge.
  out += fullCardNumber ? entry.card.cardNumber : MaskedCardNumber(entry.card.cardNumber);
  AddLine(out, kExpiryLabel, entry.card.expiryAsTyped);
  if (showSealed && !entry.sealedCardNumber.empty()) {
    AddLine(out, kSealedCardLabel, entry.sealedCardNumber);
  }
  // Taken before the test for a reply, so the offset is set even when there is none. Both callers
  // start from an empty string, so it counts bytes from the start of the entry, and text inserted
  // there lands after the card lines and before the notes.
  if (replyAt != nullptr) *replyAt = out.size();
  if (!entry.authorizationResponse.empty()) {
    // The reply follows the same flag as the card line: where that line is masked, a copy of the
    // number in the reply must be masked too, or the reply would give it away.
    AddLine(out, kEntryIndent,
            fullCardNumber ? entry.authorizationResponse
                           : MaskCardNumberIn(entry.authorizationResponse, entry.card.cardNumber));
  }
  for (const std::string& note : entry.notes) AddLine(out, kEntryIndent, note);
  // A credit of zero or less leaves no line at all, so MoneyText receives only positive amounts
  // here.
  if (entry.choice.accountCredit > 0) {
    AddLine(out, kAccountCreditLabel, MoneyText(entry.choice.accountCredit));
  }
  if (entry.choice.netmailCredit > 0) {
    AddLine(out, kNetmailCreditLabel, MoneyText(entry.choice.netmailCredit));
  }
}

void AddTail(std::string& out, const TransactionEntry& entry) {
  if (entry.kind == TransactionKind::Upgrade && entry.upgradeGranted) {
    std::string_view profile = entry.upgradeProfile;
    // Drops leading blanks: "  GOLD" loses two characters. For a profile that is empty or all
    // blanks the search gives npos, and the min turns that into the full length, because
    // remove_prefix must not go past the end.
    profile.remove_prefix(std::min(profile.find_first_not_of(' '), profile.size()));
    AddLine(out, kUpgradedLabel, profile);
  }
  AddLine(out, kEntryRule);
}

}  // namespace

// The order of the tests settles outcomes with several flags set: a card both expired and not
// valid is reported as expired. NotProcessed is reached only by a valid card that no earlier rule
// has claimed.
TransactionStatus StatusOf(const OrderOutcome& outcome) {
  if (outcome.accepted) return TransactionStatus::Accepted;
  if (outcome.foundInBadList) return TransactionStatus::FoundInBadCardList;
  if (outcome.rejected) return TransactionStatus::Rejected;
  if (outcome.cardExpired) return TransactionStatus::ExpiredCard;
  if (!outcome.cardValid) return TransactionStatus::InvalidCard;
  if (outcome.notProcessed) return TransactionStatus::NotProcessed;
  return TransactionStatus::None;
}

std::string_view StatusWord(TransactionStatus status) {
  switch (status) {
    case TransactionStatus::None:
      return "";
    case TransactionStatus::Accepted:
      return "ACCEPTED";
    case TransactionStatus::FoundInBadCardList:
      return "FOUND IN BAD CARD LIST";
    case TransactionStatus::Rejected:
      return "REJECTED";
    case TransactionStatus::ExpiredCard:
      return "EXPIRED CARD";
    case TransactionStatus::InvalidCard:
      return "INVALID CARD";
    case TransactionStatus::NotProcessed:
      return "NOT PROCESSED";
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets a
  // compiler warn when a new status is left out.
  return "";
}

std::string MoneyText(std::int32_t cents) {
  std::string digits = std::to_string(cents);
  // The padding guarantees at least one digit before the point: 5 becomes "005" and then "0.05",
  // while 2500 is split as it stands.
  if (digits.size() < 3) digits = "00" + digits;
  return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

std::string DateTimeText(const LocalDateTime& when) {
  return TwoDigits(when.month) + "-" + TwoDigits(when.day) + "-" + std::to_string(when.year) +
         " at " + TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":" +
         TwoDigits(when.second);
}

// For an upgrade `replyAt` is left untouched, so the caller must not rely on it having been set.
std::string ReportEntry(const TransactionEntry& entry, std::size_t* replyAt) {
  std::string out;
  AddHead(out, entry);
  if (IsCardOrder(entry.kind)) {
    const CardDetails& card = entry.card;
    AddLine(out, kCardholderLabel, card.cardholderName);
    AddLine(out, kAddress1Label, card.address1);
    if (!card.address2.empty()) AddLine(out, kAddress2Label, card.address2);
    AddLine(out, kCityLabel, card.cityStateZip);
    AddLine(out, kTelephoneLabel, card.phone);
    out += kStatusLabel;
    // Extra is tested first, so the renewal and lapsed flags have no effect on such an order. A
    // lapsed date is shown only when the order is not a renewal.
    if (entry.kind == TransactionKind::Extra) {
      out += kExtraStatusText;
    } else if (entry.isRenewal) {
      out += kRenewalStatusText;
      out += entry.previousExpiryText;
    } else {
      out += kNewStatusText;
      if (entry.isLapsed) {
        out += kLapsedStatusText;
        out += entry.previousExpiryText;
      }
    }
    out += kEntryLineEnd;
    if (entry.kind == TransactionKind::Subscription && entry.hostVersion == 4) {
      AddLine(out, kNewExpiryLabel, entry.newExpiryText);
    }
    // An order still to charge shows the full number, or, when it is sealed,
    // the sealed copy instead.
    const bool toCharge = entry.status == TransactionStatus::NotProcessed;
    const bool sealed = !entry.sealedCardNumber.empty();
    // Three cases: still to charge and unsealed shows the full number; still to charge and sealed
    // shows the masked number plus the sealed line; any other status shows the masked number
    // alone, even if a sealed copy is present.
    AddOrderLines(out, entry, toCharge && !sealed, toCharge && sealed, replyAt);
  }
  AddTail(out, entry);
  return out;
}

std::string LogEntry(const TransactionEntry& entry, std::size_t* replyAt) {
  std::string out;
  AddHead(out, entry);
  // With both flags false the log gets neither the full number nor the sealed copy, whatever the
  // status.
  if (IsCardOrder(entry.kind)) AddOrderLines(out, entry, false, false, replyAt);
  AddTail(out, entry);
  return out;
}

std::string FatalErrorEntry(const LocalDateTime& when, std::string_view userName,
                            std::string_view message) {
  std::string out;
  AddLine(out, DateTimeText(when) + std::string(kFatalUserLabel), userName);
  AddLine(out, kErrorLabel, message);
  AddLine(out, "");
  return out;
}

std::string PathOrDefault(std::string_view setting, std::string_view textPath,
                          std::string_view fileName) {
  if (!setting.empty()) return std::string(setting);
  return std::string(textPath) + std::string(fileName);
}

std::string KeptReplyEntry(const LocalDateTime& when, std::string_view keptName,
                           std::string_view replyBytes) {
  // Masking works on the text AuthorizationResponse returns, not on the raw bytes, so it covers
  // exactly what the entry will show.
  const std::string reply = MaskLongDigitRuns(AuthorizationResponse(replyBytes));
  std::string out;
  AddLine(out, DateTimeText(when));
  AddLine(out, kKeptReplyLabel, std::string(keptName) + ": no entry had copied it.");
  AddLine(out, kEntryIndent, reply);
  AddLine(out, kEntryRule);
  return out;
}

std::string UnreadableJournalEntry(const LocalDateTime& when, std::string_view keptPath) {
  std::string out;
  AddLine(out, DateTimeText(when));
  AddLine(out, kUnreadableJournalLabel, std::string(keptPath) + ".");
  AddLine(out, kUnreadableJournalLine);
  AddLine(out, kEntryRule);
  return out;
}

std::string MismatchedJournalEntry(const LocalDateTime& when, std::string_view keptPath,
                                   std::string_view why) {
  std::string out;
  AddLine(out, DateTimeText(when));
  AddLine(out, kMismatchedJournalLabel, std::string(keptPath) + ":");
  AddLine(out, kEntryIndent, why);
  AddLine(out, kMismatchedJournalLine);
  AddLine(out, kEntryRule);
  return out;
}

}  // namespace meridane
