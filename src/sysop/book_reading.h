// The books' rows read from the nodes' reports as they come. Each report has
// a reader of its own holding one block and the rows made from it; several
// reports are merged by date and time as they are read, so the memory is a
// few blocks whatever the reports' sizes. Entries are appended in the order
// they are written, so each report is already in time order (save where a
// node's clock stands apart from the others'): the merge keeps each report's
// own order and takes, at each step, the earliest of the reports' next rows,
// the report given first when two are alike.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/dos_files.h"
#include "order_rules/report_book.h"
#include "sysop/order_books.h"

namespace meridane {

// The rows of one report: its card orders, upgrades and kept replies, in the
// report's order, each naming the report as `shown`; without their ids for
// a reading that shows none (RowIds::Left).
enum class RowIds { Made, Left };
class ReportRows {
 public:
  ReportRows(const DosFiles& files, std::string_view report, std::string shown,
             RowIds ids = RowIds::Made);
  ReportRows(const ReportRows&) = delete;  // its reader hands rows to this one
  ReportRows& operator=(const ReportRows&) = delete;

  // The next row, read as far as it takes; nothing at the report's end.
  // Good until Pop().
  const BookRow* Peek();
  void Pop();

  // Once Peek() has given nothing: the error number that ended the reading
  // (0 when the report was read to its end), and the torn places found.
  int error() const { return blocks_->error(); }
  const std::vector<std::string>& faults() const { return reader_.faults(); }
  const std::string& shown() const { return shown_; }

 private:
  void Take(const BookEntry& entry);

  std::string shown_;
  std::unique_ptr<FileBlocks> blocks_;
  ReportReader reader_;
  // The rows of the block read last, rows_[next_] up to rows_[made_] still
  // to hand out; the rows and the order read into are written over block
  // after block, so that the reading costs no allocation for each row.
  std::vector<BookRow> rows_;
  std::size_t next_ = 0;
  std::size_t made_ = 0;
  OrderFields order_;
  bool ended_ = false;
};

// The rows of several reports merged by date and time, each report's rows
// kept in their order.
class MergedRows {
 public:
  explicit MergedRows(std::vector<ReportRows*> reports) : reports_(std::move(reports)) {}
  // The next row, or nothing when every report has ended. Good until the
  // next call.
  const BookRow* Next();

 private:
  std::vector<ReportRows*> reports_;
  ReportRows* last_ = nullptr;  // whose row was handed out last
};

}  // namespace meridane
