// meridane-sysop pending: the card orders still to be charged, one block each
// or one JSON object a line; then, apart, the entries that must not be
// charged as they stand, each with its reason.
//
// Exit status, as grep's: 0 something was listed, 1 nothing was, 2 trouble
// (a usage problem, a report that cannot be read, a torn report, a sealed
// number that does not open); what could be listed is listed even then.
#include <optional>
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

// The listing's text, gathered and written to the output a large piece at a
// time: a write to the stream for each field would cost more than the
// field.
class Listing {
 public:
  explicit Listing(std::ostream& out) : out_(out) {}
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() { Flush(); }

  std::string& text() { return text_; }
  // The text at hand written; at the end, and before anything goes to the
  // error stream, so that the two keep their order.
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  void FlushWhenFull() {
    if (text_.size() >= kPiece) Flush();
  }

 private:
  static constexpr std::size_t kPiece = 64 << 10;
  std::ostream& out_;
  std::string text_;
};

// A label, then a field as the sysop's terminal shows it: they are the
// report's text.
void AddLine(std::string& out, std::string_view label, std::string_view value) {
  out.append(label);
  AppendReportTextShown(out, value);
  out += '\n';
}

// An entry's first line: its id, date and time.
void AddHead(std::string& out, std::string_view id, std::string_view date, std::string_view time) {
  AppendReportTextShown(out, id);
  out.append("  ");
  AppendReportTextShown(out, date);
  out += ' ';
  AppendReportTextShown(out, time);
  out += '\n';
}

void AddBlock(std::string& out, const OrderFields& order, std::string_view card,
              std::string_view reason) {
  AddHead(out, order.id, order.date, order.time);
  if (!reason.empty()) AddLine(out, "  Held back:  ", reason);
  AddLine(out, "  Caller:     ", order.caller);
  AddLine(out, "  Item:       ", order.item);
  AddLine(out, "  Amount:     $", order.amount);
  out.append("  Card:       ");
  AppendReportTextShown(out, order.cardType);
  out += ' ';
  AppendReportTextShown(out, card);
  out.append("  Exp: ");
  AppendReportTextShown(out, order.expiry);
  out += '\n';
  AddLine(out, "  Cardholder: ", order.cardholder);
  for (std::size_t i = 0; i < order.address.size(); ++i) {
    AddLine(out, i == 0 ? "  Address:    " : "              ", order.address[i]);
  }
  AddLine(out, "  Telephone:  ", order.telephone);
}

void AddKeptBlock(std::string& out, const KeptReplyFields& kept, std::string_view reason) {
  AddHead(out, kept.id, kept.date, kept.time);
  AddLine(out, "  Held back:  ", reason);
  for (std::size_t i = 0; i < kept.reply.size(); ++i) {
    AddLine(out, i == 0 ? "  Reply:      " : "              ", kept.reply[i]);
  }
}

std::string Dollars(std::int64_t cents) {
  std::string digits = std::to_string(cents);
  while (digits.size() < 3) digits = "0" + digits;
  return "$" + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

// What the command line asks for.
struct PendingOptions {
  bool json = false;
  bool card = false;
  std::string keyName;    // --key as given
  std::string secretKey;  // empty: none given
};

// An entry the listing shows: an order still to charge, or one held back
// (an order with its reason, or a kept reply). The order's texts are written
// over from entry to entry.
struct Listed {
  OrderFields order;
  std::optional<KeptReplyFields> kept;
  std::string reason;  // empty: to charge
  bool held() const { return !reason.empty(); }
};

// Whether `entry` is one the listing shows, read into `listed`.
bool ListedEntry(const BookEntry& entry, Listed& listed) {
  listed.kept = ReadKeptReply(entry);
  if (listed.kept) {
    listed.reason = KeptReplyReason(*listed.kept);
    return true;
  }
  if (!ReadOrder(entry, listed.order) || !IsPending(listed.order)) return false;
  listed.reason = HoldReason(listed.order);
  return true;
}

// The sealed numbers opened and not opened, for the verdict on the key.
struct SealCount {
  std::size_t opened = 0;
  std::size_t notOpened = 0;
};

// The card number as the listing shows it: masked, or in full with --card,
// opened with --key where the entry carries it sealed.
std::string CardShown(const OrderFields& order, const PendingOptions& options,
                      const SysopSeams& seams, Listing& listing, SealCount& seals) {
  const bool sealed = !order.sealedCard.empty();
  std::string card = MaskedCardNumber(order.cardNumber);
  if (!options.card) return card;
  if (!sealed) return order.cardNumber;
  if (options.secretKey.empty()) return card + " (sealed: --key opens it)";
  if (const auto number = OpenSealedCardNumber(options.secretKey, order.sealedCard)) {
    ++seals.opened;
    return *number;
  }
  ++seals.notOpened;
  listing.Flush();
  Fail(seams, "order " + order.id + " (" + order.date + " " + order.time + ", " + order.caller +
                  "): its sealed card number does not open with the key " + options.keyName +
                  ": the sealed copy is damaged, or sealed for another key");
  return card + " (sealed: does not open)";
}

void AddListed(Listing& listing, const Listed& listed, const PendingOptions& options,
               const SysopSeams& seams, SealCount& seals) {
  if (listed.kept) {
    if (options.json) {
      listing.text() += KeptReplyJson(*listed.kept, listed.reason);
      listing.text() += '\n';
    } else {
      AddKeptBlock(listing.text(), *listed.kept, listed.reason);
    }
  } else {
    const OrderFields& order = listed.order;
    const std::string card = CardShown(order, options, seams, listing, seals);
    if (options.json) {
      listing.text() += OrderJson(order, card, !order.sealedCard.empty(), listed.reason);
      listing.text() += '\n';
    } else {
      AddBlock(listing.text(), order, card, listed.reason);
    }
  }
  listing.FlushWhenFull();
}

// The totals of the listing, and where its held entries begin.
struct Tally {
  std::size_t charges = 0;
  std::int64_t cents = 0;
  std::size_t held = 0;
  ReportPlace firstHeld;
  ReportReading reading;
};

// The orders to charge, written as the report is read (so the listing costs
// no memory that grows with the report); the held entries only counted.
Tally ListToCharge(const SysopNode& node, const PendingOptions& options, const SysopSeams& seams,
                   Listing& listing, SealCount& seals) {
  Tally tally;
  Listed listed;
  tally.reading =
      ReadReportEntries(*node.files, node.paths.reportPath, [&](const BookEntry& entry) {
        if (!ListedEntry(entry, listed)) return;
        if (listed.held()) {
          if (tally.held++ == 0) tally.firstHeld = {entry.begin, entry.index, entry.firstLine};
          return;
        }
        if (!options.json && tally.charges > 0) listing.text() += '\n';
        AddListed(listing, listed, options, seams, seals);
        ++tally.charges;
        tally.cents += AmountCents(listed.order).value_or(0);
      });
  return tally;
}

// The held entries, apart after the orders to charge: a second reading from
// the first of them, up to where the first reading ended.
int ListHeldBack(const SysopNode& node, const PendingOptions& options, const SysopSeams& seams,
                 const Tally& tally, Listing& listing, SealCount& seals) {
  if (tally.held == 0) return 0;
  if (!options.json) {
    if (tally.charges > 0) listing.text() += '\n';
    listing.text() += "Held back: not to be charged as they stand\n\n";
  }
  std::size_t shown = 0;
  Listed listed;
  const ReportReading reading = ReadReportEntries(
      *node.files, node.paths.reportPath,
      [&](const BookEntry& entry) {
        if (shown == tally.held || !ListedEntry(entry, listed) || !listed.held()) return;
        if (!options.json && shown > 0) listing.text() += '\n';
        AddListed(listing, listed, options, seams, seals);
        ++shown;
      },
      tally.firstHeld, tally.reading.end);
  return reading.error;
}

void PrintTotal(const PendingOptions& options, const SysopSeams& seams, const Tally& tally) {
  if (options.json) return;
  if (tally.charges + tally.held > 0) seams.out << "\n";
  seams.out << "Total: " << tally.charges << (tally.charges == 1 ? " order" : " orders")
            << " to charge, " << Dollars(tally.cents) << "; " << tally.held << " held back\n";
}

// The options, or the exit status of a command line that gives none to run.
std::optional<int> ReadOptions(const CommandLine& line, const SysopSeams& seams,
                               PendingOptions& options) {
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "pending", kHelp)) return status;
  if (!line.words.empty()) return UsageProblem(seams, "pending", "unexpected " + line.words[0]);
  if (line.Has("--key") && !line.Has("--card")) {
    return UsageProblem(seams, "pending", "--key goes with --card");
  }
  options.json = line.Has("--json");
  options.card = line.Has("--card");
  if (line.Has("--key")) {
    options.keyName = line.Value("--key");
    const std::optional<std::string> key = ReadSecretKey(seams, options.keyName);
    if (!key) return kTrouble;
    options.secretKey = *key;
  }
  return std::nullopt;
}

}  // namespace

int RunPending(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.flags = {"--card", "--json"};
  known.withValue = {"--key"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  PendingOptions options;
  if (const std::optional<int> status = ReadOptions(line, seams, options)) return *status;
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams);
  if (!node) return kTrouble;

  const std::string shown = node->files->Resolve(node->paths.reportPath);
  if (!node->files->Exists(node->paths.reportPath)) {
    Fail(seams, "no report " + shown);
    return kTrouble;
  }
  SealCount seals;
  Listing listing(seams.out);
  const Tally tally = ListToCharge(*node, options, seams, listing, seals);
  int error = tally.reading.error;
  if (error == 0) error = ListHeldBack(*node, options, seams, tally, listing, seals);
  listing.Flush();
  if (error != 0) {
    FileFail(seams, *node->files, shown, error);
    return kTrouble;
  }
  PrintTotal(options, seams, tally);

  bool trouble = seals.notOpened > 0;
  if (seals.notOpened > 0 && seals.opened == 0) {
    Fail(seams, "the key " + options.keyName +
                    " opens none of the sealed card numbers: is it the secret key of the public "
                    "key the door was given?");
  }
  if (!tally.reading.faults.empty()) {
    for (const std::string& fault : tally.reading.faults) Fail(seams, shown + ": " + fault);
    Fail(seams,
         "the report holds torn entries: mend them by hand; a torn order may be one still to "
         "charge");
    trouble = true;
  }
  if (trouble) return kTrouble;
  return tally.charges + tally.held > 0 ? kListed : kNothingListed;
}

}  // namespace meridane
