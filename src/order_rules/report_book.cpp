#include "order_rules/report_book.h"

#include <algorithm>
#include <cstdint>

#include "order_rules/report_format.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

constexpr std::size_t kDateLineLength = 22;  // "12-22-2026 at 14:03:27"
// The three lines of the address are read as one list.
static_assert(kAddress1Label.size() == kAddress2Label.size() &&
              kAddress1Label.size() == kCityLabel.size());

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "MM-DD-YYYY at HH:MM:SS" at the start of `line`.
bool StartsWithDateTime(std::string_view line) {
  constexpr std::string_view shape = "99-99-9999 at 99:99:99";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9' ? !IsDigit(line[i]) : line[i] != shape[i]) return false;
  }
  return true;
}

bool IsDateLine(std::string_view line) {
  return line.size() == kDateLineLength && StartsWithDateTime(line);
}

bool IsFatalHead(std::string_view line) {
  return StartsWithDateTime(line) && line.substr(kDateLineLength).starts_with(kFatalUserLabel);
}

// The blank after the label is not asked for: an editor may have taken it
// from the line of an empty message.
bool IsErrorLine(std::string_view line) {
  return line.starts_with(kErrorLabel.substr(0, kErrorLabel.size() - 1));
}

bool IsClosingLine(std::string_view line) {
  return line == kEntryRule;
}

std::string HexId(std::uint64_t hash) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int shift = 60; id.size() < 8; shift -= 4) id += kHex[(hash >> shift) & 0xF];
  return id;
}

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string_view After(std::string_view line, std::string_view label) {
  return line.substr(label.size());
}

// A line set in by kEntryIndent that begins with `text` after it.
bool IsIndented(std::string_view line, std::string_view text) {
  return line.starts_with(kEntryIndent) && After(line, kEntryIndent).starts_with(text);
}

}  // namespace

ReportBook ParseReport(std::string_view bytes) {
  ReportBook book;
  BookEntry current;
  bool isOpen = false;     // `current` is an entry begun and not yet closed
  int fatalLinesLeft = 0;  // lines of a fatal-error entry still to come
  auto fault = [&](std::size_t line, std::string_view what) {
    book.faults.push_back("line " + std::to_string(line) + ": " + std::string(what));
  };
  auto close = [&](std::size_t end) {
    current.end = end;
    book.entries.push_back(std::move(current));
    current = BookEntry();
    isOpen = false;
  };

  std::size_t at = 0;
  std::size_t lineNumber = 0;
  while (at < bytes.size()) {
    ++lineNumber;
    const std::size_t lineEnd = bytes.find(kEntryLineEnd, at);
    if (lineEnd == std::string_view::npos) {
      fault(lineNumber, "the last line is cut short (no line end)");
      if (isOpen) fault(current.firstLine, "an entry without its closing line");
      isOpen = false;
      break;
    }
    const std::string_view line = bytes.substr(at, lineEnd - at);
    const std::size_t next = lineEnd + kEntryLineEnd.size();

    if (isOpen && current.fatal && current.lines.size() == 2 &&
        (IsDateLine(line) || IsFatalHead(line))) {
      // Its empty line is missing: the next entry begins here.
      fault(current.firstLine, "an error entry that is not whole");
      isOpen = false;
    }
    if (isOpen && current.fatal) {
      // A fatal-error entry: its error line, then an empty line.
      current.lines.emplace_back(line);
      if (--fatalLinesLeft == 0 || line.empty()) {
        if (!line.empty() || current.lines.size() != 3 || !IsErrorLine(current.lines[1])) {
          fault(current.firstLine, "an error entry that is not whole");
          isOpen = false;
        } else {
          close(next);
        }
      }
      at = next;
      continue;
    }
    if (IsDateLine(line) || IsFatalHead(line)) {
      if (isOpen) {
        fault(current.firstLine, "an entry without its closing line");
        isOpen = false;
      }
      current = BookEntry();
      isOpen = true;
      current.begin = at;
      current.firstLine = lineNumber;
      current.fatal = !IsDateLine(line);
      current.lines.emplace_back(line);
      fatalLinesLeft = 2;
    } else if (isOpen) {
      current.lines.emplace_back(line);
      if (IsClosingLine(line)) close(next);
    } else if (!line.empty()) {
      fault(lineNumber, "a line outside every entry");
    }
    at = next;
  }
  if (isOpen) fault(current.firstLine, "an entry without its closing line");

  for (std::size_t i = 0; i < book.entries.size(); ++i) {
    BookEntry& entry = book.entries[i];
    entry.id = HexId(
        Fnv1a('#' + std::to_string(i), Fnv1a(bytes.substr(entry.begin, entry.end - entry.begin))));
  }
  return book;
}

std::optional<OrderFields> ReadOrder(const BookEntry& entry) {
  if (entry.fatal || entry.lines.empty()) return std::nullopt;
  OrderFields order;
  order.id = entry.id;
  order.date = entry.lines[0].substr(0, 10);
  order.time = entry.lines[0].substr(14, 8);
  bool isOrder = false;
  bool haveCard = false;
  for (const std::string& text : entry.lines) {
    const std::string_view line = text;
    if (line.starts_with(kUserLabel) && order.caller.empty()) {
      order.caller = After(line, kUserLabel);
    } else if (line.starts_with(kCardholderLabel)) {
      order.cardholder = After(line, kCardholderLabel);
    } else if (line.starts_with(kAddress1Label) || line.starts_with(kAddress2Label) ||
               line.starts_with(kCityLabel)) {
      order.address.emplace_back(After(line, kAddress1Label));
    } else if (line.starts_with(kTelephoneLabel)) {
      order.telephone = After(line, kTelephoneLabel);
    } else if (line.starts_with(kStatusLabel)) {
      order.status = After(line, kStatusLabel);
    } else if (IsIndented(line, kChoiceText) && order.item.empty()) {
      order.item = After(line, kEntryIndent);
    } else if (IsIndented(line, kAmountText) && order.amount.empty()) {
      order.amount = After(After(line, kEntryIndent), kAmountText);
    } else if (line.starts_with(kResultLabel) && !isOrder) {
      order.result = After(line, kResultLabel);
      isOrder = true;
    } else if (line.starts_with(kCardLabel) && !haveCard) {
      haveCard = true;
      std::string_view card = After(line, kCardLabel);
      const std::size_t expiry = card.rfind(kExpiryLabel);
      if (expiry != std::string_view::npos) {
        order.expiry = card.substr(expiry + kExpiryLabel.size());
        card = card.substr(0, expiry);
      }
      const std::size_t blank = card.rfind(' ');
      if (blank == std::string_view::npos) {
        order.cardNumber = card;
      } else {
        order.cardType = card.substr(0, blank);
        order.cardNumber = card.substr(blank + 1);
      }
    } else if (line.starts_with(kSealedCardLabel) && order.sealedCard.empty()) {
      order.sealedCard = After(line, kSealedCardLabel);
    } else if (line.starts_with(kChargeLabel)) {
      order.chargeLine = After(line, kChargeLabel);
    } else if (line.starts_with(kEarlierChargeLabel)) {
      order.chargeLine = After(line, kEarlierChargeLabel);
    } else if (line.starts_with(kNewExpiryLabel)) {
      order.newExpiry = After(line, kNewExpiryLabel);
    } else if (line.starts_with(kAccountCreditLabel) || line.starts_with(kNetmailCreditLabel)) {
      order.credits.emplace_back(After(line, std::string_view(" ")));
    } else if (line == kRecoveredLine) {
      order.recovered = true;
    } else if (line.starts_with(kRecordChangedLabel)) {
      order.recordChanged = After(line, kRecordChangedLabel);
    } else if (IsIndented(line, kAuthoriserStoppedNote)) {
      order.authoriserStopped = true;
    } else if (IsIndented(line, kAuthoriserNotKnownNote)) {
      order.authoriserNotKnown = true;
    }
  }
  if (!isOrder) return std::nullopt;
  return order;
}

std::optional<UpgradeFields> ReadUpgrade(const BookEntry& entry) {
  // An upgrade is its date line, the caller's name and the lines below; a
  // card order differs by its result line, every other entry by its second
  // line.
  if (entry.fatal || entry.lines.size() < 3 || !entry.lines[1].starts_with(kUserLabel) ||
      ReadOrder(entry)) {
    return std::nullopt;
  }
  UpgradeFields upgrade;
  upgrade.id = entry.id;
  upgrade.date = entry.lines[0].substr(0, 10);
  upgrade.time = entry.lines[0].substr(14, 8);
  upgrade.caller = After(entry.lines[1], kUserLabel);
  for (std::size_t i = 2; i < entry.lines.size(); ++i) {
    const std::string_view line = entry.lines[i];
    if (line.starts_with(kUpgradedLabel)) {
      upgrade.profile = After(line, kUpgradedLabel);
    } else if (line == kRecoveredLine) {
      upgrade.recovered = true;
    } else if (line.starts_with(kRecordChangedLabel)) {
      upgrade.recordChanged = After(line, kRecordChangedLabel);
    } else if (line.starts_with(kListStruckLabel)) {
      upgrade.listStruck = After(line, kListStruckLabel);
    }
  }
  return upgrade;
}

std::optional<KeptReplyFields> ReadKeptReply(const BookEntry& entry) {
  if (entry.fatal || entry.lines.size() < 2 || !entry.lines[1].starts_with(kKeptReplyLabel)) {
    return std::nullopt;
  }
  KeptReplyFields kept;
  kept.id = entry.id;
  kept.date = entry.lines[0].substr(0, 10);
  kept.time = entry.lines[0].substr(14, 8);
  // "NAME: no entry had copied it."
  const std::string_view keptAs = After(entry.lines[1], kKeptReplyLabel);
  kept.keptAs = keptAs.substr(0, std::min(keptAs.rfind(": "), keptAs.size()));
  for (std::size_t i = 2; i + 1 < entry.lines.size(); ++i) {
    const std::string_view line = entry.lines[i];
    kept.reply.emplace_back(line.starts_with(kReplyLineMark) ? After(line, kReplyLineMark)
                            : line.starts_with(kEntryIndent) ? After(line, kEntryIndent)
                                                             : line);
  }
  while (!kept.reply.empty() && kept.reply.back().empty()) kept.reply.pop_back();
  return kept;
}

std::optional<std::int64_t> AmountCents(const OrderFields& order) {
  const std::string_view text = order.amount;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || point > 12 || text.size() != point + 3) {
    return std::nullopt;
  }
  std::int64_t cents = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == point) continue;
    if (!IsDigit(text[i])) return std::nullopt;
    cents = cents * 10 + (text[i] - '0');
  }
  return cents;
}

bool IsPending(const OrderFields& order) {
  return order.result == StatusWord(TransactionStatus::NotProcessed) && order.chargeLine.empty();
}

std::string_view EntryHead(std::string_view entry) {
  const std::size_t rule = entry.rfind(std::string(kEntryRule) + std::string(kEntryLineEnd));
  return rule == std::string_view::npos ? entry : entry.substr(0, rule);
}

bool HoldsEntry(std::string_view text, std::string_view entry) {
  const std::string head(EntryHead(entry));
  const std::string rule = std::string(kEntryRule) + std::string(kEntryLineEnd);
  if (text.find(head + rule) != std::string_view::npos ||
      text.find(head + std::string(kRecoveredLine) + std::string(kEntryLineEnd)) !=
          std::string_view::npos) {
    return true;
  }
  // A charged order's card line has changed. (A torn entry has no charge
  // line.)
  const std::size_t card = head.find(std::string(kEntryLineEnd) + std::string(kCardLabel));
  if (card == std::string::npos) return false;
  const std::string before = head.substr(0, card + kEntryLineEnd.size());
  for (std::size_t at = text.find(before); at != std::string_view::npos;
       at = text.find(before, at + 1)) {
    const std::size_t end = text.find(rule, at);
    for (std::string_view label : {kChargeLabel, kEarlierChargeLabel}) {
      const std::size_t charged = text.find(std::string(kEntryLineEnd) + std::string(label), at);
      if (end != std::string_view::npos && charged != std::string_view::npos && charged < end) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace meridane
