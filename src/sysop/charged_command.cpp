// meridane-sysop charged: the sysop's charge of a pending order, recorded in
// its report entry (sysop/order_charge.h). The report is read, changed and
// replaced under its lock (order_rules/report_append.h), so an entry another
// node appends meanwhile waits for the new report and lands in it.
#include <algorithm>
#include <cctype>

#include "hostdata/file_lock.h"
#include "order_rules/report_book.h"
#include "sysop/order_charge.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop charged ID --result ACCEPTED|DECLINED [--note TEXT]\n"
    "                              [--node DIR] [--config NAME]\n"
    "\n"
    "Records in the report that you charged the pending order ID (as 'meridane-sysop\n"
    "pending' shows it): a line with the result, your account and the time, and\n"
    "your note. The entry's card number is masked for good, but for its last four\n"
    "digits. Nodes may go on writing to the report meanwhile.\n"
    "\n"
    "  --result ACCEPTED|DECLINED  what the card processor answered\n"
    "  --note TEXT                 a note of your own, one line\n";

bool SameId(std::string_view typed, std::string_view id) {
  return typed.size() == id.size() &&
         std::equal(typed.begin(), typed.end(), id.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

int RunCharged(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.withValue = {"--result", "--note"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (!line.problem.empty()) return UsageProblem(seams, "charged", line.problem);
  if (line.Has("--help")) {
    seams.out << kHelp;
    return kSysopDone;
  }
  if (line.words.size() != 1) return UsageProblem(seams, "charged", "give one order id");
  if (!line.Has("--result")) return UsageProblem(seams, "charged", "give --result");
  const std::optional<ChargeResult> result = ChargeResultFromWord(line.Value("--result"));
  if (!result) {
    return UsageProblem(seams, "charged",
                        "--result is ACCEPTED or DECLINED, not " + line.Value("--result"));
  }
  Charge charge;
  charge.result = *result;
  charge.note = line.Value("--note");
  charge.by = seams.account;
  if (!IsPrintableLine(charge.note)) {
    return UsageProblem(seams, "charged", "the note must be one line without control characters");
  }
  const std::string id = line.words[0];

  const std::unique_ptr<SysopNode> node = OpenNode(line, seams);
  if (!node) return kSysopFailed;
  const DosFiles& files = *node->files;
  const std::string& report = node->paths.reportPath;
  const std::string shown = files.Resolve(report);
  if (!files.Exists(report)) return Fail(seams, "no report " + shown + "; nothing changed");

  const FileLock lock(files, report, FileLock::Wait::Block);
  if (!lock.held()) {
    return Fail(seams,
                "cannot lock the report (" + shown + ".LCK): " + LockErrorText(lock.error()));
  }
  const ReadResult read = files.ReadFile(report);
  if (read.error != 0) return Fail(seams, shown + ": " + FileErrorText(read.error));
  const ReportBook book = ParseReport(read.bytes);
  if (!book.faults.empty()) {
    for (const std::string& fault : book.faults) Fail(seams, shown + ": " + fault);
    return Fail(seams, "the report holds torn entries: mend them by hand first; nothing changed");
  }
  const BookEntry* target = nullptr;
  for (const BookEntry& entry : book.entries) {
    if (SameId(id, entry.id)) {
      target = &entry;
      break;
    }
  }
  if (target == nullptr) {
    for (const BookEntry& entry : book.entries) {
      const std::optional<OrderFields> order = ReadOrder(entry);
      if (order && SameId(id, ChargedOrderId(order->chargeLine))) {
        return Fail(seams, "order " + id + " is charged already (" + order->chargeLine +
                               "); nothing changed");
      }
    }
    return Fail(seams, "no order " + id + " in " + shown + "; nothing changed");
  }
  const std::optional<OrderFields> order = ReadOrder(*target);
  if (!order || !IsPending(*order)) {
    return Fail(seams,
                "entry " + id + " is not an order still to charge" +
                    (order && !order->chargeLine.empty() ? " (charged: " + order->chargeLine + ")"
                                                         : std::string()) +
                    "; nothing changed");
  }

  charge.when = seams.clock.Now();
  charge.id = target->id;
  std::string bytes = read.bytes.substr(0, target->begin);
  bytes += ChargedEntryBytes(*target, *order, charge);
  bytes += read.bytes.substr(target->end);
  if (const int error = files.ReplaceFile(report, bytes, true)) {
    return Fail(seams, shown + ": " + FileErrorText(error) + "; nothing changed");
  }
  seams.out << id << " " << ChargeResultWord(charge.result) << ": " << order->caller << ", $"
            << order->amount << "\n";
  return kSysopDone;
}

}  // namespace meridane
