// meridane-sysop orders: the books. Every card order, upgrade and kept
// authoriser reply of the
// reports of the nodes given, with where it stands, or with --summary the
// takings by month and by item; as text, JSON or CSV (sysop/book_output.h).
// A report that several nodes share is read once: two nodes whose reports
// are the same file (its device and inode) add its entries once. The reports
// are only read.
#include <sys/stat.h>

#include <memory>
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

}  // namespace

int RunOrders(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.flags = {"--summary", "--json", "--csv"};
  known.withValue = {"--from", "--to", "--item", "--state"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (!line.problem.empty()) return UsageProblem(seams, "orders", line.problem);
  if (line.Has("--help")) {
    seams.out << kHelp;
    return kSysopDone;
  }
  if (!line.words.empty()) return UsageProblem(seams, "orders", "unexpected " + line.words[0]);
  if (line.Has("--json") && line.Has("--csv")) {
    return UsageProblem(seams, "orders", "give --json or --csv, not both");
  }
  BookFilter filter;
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

  std::vector<std::string> nodes = line.Values("--node");
  if (nodes.empty()) nodes.push_back("");
  // Every report open at once, each read as far as the merge needs.
  std::vector<std::unique_ptr<SysopNode>> opened;
  std::vector<std::unique_ptr<ReportRows>> reports;
  std::set<std::pair<dev_t, ino_t>> read;
  bool failed = false;
  bool refused = false;
  for (const std::string& directory : nodes) {
    CommandLine one;
    if (!directory.empty()) one.options["--node"] = directory;
    if (line.Has("--config")) one.options["--config"] = line.Value("--config");
    int status = kSysopFailed;
    std::unique_ptr<SysopNode> node = OpenNode(one, seams, status);
    if (!node) {
      failed = true;
      refused = refused || status == kSysopRefused;
      continue;
    }
    const std::string& report = node->paths.reportPath;
    const std::string shown = node->files->Resolve(report);
    struct stat info {};
    if (!node->files->Exists(report) || ::stat(shown.c_str(), &info) != 0) {
      Fail(seams, "no report " + shown);
      failed = true;
      continue;
    }
    if (!read.insert({info.st_dev, info.st_ino}).second) continue;  // another node's report
    // The summary shows no entry's id.
    reports.push_back(std::make_unique<ReportRows>(
        *node->files, report, shown, line.Has("--summary") ? RowIds::Left : RowIds::Made));
    opened.push_back(std::move(node));
  }
  std::vector<ReportRows*> merged;
  for (const std::unique_ptr<ReportRows>& report : reports) merged.push_back(report.get());
  MergedRows rows(std::move(merged));
  // Each row written as it is read, or added to the summary; nothing kept.
  const auto each = [&](const auto& take) {
    while (const BookRow* row = rows.Next()) {
      if (Matches(*row, filter)) take(*row);
    }
  };

  const bool json = line.Has("--json");
  const bool csv = line.Has("--csv");
  if (line.Has("--summary")) {
    BookSummary summary;
    each([&](const BookRow& row) { summary.Add(row); });
    const std::vector<SummaryLine> lines = summary.Lines();
    if (json) {
      for (const SummaryLine& sum : lines) seams.out << SummaryJson(sum) << "\n";
    } else if (csv) {
      seams.out << SummaryCsvHeader();
      for (const SummaryLine& sum : lines) seams.out << SummaryCsv(sum);
    } else {
      seams.out << SummaryText(lines);
    }
  } else if (json) {
    each([&](const BookRow& row) { seams.out << RowJson(row) << "\n"; });
  } else if (csv) {
    seams.out << RowCsvHeader();
    each([&](const BookRow& row) { seams.out << RowCsv(row); });
  } else {
    ListingTotal total;
    each([&](const BookRow& row) {
      seams.out << RowText(row);
      total.Add(row);
    });
    WriteTotal(seams.out, total);
  }
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (const int status = TellReading(*reports[i], *opened[i]->files, seams); status != 0) {
      refused = refused || status == kSysopRefused;
      failed = true;
    }
  }
  if (refused) return kSysopRefused;
  return failed ? kSysopFailed : kSysopDone;
}

}  // namespace meridane
