#include "order_rules/report_book.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "order_rules/report_format.h"
#include "order_rules/transaction_report.h"
#include "terminal/line_end_search.h"

namespace meridane {
namespace {

constexpr std::size_t kDateLineLength = 22;  // "12-22-2026 at 14:03:27"
// Every line ReadOrder takes begins with a blank.
static_assert(kUserLabel[0] == ' ' && kCardholderLabel[0] == ' ' && kAddress1Label[0] == ' ' &&
              kAddress2Label[0] == ' ' && kCityLabel[0] == ' ' && kTelephoneLabel[0] == ' ' &&
              kStatusLabel[0] == ' ' && kEntryIndent[0] == ' ' && kResultLabel[0] == ' ' &&
              kCardLabel[0] == ' ' && kSealedCardLabel[0] == ' ' && kChargeLabel[0] == ' ' &&
              kEarlierChargeLabel[0] == ' ' && kNewExpiryLabel[0] == ' ' &&
              kAccountCreditLabel[0] == ' ' && kNetmailCreditLabel[0] == ' ' &&
              kRecoveredLine[0] == ' ' && kRecordChangedLabel[0] == ' ');
// The three lines of the address are read as one list.
static_assert(kAddress1Label.size() == kAddress2Label.size() &&
              kAddress1Label.size() == kCityLabel.size());

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "MM-DD-YYYY at HH:MM:SS" at the start of `line`.
[[gnu::always_inline]] inline bool StartsWithDateTime(std::string_view line) {
  constexpr std::string_view shape = "99-99-9999 at 99:99:99";
  // Most lines are not dates: their first byte tells.
  if (line.size() < shape.size() || !IsDigit(line[0])) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9' ? !IsDigit(line[i]) : line[i] != shape[i]) return false;
  }
  return true;
}

[[gnu::always_inline]] inline bool IsDateLine(std::string_view line) {
  return line.size() == kDateLineLength && StartsWithDateTime(line);
}

[[gnu::always_inline]] inline bool IsFatalHead(std::string_view line) {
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

// Where the next line end (CR LF) of `block` is, at or after `from`; npos
// when there is none. A CR or an LF alone is a byte of its line.
std::size_t FindEntryLineEnd(std::string_view block, std::size_t from) {
  static_assert(kEntryLineEnd == "\r\n");
  for (std::size_t at = FindLineEnd(block, from); at < block.size();
       at = FindLineEnd(block, at + 1)) {
    if (block[at] == '\r' && at + 1 < block.size() && block[at + 1] == '\n') return at;
  }
  return std::string_view::npos;
}

// `text` written over `to`, in the room it has.
void Put(std::string& to, std::string_view text) {
  to.clear();
  to.append(text);
}

std::string_view After(std::string_view line, std::string_view label) {
  return line.substr(label.size());
}

// A line set in by kEntryIndent that begins with `text` after it.
[[gnu::always_inline]] inline bool IsIndented(std::string_view line, std::string_view text) {
  return !text.empty() && line.size() > kEntryIndent.size() &&
         line[kEntryIndent.size()] == text[0] && line.starts_with(kEntryIndent) &&
         After(line, kEntryIndent).starts_with(text);
}

// Whether `line` begins with `label`, two of whose bytes are looked at
// first: the labels of an entry's lines differ there, so most lines are
// told apart without comparing the whole label.
[[gnu::always_inline]] inline bool Begins(std::string_view line, std::string_view label) {
  if (label.size() < 4) return line.starts_with(label);
  const std::size_t end = label.size() - 3;
  return line.size() >= label.size() && line[3] == label[3] && line[end] == label[end] &&
         line.starts_with(label);
}

}  // namespace

ReportReader::ReportReader(OnEntry onEntry, ReportPlace from)
    : onEntry_(std::move(onEntry)),
      index_(from.index),
      at_(from.offset),
      lineNumber_(from.line - 1),
      fed_(from.offset) {}

// A report of nothing but torn lines would otherwise hold a text for each.
void ReportReader::Fault(std::size_t line, std::string_view what) {
  if (faults_.size() < kFaultsKept) {
    faults_.push_back("line " + std::to_string(line) + ": " + std::string(what));
  } else {
    ++faultsLeftOut_;
  }
}

// The entry's lines are written over in place, so that a long report costs
// no allocation per line once the first entries are read.
void ReportReader::Add(std::string_view line) {
  if (used_ < current_.lines.size()) {
    Put(current_.lines[used_], line);
  } else {
    current_.lines.emplace_back(line);
  }
  ++used_;
}

void ReportReader::Open(std::string_view line) {
  isOpen_ = true;
  used_ = 0;
  current_.begin = at_;
  current_.firstLine = lineNumber_;
  current_.fatal = !IsDateLine(line);
  fatalLinesLeft_ = 2;
  Add(line);
}

void ReportReader::Close(std::size_t end) {
  current_.end = end;
  current_.lines.resize(used_);
  current_.index = index_;
  ++index_;
  isOpen_ = false;
  if (!makeIds_) {
    onEntry_(current_);
    return;
  }
  // The id's hash runs over the entry's bytes as they are in the file: its
  // lines, each with its line end.
  if (closed_.size() == closedCount_) closed_.emplace_back();
  Closed& closed = closed_[closedCount_++];
  closed.inBlock = current_.begin >= blockOffset_;
  if (closed.inBlock) {
    closed.bytes = block_.substr(current_.begin - blockOffset_, end - current_.begin);
  } else {
    closed.hash = kEntryHashStart;
    for (const std::string& text : current_.lines) {
      closed.hash = EntryHash(kEntryLineEnd, EntryHash(text, closed.hash));
    }
  }
  // The closed entry takes the lines; the open one gets the storage of the
  // slot's last entry to write over.
  std::swap(closed.entry, current_);
  if (closedCount_ == kIdsAtOnce) HandOver();
}

// The waiting entries' ids made, then the entries handed over in order.
void ReportReader::HandOver() {
  std::size_t inBlock = 0;
  std::array<std::string_view, kIdsAtOnce> texts;
  std::array<std::uint64_t, kIdsAtOnce> hashes{};
  std::array<std::size_t, kIdsAtOnce> which{};
  for (std::size_t i = 0; i < closedCount_; ++i) {
    if (closed_[i].inBlock) {
      which[inBlock] = i;
      texts[inBlock++] = closed_[i].bytes;
    }
  }
  if (inBlock > 1) {
    // A block's last few entries fill the lanes left with the first again.
    for (std::size_t i = inBlock; i < kIdsAtOnce; ++i) texts[i] = texts[0];
    EntryHashesAtOnce(texts.data(), hashes.data());
  } else if (inBlock == 1) {
    hashes[0] = EntryHash(texts[0]);
  }
  for (std::size_t i = 0; i < inBlock; ++i) closed_[which[i]].hash = hashes[i];
  for (std::size_t i = 0; i < closedCount_; ++i) {
    BookEntry& entry = closed_[i].entry;
    entry.id = EntryId(closed_[i].hash, entry.index);
    onEntry_(entry);
  }
  closedCount_ = 0;
}

void ReportReader::Line(std::string_view line, std::size_t next) {
  ++lineNumber_;
  if (isOpen_ && current_.fatal && used_ == 2 && (IsDateLine(line) || IsFatalHead(line))) {
    // Its empty line is missing: the next entry begins here.
    Fault(current_.firstLine, "an error entry that is not whole");
    isOpen_ = false;
  }
  if (isOpen_ && current_.fatal) {
    // A fatal-error entry: its error line, then an empty line.
    Add(line);
    if (--fatalLinesLeft_ == 0 || line.empty()) {
      if (!line.empty() || used_ != 3 || !IsErrorLine(current_.lines[1])) {
        Fault(current_.firstLine, "an error entry that is not whole");
        isOpen_ = false;
      } else {
        Close(next);
      }
    }
  } else if (IsDateLine(line) || IsFatalHead(line)) {
    if (isOpen_) Fault(current_.firstLine, "an entry without its closing line");
    Open(line);
  } else if (isOpen_) {
    Add(line);
    if (IsClosingLine(line)) Close(next);
  } else if (!line.empty()) {
    Fault(lineNumber_, "a line outside every entry");
  }
  at_ = next;
}

void ReportReader::Feed(std::string_view block) {
  block_ = block;
  blockOffset_ = fed_;
  fed_ += block.size();
  FeedLines(block);
  if (closedCount_ > 0) HandOver();
  block_ = {};
}

void ReportReader::FeedLines(std::string_view block) {
  constexpr std::size_t kEnd = kEntryLineEnd.size();
  if (!carry_.empty()) {
    // The line end may itself be split between the blocks.
    std::size_t lineEnd = std::string_view::npos;
    if (carry_.back() == kEntryLineEnd[0] && !block.empty() && block[0] == kEntryLineEnd[1]) {
      carry_.pop_back();
      lineEnd = 1;
    } else if (const std::size_t found = block.find(kEntryLineEnd); found != block.npos) {
      carry_.append(block.substr(0, found));
      lineEnd = found + kEnd;
    }
    if (lineEnd == std::string_view::npos) {
      carry_.append(block);
      return;
    }
    const std::string line = std::move(carry_);
    carry_.clear();
    Line(line, at_ + line.size() + kEnd);
    block.remove_prefix(lineEnd);
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t lineEnd = FindEntryLineEnd(block, from);
    if (lineEnd == std::string_view::npos) break;
    Line(block.substr(from, lineEnd - from), at_ + (lineEnd - from) + kEnd);
    from = lineEnd + kEnd;
  }
  carry_.assign(block.substr(from));
}

void ReportReader::Finish() {
  if (!carry_.empty()) {
    Fault(lineNumber_ + 1, "the last line is cut short (no line end)");
    if (isOpen_) Fault(current_.firstLine, "an entry without its closing line");
    isOpen_ = false;
    carry_.clear();
  }
  if (isOpen_) Fault(current_.firstLine, "an entry without its closing line");
  isOpen_ = false;
  if (faultsLeftOut_ > 0) {
    faults_.push_back("and " + std::to_string(faultsLeftOut_) + " more torn places after these");
    faultsLeftOut_ = 0;
  }
}

ReportBook ParseReport(std::string_view bytes) {
  ReportBook book;
  ReportReader reader([&book](const BookEntry& entry) { book.entries.push_back(entry); });
  reader.Feed(bytes);
  reader.Finish();
  book.faults = reader.faults();
  return book;
}

ReportReading ReadReportEntries(const DosFiles& files, std::string_view name,
                                const ReportReader::OnEntry& onEntry, ReportPlace from,
                                std::size_t upTo) {
  ReportReader reader(onEntry, from);
  ReportReading reading;
  reading.error = files.ForEachBlock(
      name,
      [&](std::string_view block) {
        const std::size_t left = upTo - reader.offset();
        reader.Feed(block.substr(0, left));
        return block.size() < left;
      },
      kReportBlockSize, Links::Follow, static_cast<std::int64_t>(from.offset));
  reading.end = reader.offset();
  if (reading.error != 0) return reading;
  reader.Finish();
  reading.faults = reader.faults();
  return reading;
}

std::optional<OrderFields> ReadOrder(const BookEntry& entry) {
  OrderFields order;
  if (!ReadOrder(entry, order)) return std::nullopt;
  return order;
}

bool ReadOrder(const BookEntry& entry, OrderFields& order) {
  if (entry.fatal || entry.lines.empty()) return false;
  const std::string_view first = entry.lines[0];
  Put(order.id, entry.id);
  Put(order.date, first.substr(0, 10));
  Put(order.time, first.substr(14, 8));
  for (std::string* text :
       {&order.caller, &order.cardholder, &order.telephone, &order.status, &order.item,
        &order.amount, &order.result, &order.cardType, &order.cardNumber, &order.expiry,
        &order.sealedCard, &order.chargeLine, &order.newExpiry, &order.recordChanged}) {
    text->clear();
  }
  order.recovered = false;
  order.authoriserStopped = false;
  order.authoriserNotKnown = false;
  // The lists' texts are written over too: `addresses` and `credits` count
  // those in use.
  std::size_t addresses = 0;
  std::size_t credits = 0;
  const auto addTo = [](std::vector<std::string>& texts, std::size_t& used, std::string_view text) {
    if (used < texts.size()) {
      Put(texts[used], text);
    } else {
      texts.emplace_back(text);
    }
    ++used;
  };
  bool isOrder = false;
  bool haveCard = false;
  for (const std::string& text : entry.lines) {
    const std::string_view line = text;
    // The date line and the rule, and any line a label cannot begin.
    if (line.empty() || line[0] != ' ') continue;
    if (Begins(line, kUserLabel) && order.caller.empty()) {
      Put(order.caller, After(line, kUserLabel));
    } else if (Begins(line, kCardholderLabel)) {
      Put(order.cardholder, After(line, kCardholderLabel));
    } else if (Begins(line, kAddress1Label) || Begins(line, kAddress2Label) ||
               Begins(line, kCityLabel)) {
      addTo(order.address, addresses, After(line, kAddress1Label));
    } else if (Begins(line, kTelephoneLabel)) {
      Put(order.telephone, After(line, kTelephoneLabel));
    } else if (Begins(line, kStatusLabel)) {
      Put(order.status, After(line, kStatusLabel));
    } else if (IsIndented(line, kChoiceText) && order.item.empty()) {
      Put(order.item, After(line, kEntryIndent));
    } else if (IsIndented(line, kAmountText) && order.amount.empty()) {
      Put(order.amount, After(After(line, kEntryIndent), kAmountText));
    } else if (Begins(line, kResultLabel) && !isOrder) {
      Put(order.result, After(line, kResultLabel));
      isOrder = true;
    } else if (Begins(line, kCardLabel) && !haveCard) {
      haveCard = true;
      std::string_view card = After(line, kCardLabel);
      const std::size_t expiry = card.rfind(kExpiryLabel);
      if (expiry != std::string_view::npos) {
        Put(order.expiry, card.substr(expiry + kExpiryLabel.size()));
        card = card.substr(0, expiry);
      }
      const std::size_t blank = card.rfind(' ');
      if (blank == std::string_view::npos) {
        Put(order.cardNumber, card);
      } else {
        Put(order.cardType, card.substr(0, blank));
        Put(order.cardNumber, card.substr(blank + 1));
      }
    } else if (Begins(line, kSealedCardLabel) && order.sealedCard.empty()) {
      Put(order.sealedCard, After(line, kSealedCardLabel));
    } else if (Begins(line, kChargeLabel)) {
      Put(order.chargeLine, After(line, kChargeLabel));
    } else if (Begins(line, kEarlierChargeLabel)) {
      Put(order.chargeLine, After(line, kEarlierChargeLabel));
    } else if (Begins(line, kNewExpiryLabel)) {
      Put(order.newExpiry, After(line, kNewExpiryLabel));
    } else if (Begins(line, kAccountCreditLabel) || Begins(line, kNetmailCreditLabel)) {
      addTo(order.credits, credits, After(line, std::string_view(" ")));
    } else if (line == kRecoveredLine) {
      order.recovered = true;
    } else if (Begins(line, kRecordChangedLabel)) {
      Put(order.recordChanged, After(line, kRecordChangedLabel));
    } else if (IsIndented(line, kAuthoriserStoppedNote)) {
      order.authoriserStopped = true;
    } else if (IsIndented(line, kAuthoriserNotKnownNote)) {
      order.authoriserNotKnown = true;
    }
  }
  order.address.resize(addresses);
  order.credits.resize(credits);
  return isOrder;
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
