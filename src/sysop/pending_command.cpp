// meridane-sysop pending: the card orders still to be charged, one block each
// or one JSON object a line.
#include <string>

#include "order_rules/transaction_report.h"
#include "sysop/order_json.h"
#include "sysop/report_book.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop pending [--card] [--json] [--node DIR] [--config NAME]\n"
    "\n"
    "Lists the card orders of the report that are still to be charged (NOT PROCESSED\n"
    "and no charge recorded), oldest first: the id to give 'meridane-sysop charged',\n"
    "date and time, caller, item, amount, card, expiry, cardholder, address and\n"
    "telephone. The report is only read.\n"
    "\n"
    "  --card   show the full card number\n"
    "  --json   one JSON object a line, for scripts\n";

void PrintBlock(std::ostream& out, const OrderFields& order, const std::string& card) {
  out << order.id << "  " << order.date << " " << order.time << "\n";
  out << "  Caller:     " << order.caller << "\n";
  out << "  Item:       " << order.item << "\n";
  out << "  Amount:     $" << order.amount << "\n";
  out << "  Card:       " << order.cardType << " " << card << "  Exp: " << order.expiry << "\n";
  out << "  Cardholder: " << order.cardholder << "\n";
  for (std::size_t i = 0; i < order.address.size(); ++i) {
    out << (i == 0 ? "  Address:    " : "              ") << order.address[i] << "\n";
  }
  out << "  Telephone:  " << order.telephone << "\n";
}

}  // namespace

int RunPending(const std::vector<std::string>& args, const SysopSeams& seams) {
  OptionSpec spec;
  spec.flags = {"--card", "--json"};
  AddNodeOptions(spec);
  const CommandLine line = ParseCommandLine(args, spec);
  if (!line.problem.empty()) return UsageProblem(seams, "pending", line.problem);
  if (line.Has("--help")) {
    seams.out << kHelp;
    return kSysopDone;
  }
  if (!line.words.empty()) return UsageProblem(seams, "pending", "unexpected " + line.words[0]);
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams);
  if (!node) return kSysopFailed;

  const std::string& report = node->paths.reportPath;
  const std::string shown = node->files->Resolve(report);
  if (!node->files->Exists(report)) return Fail(seams, "no report " + shown);
  const ReadResult read = node->files->ReadFile(report);
  if (read.error != 0) return Fail(seams, shown + ": " + FileErrorText(read.error));
  const ReportBook book = ParseReport(read.bytes);

  bool first = true;
  for (const BookEntry& entry : book.entries) {
    const std::optional<OrderFields> order = ReadOrder(entry);
    if (!order || !IsPending(*order)) continue;
    const std::string card =
        line.Has("--card") ? order->cardNumber : MaskedCardNumber(order->cardNumber);
    if (line.Has("--json")) {
      seams.out << OrderJson(*order, card) << "\n";
    } else {
      if (!first) seams.out << "\n";
      PrintBlock(seams.out, *order, card);
    }
    first = false;
  }
  if (!book.faults.empty()) {
    for (const std::string& fault : book.faults) Fail(seams, shown + ": " + fault);
    return Fail(seams,
                "the report holds torn entries: mend them by hand; a torn order may be "
                "one still to charge");
  }
  return kSysopDone;
}

}  // namespace meridane
