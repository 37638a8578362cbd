#include "sysop/book_reading.h"

#include <algorithm>
#include <optional>

namespace meridane {
namespace {

// Whether `a` comes before `b`: their dates and times compared as one text
// each, without making it.
bool Earlier(const BookRow& a, const BookRow& b) {
  const std::size_t aSize = a.date.size() + a.time.size();
  const std::size_t bSize = b.date.size() + b.time.size();
  const auto at = [](const BookRow& row, std::size_t i) {
    return i < row.date.size() ? row.date[i] : row.time[i - row.date.size()];
  };
  for (std::size_t i = 0; i < std::min(aSize, bSize); ++i) {
    const unsigned char x = static_cast<unsigned char>(at(a, i));
    const unsigned char y = static_cast<unsigned char>(at(b, i));
    if (x != y) return x < y;
  }
  return aSize < bSize;
}

}  // namespace

ReportRows::ReportRows(const DosFiles& files, std::string_view report, std::string shown,
                       RowIds ids)
    : shown_(std::move(shown)),
      blocks_(files.OpenBlocks(report, kReportBlockSize)),
      reader_([this](const BookEntry& entry) { Take(entry); }) {
  if (ids == RowIds::Left) reader_.LeaveIdsOut();
}

// The row of an entry the books list, after the rows made before it; none
// for any other entry (a fatal error, an unreadable journal's note).
void ReportRows::Take(const BookEntry& entry) {
  if (made_ == rows_.size()) rows_.emplace_back();
  BookRow& row = rows_[made_];
  if (ReadOrder(entry, order_)) {
    OrderRow(order_, row);
  } else if (const std::optional<UpgradeFields> upgrade = ReadUpgrade(entry)) {
    row = UpgradeRow(*upgrade);
  } else if (const std::optional<KeptReplyFields> kept = ReadKeptReply(entry)) {
    row = KeptReplyRow(*kept);
  } else {
    return;
  }
  row.report = shown_;
  ++made_;
}

const BookRow* ReportRows::Peek() {
  while (next_ == made_ && !ended_) {
    next_ = 0;
    made_ = 0;
    const std::string_view block = blocks_->Next();
    if (!block.empty()) {
      reader_.Feed(block);
      continue;
    }
    ended_ = true;
    // A reading cut short by an error leaves its last entry open, which is
    // the error's doing, not a torn entry.
    if (blocks_->error() == 0) reader_.Finish();
  }
  return next_ == made_ ? nullptr : &rows_[next_];
}

void ReportRows::Pop() {
  if (next_ < made_) ++next_;
}

const BookRow* MergedRows::Next() {
  if (last_ != nullptr) last_->Pop();
  last_ = nullptr;
  const BookRow* next = nullptr;
  for (ReportRows* report : reports_) {
    const BookRow* row = report->Peek();
    if (row != nullptr && (next == nullptr || Earlier(*row, *next))) {
      next = row;
      last_ = report;
    }
  }
  return next;
}

}  // namespace meridane
