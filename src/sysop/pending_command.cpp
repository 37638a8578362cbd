// meridane-sysop pending: the card orders still to be charged, one block each
// or one JSON object a line; then, apart, the entries that must not be
// charged as they stand, each with its reason.
//
// Exit status, as grep's: 0 something was listed, 1 nothing was, 2 trouble
// (a usage problem, a report that cannot be read, a torn report, a sealed
// number that does not open); what could be listed is listed even then.
#include <sstream>
#include <string>

#include "order_rules/card_seal.h"
#include "order_rules/report_book.h"
#include "order_rules/transaction_report.h"
#include "sysop/charge_hold.h"
#include "sysop/order_json.h"
#include "sysop/seal_keys.h"
#include "sysop/subcommands.h"
#include "sysop/terminal_text.h"

namespace meridane {
namespace {

constexpr int kListed = 0;
constexpr int kNothingListed = 1;
constexpr int kTrouble = 2;

constexpr std::string_view kHelp =
    "usage: meridane-sysop pending [--card [--key SECRET|-]] [--json]\n"
    "                              [--node DIR] [--config NAME]\n"
    "\n"
    "Lists the card orders of the report that are to be charged (NOT PROCESSED and no\n"
    "charge recorded), oldest first: the id to give 'meridane-sysop charged', date and\n"
    "time, caller, item, amount, card, expiry, cardholder, address and telephone; and a\n"
    "total line. Then, under \"Held back\", the entries that must not be charged as they\n"
    "stand, each with its reason: an order written on recovery whose user record was\n"
    "not changed, an order whose authoriser was stopped at its deadline, and an\n"
    "authoriser's reply that no order's entry copied. The report is only read.\n"
    "\n"
    "  --card        show the full card number\n"
    "  --key SECRET  with --card: open the sealed card numbers (MERIDANE_SEAL_KEY) with\n"
    "                the secret key of 'meridane-sysop keygen'; '-' reads it from\n"
    "                standard input\n"
    "  --json        one JSON object a line, for scripts; held entries have\n"
    "                \"held\":true and a \"reason\"\n"
    "\n"
    "Exit status: 0 something was listed, 1 nothing was, 2 trouble.\n"
    "\n"
    "Examples:\n"
    "  meridane-sysop pending\n"
    "  sudo -u bbs meridane-sysop pending --card --key - < ~/.meridane.key\n";

// Every field as TerminalSafe shows it: they are the report's text.
void PrintBlock(std::ostream& out, const OrderFields& order, const std::string& card,
                const std::string& reason) {
  const auto line = [&out](std::string_view label, std::string_view value) {
    out << label << TerminalSafe(value) << "\n";
  };
  out << TerminalSafe(order.id) << "  " << TerminalSafe(order.date) << " "
      << TerminalSafe(order.time) << "\n";
  if (!reason.empty()) line("  Held back:  ", reason);
  line("  Caller:     ", order.caller);
  line("  Item:       ", order.item);
  line("  Amount:     $", order.amount);
  line("  Card:       ", order.cardType + " " + card + "  Exp: " + order.expiry);
  line("  Cardholder: ", order.cardholder);
  for (std::size_t i = 0; i < order.address.size(); ++i) {
    line(i == 0 ? "  Address:    " : "              ", order.address[i]);
  }
  line("  Telephone:  ", order.telephone);
}

void PrintKeptBlock(std::ostream& out, const KeptReplyFields& kept, const std::string& reason) {
  out << TerminalSafe(kept.id) << "  " << TerminalSafe(kept.date) << " " << TerminalSafe(kept.time)
      << "\n";
  out << "  Held back:  " << TerminalSafe(reason) << "\n";
  for (std::size_t i = 0; i < kept.reply.size(); ++i) {
    out << (i == 0 ? "  Reply:      " : "              ") << TerminalSafe(kept.reply[i]) << "\n";
  }
}

std::string Dollars(std::int64_t cents) {
  std::string digits = std::to_string(cents);
  while (digits.size() < 3) digits = "0" + digits;
  return "$" + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

// Each list's text, made before anything is printed.
struct Listing {
  std::string toCharge;
  std::string heldBack;
  std::size_t charges = 0;
  std::int64_t cents = 0;
  std::size_t held = 0;
};

void Add(std::string& list, bool json, const std::string& text) {
  if (!json && !list.empty()) list += "\n";
  list += text;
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
  const bool json = line.Has("--json");
  std::string secretKey;
  if (line.Has("--key")) {
    const std::optional<std::string> key = ReadSecretKey(seams, line.Value("--key"));
    if (!key) return kTrouble;
    secretKey = *key;
  }
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams);
  if (!node) return kTrouble;

  const std::string& report = node->paths.reportPath;
  const std::string shown = node->files->Resolve(report);
  if (!node->files->Exists(report)) {
    Fail(seams, "no report " + shown);
    return kTrouble;
  }
  const ReadResult read = node->files->ReadFile(report);
  if (read.error != 0) {
    Fail(seams, shown + ": " + FileErrorText(read.error));
    return kTrouble;
  }
  const ReportBook book = ParseReport(read.bytes);

  Listing listing;
  std::size_t opened = 0;
  std::size_t notOpened = 0;
  for (const BookEntry& entry : book.entries) {
    if (const std::optional<KeptReplyFields> kept = ReadKeptReply(entry)) {
      const std::string reason = KeptReplyReason(*kept);
      std::ostringstream text;
      if (json) {
        text << KeptReplyJson(*kept, reason) << "\n";
      } else {
        PrintKeptBlock(text, *kept, reason);
      }
      Add(listing.heldBack, json, text.str());
      ++listing.held;
      continue;
    }
    const std::optional<OrderFields> order = ReadOrder(entry);
    if (!order || !IsPending(*order)) continue;
    const bool sealed = !order->sealedCard.empty();
    std::string card = MaskedCardNumber(order->cardNumber);
    if (line.Has("--card") && !sealed) card = order->cardNumber;
    if (line.Has("--card") && sealed) {
      if (secretKey.empty()) {
        card += " (sealed: --key opens it)";
      } else if (const auto number = OpenSealedCardNumber(secretKey, order->sealedCard)) {
        card = *number;
        ++opened;
      } else {
        card += " (sealed: does not open)";
        ++notOpened;
        Fail(seams, "order " + order->id + " (" + order->date + " " + order->time + ", " +
                        order->caller + "): its sealed card number does not open with the key " +
                        line.Value("--key") +
                        ": the sealed copy is damaged, or sealed for another key");
      }
    }
    const std::string reason = HoldReason(*order);
    std::ostringstream text;
    if (json) {
      text << OrderJson(*order, card, sealed, reason) << "\n";
    } else {
      PrintBlock(text, *order, card, reason);
    }
    if (reason.empty()) {
      Add(listing.toCharge, json, text.str());
      ++listing.charges;
      listing.cents += AmountCents(*order).value_or(0);
    } else {
      Add(listing.heldBack, json, text.str());
      ++listing.held;
    }
  }
  if (json) {
    seams.out << listing.toCharge << listing.heldBack;
  } else {
    seams.out << listing.toCharge;
    if (!listing.heldBack.empty()) {
      if (!listing.toCharge.empty()) seams.out << "\n";
      seams.out << "Held back: not to be charged as they stand\n\n" << listing.heldBack;
    }
    if (!listing.toCharge.empty() || !listing.heldBack.empty()) seams.out << "\n";
    seams.out << "Total: " << listing.charges << (listing.charges == 1 ? " order" : " orders")
              << " to charge, " << Dollars(listing.cents) << "; " << listing.held << " held back\n";
  }
  bool trouble = notOpened > 0;
  if (notOpened > 0 && opened == 0) {
    Fail(seams, "the key " + line.Value("--key") +
                    " opens none of the sealed card numbers: is it the secret key of the public "
                    "key the door was given?");
  }
  if (!book.faults.empty()) {
    for (const std::string& fault : book.faults) Fail(seams, shown + ": " + fault);
    Fail(seams,
         "the report holds torn entries: mend them by hand; a torn order may be one still to "
         "charge");
    trouble = true;
  }
  if (trouble) return kTrouble;
  return listing.charges + listing.held > 0 ? kListed : kNothingListed;
}

}  // namespace meridane
