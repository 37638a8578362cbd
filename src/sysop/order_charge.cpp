#include "sysop/order_charge.h"

#include "hostdata/text_helpers.h"
#include "order_rules/report_format.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

// Before the id the entry had, at the end of its charge line.
constexpr std::string_view kOrderIdOpen = " (order ";
// The words of --result, the card processor's answer as the sysop gives it.
constexpr std::string_view kAccepted = "ACCEPTED";
constexpr std::string_view kDeclined = "DECLINED";

}  // namespace

std::optional<ChargeResult> ChargeResultFromWord(std::string_view word) {
  const std::string upper = UpperCase(word);
  if (upper == kAccepted) return ChargeResult::Accepted;
  if (upper == kDeclined) return ChargeResult::Declined;
  return std::nullopt;
}

std::string_view ChargeResultWord(ChargeResult result) {
  return result == ChargeResult::Accepted ? kAccepted : kDeclined;
}

bool IsPrintableLine(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string ChargedOrderId(std::string_view chargeLine) {
  const std::size_t at = chargeLine.rfind(kOrderIdOpen);
  if (at == std::string_view::npos || !chargeLine.ends_with(')')) return "";
  return std::string(chargeLine.substr(at + kOrderIdOpen.size(),
                                       chargeLine.size() - at - kOrderIdOpen.size() - 1));
}

std::optional<ChargeResult> ChargeLineResult(std::string_view chargeLine) {
  const std::string_view word = chargeLine.substr(0, chargeLine.find_first_of(", "));
  if (word == kChargedWord || word == kEarlierChargedWord) return ChargeResult::Accepted;
  if (word == kDeclinedWord) return ChargeResult::Declined;
  return std::nullopt;
}

std::string ChargeLineText(const Charge& charge) {
  return std::string(charge.result == ChargeResult::Accepted ? kChargedWord : kDeclinedWord) +
         " on " + DateTimeText(charge.when) + " by " + charge.by + std::string(kOrderIdOpen) +
         charge.id + ")";
}

std::string ChargeLogEntry(const OrderFields& order, const Charge& charge) {
  std::string out;
  auto add = [&out](std::string_view label, std::string_view value) {
    out += label;
    out += value;
    out += kEntryLineEnd;
  };
  add(DateTimeText(charge.when), "");
  add(kChargeLabel, ChargeLineText(charge));
  add(kUserLabel, order.caller);
  add(kEntryIndent, order.item);
  add(std::string(kEntryIndent) + std::string(kAmountText), order.amount);
  add(kCardLabel, order.cardType + " " + MaskedCardNumber(order.cardNumber) +
                      std::string(kExpiryLabel) + order.expiry);
  add(kEntryRule, "");
  return out;
}

std::vector<std::string> GivenAtOnce(const OrderFields& order) {
  std::vector<std::string> given;
  given.push_back(order.item + (order.status.empty() ? "" : " (" + order.status + ")"));
  if (!order.newExpiry.empty()) {
    given.push_back(std::string(TrimBlanks(kNewExpiryLabel)) + " " + order.newExpiry);
  }
  for (const std::string& credit : order.credits) given.push_back(credit);
  return given;
}

std::string ChargedEntryBytes(const BookEntry& entry, const OrderFields& order,
                              const Charge& charge) {
  // A number the entry shows whole is masked wherever the entry repeats it,
  // in whatever layout (the reply's lines); one with a "*" is masked already.
  const bool fullNumber = !order.cardNumber.empty() &&
                          order.cardNumber.find_first_not_of("0123456789") == std::string::npos;
  std::string out;
  auto add = [&out](std::string_view line) {
    out += line;
    out += kEntryLineEnd;
  };
  for (std::size_t i = 0; i < entry.lines.size(); ++i) {
    std::string_view line = entry.lines[i];
    if (line.starts_with(kSealedCardLabel)) {
      // Starred out in place rather than dropped: the report never gets
      // shorter, so a size a node noted before the rewrite (its journal's)
      // still comes before every entry appended after it.
      add(std::string(kSealedCardLabel) + std::string(line.size() - kSealedCardLabel.size(), '*'));
      continue;
    }
    if (i + 1 == entry.lines.size()) {
      add(std::string(kChargeLabel) + ChargeLineText(charge));
      if (!charge.note.empty()) add(std::string(kChargeNoteLabel) + charge.note);
      add(line);
      continue;
    }
    // The date line is the entry's own, never a card's.
    add(fullNumber && i > 0 ? MaskCardNumberIn(std::string(line), order.cardNumber)
                            : std::string(line));
  }
  return out;
}

}  // namespace meridane
