// meridane-sysop orders: the books. Every card order, upgrade and kept
// authoriser reply of the
// reports of the nodes given, with where it stands, or with --summary the
// takings by month and by item; as text, JSON or CSV (sysop/book_output.h).
// A report that several nodes share is read once: two nodes whose reports
// are the same file (its device and inode) add its entries once. The reports
// are only read.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "order_rules/report_book.h"
#include "sysop/book_output.h"
#include "sysop/book_reading.h"
#include "sysop/order_books.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop orders [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--item TEXT]\n"
    "                             [--state STATE[,STATE...]] [--summary] [--json|--csv]\n"
    "                             [--node DIR]... [--config NAME]\n"
    "\n"
    "Lists every card order, upgrade and kept authoriser reply of the report, in its\n"
    "order, with where it stands: pending (to charge), held (not to be charged as it\n"
    "stands, and why: a kept reply is always held), charged or declined (as recorded\n"
    "by 'meridane-sysop charged'; a declined one shows what the caller was given at\n"
    "once), authorised or refused (by the authoriser while the caller waited, or a\n"
    "bad card), upgraded; and whether it was written on recovery. Then a total line. Several "
    "reports are merged by date\n"
    "and time. The reports are only read.\n"
    "\n"
    "  --from DATE, --to DATE  only the entries of these days (inclusive)\n"
    "  --item TEXT             only the orders whose item's text holds TEXT (any case)\n"
    "  --state STATE           only these states: pending, held, charged, declined,\n"
    "                          authorised, refused, upgraded, or recovered\n"
    "  --summary               counts and totals by month and by item: charged\n"
    "                          (by you or online), declined (or refused), pending\n"
    "  --json                  one JSON object a line; dates YYYY-MM-DD, amounts in cents\n"
    "  --csv                   CSV with a header row; the same fields as --json\n"
    "  --node DIR              a node whose report to read; give it once for each node\n"
    "                          (a report the nodes share counts once)\n"
    "\n"
    "Exit status: 0 done; 1 a report could not be read or holds torn entries (what\n"
    "could be read is listed); 2 a command line that is not understood.\n"
    "\n"
    "Examples:\n"
    "  meridane-sysop orders --from 2026-12-01 --to 2026-12-31 --summary\n"
    "  meridane-sysop orders --state declined --node /bbs/node1 --node /bbs/node2\n"
    "  meridane-sysop orders --csv > december.csv\n";

// What one report's reading came to, told once it has ended: 0, or the
// tool's status when it could not be read whole.
int TellReading(const ReportRows& report, const DosFiles& files, const SysopSeams& seams) {
  const std::string& shown = report.shown();
  if (report.error() != 0) return FileFail(seams, files, shown, report.error());
  for (const std::string& fault : report.faults()) Fail(seams, shown + ": " + fault);
  if (!report.faults().empty()) {
    Fail(seams, shown + " holds torn entries: the books lack them until they are mended by hand");
    return kSysopFailed;
  }
  return 0;
}

// The listing's last line, counted as the rows go by.
struct ListingTotal {
  std::size_t orders = 0;
  std::size_t upgrades = 0;
  std::size_t replies = 0;
  BookSummary summary;

  void Add(const BookRow& row) {
    switch (row.kind) {
      case BookKind::Order:
        ++orders;
        break;
      case BookKind::Upgrade:
        ++upgrades;
        break;
      case BookKind::Reply:
        ++replies;
        break;
    }
    summary.Add(row);
  }
  std::size_t rows() const { return orders + upgrades + replies; }
};

void WriteTotal(std::ostream& out, const ListingTotal& listed) {
  const SummaryLine& total = listed.summary.total();
  if (listed.rows() > 0) out << "\n";
  out << "Total: " << listed.orders << (listed.orders == 1 ? " order" : " orders") << ", "
      << listed.upgrades << (listed.upgrades == 1 ? " upgrade" : " upgrades");
  if (listed.replies > 0) {
    out << ", " << listed.replies << (listed.replies == 1 ? " kept reply" : " kept replies");
  }
  out << "; charged " << DollarText(total.charged.cents) << ", declined "
      << DollarText(total.declined.cents) << ", pending " << DollarText(total.pending.cents)
      << "\n";
}

// What the command line asks of the books.
struct OrdersOptions {
  BookFilter filter;
  bool summary = false;
  bool json = false;
  bool csv = false;
};

// The filter of --from, --to, --item and --state, or the exit status of one
// that is not understood.
std::optional<int> ReadFilter(const CommandLine& line, const SysopSeams& seams,
                              BookFilter& filter) {
  for (const char* bound : {"--from", "--to"}) {
    if (line.Has(bound) && !IsIsoDate(line.Value(bound))) {
      return UsageProblem(
          seams, "orders",
          std::string(bound) + " takes a date YYYY-MM-DD, not " + line.Value(bound));
    }
  }
  filter.from = line.Value("--from");
  filter.to = line.Value("--to");
  filter.item = line.Value("--item");
  for (const std::string& given : line.Values("--state")) {
    std::stringstream words(given);
    std::string word;
    while (std::getline(words, word, ',')) {
      if (word == "recovered") {
        filter.recoveredOnly = true;
      } else if (const std::optional<BookState> state = BookStateFromWord(word)) {
        filter.states.push_back(*state);
      } else {
        return UsageProblem(seams, "orders", "no state " + word);
      }
    }
  }
  return std::nullopt;
}

// The options, or the exit status of a command line that gives none to run.
std::optional<int> ReadOptions(const CommandLine& line, const SysopSeams& seams,
                               OrdersOptions& options) {
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "orders", kHelp)) return status;
  if (!line.words.empty()) return UsageProblem(seams, "orders", "unexpected " + line.words[0]);
  if (line.Has("--json") && line.Has("--csv")) {
    return UsageProblem(seams, "orders", "give --json or --csv, not both");
  }
  options.summary = line.Has("--summary");
  options.json = line.Has("--json");
  options.csv = line.Has("--csv");
  return ReadFilter(line, seams, options.filter);
}

// The reports of the nodes given, every one open at once, each read as far
// as the merge needs; and whether a node or its report could not be opened.
struct OpenedReports {
  std::vector<std::unique_ptr<SysopNode>> nodes;  // each report's node
  std::vector<std::unique_ptr<ReportRows>> reports;
  bool failed = false;
  bool refused = false;

  // A node or a report that could not be opened or read whole, with the
  // status its problem called for.
  void Fell(int status) {
    failed = true;
    refused = refused || status == kSysopRefused;
  }
};

// Opens each --node's report (the current node's without one), a report
// that several nodes share once. The summary shows no entry's id.
OpenedReports OpenReports(const CommandLine& line, bool summary, const SysopSeams& seams) {
  std::vector<std::string> nodes = line.Values("--node");
  if (nodes.empty()) nodes.push_back("");
  OpenedReports opened;
  std::set<std::pair<dev_t, ino_t>> read;
  for (const std::string& directory : nodes) {
    CommandLine one;
    if (!directory.empty()) one.options["--node"] = directory;
    if (line.Has("--config")) one.options["--config"] = line.Value("--config");
    int status = kSysopFailed;
    std::unique_ptr<SysopNode> node = OpenNode(one, seams, status);
    if (!node) {
      opened.Fell(status);
      continue;
    }
    const std::string& report = node->paths.reportPath;
    const std::string shown = node->files->Resolve(report);
    struct stat info {};
    if (!node->files->Exists(report) || ::stat(shown.c_str(), &info) != 0) {
      Fail(seams, "no report " + shown);
      opened.Fell(kSysopFailed);
      continue;
    }
    if (!read.insert({info.st_dev, info.st_ino}).second) continue;  // another node's report
    opened.reports.push_back(std::make_unique<ReportRows>(*node->files, report, shown,
                                                          summary ? RowIds::Left : RowIds::Made));
    opened.nodes.push_back(std::move(node));
  }
  return opened;
}

// Hands `take` each row the filter keeps, as it is read; nothing kept.
template <typename Take>
void EachRow(MergedRows& rows, const BookFilter& filter, const Take& take) {
  while (const BookRow* row = rows.Next()) {
    if (Matches(*row, filter)) take(*row);
  }
}

void WriteSummary(MergedRows& rows, const OrdersOptions& options, std::ostream& out) {
  BookSummary summary;
  EachRow(rows, options.filter, [&](const BookRow& row) { summary.Add(row); });
  const std::vector<SummaryLine> lines = summary.Lines();
  if (options.json) {
    for (const SummaryLine& sum : lines) out << SummaryJson(sum) << "\n";
  } else if (options.csv) {
    out << SummaryCsvHeader();
    for (const SummaryLine& sum : lines) out << SummaryCsv(sum);
  } else {
    out << SummaryText(lines);
  }
}

void WriteJsonRows(MergedRows& rows, const BookFilter& filter, std::ostream& out) {
  EachRow(rows, filter, [&](const BookRow& row) { out << RowJson(row) << "\n"; });
}

void WriteCsvRows(MergedRows& rows, const BookFilter& filter, std::ostream& out) {
  out << RowCsvHeader();
  EachRow(rows, filter, [&](const BookRow& row) { out << RowCsv(row); });
}

void WriteTextRows(MergedRows& rows, const BookFilter& filter, std::ostream& out) {
  ListingTotal total;
  EachRow(rows, filter, [&](const BookRow& row) {
    out << RowText(row);
    total.Add(row);
  });
  WriteTotal(out, total);
}

// The books in the form asked for, each row written as it is read or added
// to the summary.
void WriteBooks(MergedRows& rows, const OrdersOptions& options, std::ostream& out) {
  if (options.summary) {
    WriteSummary(rows, options, out);
  } else if (options.json) {
    WriteJsonRows(rows, options.filter, out);
  } else if (options.csv) {
    WriteCsvRows(rows, options.filter, out);
  } else {
    WriteTextRows(rows, options.filter, out);
  }
}

// The tool's status once the books are written: each report's reading told.
int FinalStatus(OpenedReports& opened, const SysopSeams& seams) {
  for (std::size_t i = 0; i < opened.reports.size(); ++i) {
    const int status = TellReading(*opened.reports[i], *opened.nodes[i]->files, seams);
    if (status != 0) opened.Fell(status);
  }
  if (opened.refused) return kSysopRefused;
  return opened.failed ? kSysopFailed : kSysopDone;
}

}  // namespace

int RunOrders(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.flags = {"--summary", "--json", "--csv"};
  known.withValue = {"--from", "--to", "--item", "--state"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  OrdersOptions options;
  if (const std::optional<int> status = ReadOptions(line, seams, options)) return *status;
  OpenedReports opened = OpenReports(line, options.summary, seams);
  std::vector<ReportRows*> merged;
  for (const std::unique_ptr<ReportRows>& report : opened.reports) merged.push_back(report.get());
  MergedRows rows(std::move(merged));
  WriteBooks(rows, options, seams.out);
  return FinalStatus(opened, seams);
}

}  // namespace meridane
