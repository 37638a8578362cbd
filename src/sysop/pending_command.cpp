// meridane-sysop pending: the card orders still to be charged, one block each
// or one JSON object a line.
#include <sstream>
#include <string>

#include "order_rules/card_seal.h"
#include "order_rules/report_book.h"
#include "order_rules/transaction_report.h"
#include "sysop/order_json.h"
#include "sysop/seal_keys.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop pending [--card [--key SECRET]] [--json]\n"
    "                              [--node DIR] [--config NAME]\n"
    "\n"
    "Lists the card orders of the report that are still to be charged (NOT PROCESSED\n"
    "and no charge recorded), oldest first: the id to give 'meridane-sysop charged',\n"
    "date and time, caller, item, amount, card, expiry, cardholder, address and\n"
    "telephone. The report is only read.\n"
    "\n"
    "  --card        show the full card number\n"
    "  --key SECRET  with --card: open the sealed card numbers (MERIDANE_SEAL_KEY) with\n"
    "                the secret key of 'meridane-sysop keygen'\n"
    "  --json        one JSON object a line, for scripts\n";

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
  KnownOptions known;
  known.flags = {"--card", "--json"};
  known.withValue = {"--key"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (!line.problem.empty()) return UsageProblem(seams, "pending", line.problem);
  if (line.Has("--help")) {
    seams.out << kHelp;
    return kSysopDone;
  }
  if (!line.words.empty()) return UsageProblem(seams, "pending", "unexpected " + line.words[0]);
  if (line.Has("--key") && !line.Has("--card")) {
    return UsageProblem(seams, "pending", "--key goes with --card");
  }
  std::string secretKey;
  if (line.Has("--key")) {
    const std::optional<std::string> key = ReadSecretKey(seams, line.Value("--key"));
    if (!key) return kSysopFailed;
    secretKey = *key;
  }
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams);
  if (!node) return kSysopFailed;

  const std::string& report = node->paths.reportPath;
  const std::string shown = node->files->Resolve(report);
  if (!node->files->Exists(report)) return Fail(seams, "no report " + shown);
  const ReadResult read = node->files->ReadFile(report);
  if (read.error != 0) return Fail(seams, shown + ": " + FileErrorText(read.error));
  const ReportBook book = ParseReport(read.bytes);

  // Everything is made before anything is printed: a key that does not open
  // every sealed number prints nothing.
  std::string listing;
  for (const BookEntry& entry : book.entries) {
    const std::optional<OrderFields> order = ReadOrder(entry);
    if (!order || !IsPending(*order)) continue;
    const bool sealed = !order->sealedCard.empty();
    std::string card = MaskedCardNumber(order->cardNumber);
    if (line.Has("--card") && !sealed) card = order->cardNumber;
    if (line.Has("--card") && sealed) {
      if (secretKey.empty()) {
        card += " (sealed: --key opens it)";
      } else if (const auto opened = OpenSealedCardNumber(secretKey, order->sealedCard)) {
        card = *opened;
      } else {
        return Fail(seams, "the key " + line.Value("--key") +
                               " does not open the sealed card number of order " + order->id +
                               ": it is not the secret key of the public key the door was given");
      }
    }
    std::ostringstream text;
    if (line.Has("--json")) {
      text << OrderJson(*order, card, sealed) << "\n";
    } else {
      if (!listing.empty()) text << "\n";
      PrintBlock(text, *order, card);
    }
    listing += text.str();
  }
  seams.out << listing;
  if (!book.faults.empty()) {
    for (const std::string& fault : book.faults) Fail(seams, shown + ": " + fault);
    return Fail(seams,
                "the report holds torn entries: mend them by hand; a torn order may be "
                "one still to charge");
  }
  return kSysopDone;
}

}  // namespace meridane
