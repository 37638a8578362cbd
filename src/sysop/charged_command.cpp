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
#include "sysop/terminal_text.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop charged ID... --result ACCEPTED|DECLINED [--note TEXT]\n"
    "                              [--node DIR] [--config NAME]\n"
    "\n"
    "Records in the report that you charged the pending orders ID... (as 'meridane-sysop\n"
    "pending' shows them): a line with the result, your account and the time, and\n"
    "your note. The entry's card number is masked for good, but for its last four\n"
    "digits, and the log gains a dated entry of the charge. An id that names no order\n"
    "still to charge refuses them all, and nothing is changed. For a DECLINED order\n"
    "it prints what the caller was given at once, to take back in the BBS. Nodes may\n"
    "go on writing to the report meanwhile.\n"
    "\n"
    "  --result ACCEPTED|DECLINED  what the card processor answered\n"
    "  --note TEXT                 a note of your own, one line\n"
    "\n"
    "Example:\n"
    "  meridane-sysop charged 3f9c2a1e 7b01c2d4 --result ACCEPTED --note \"batch 7\"\n";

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
  if (line.words.empty()) return UsageProblem(seams, "charged", "give one order id or more");
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (SameId(line.words[i], line.words[j]) || SameId(line.words[j], line.words[i])) {
        return UsageProblem(seams, "charged", "order " + line.words[i] + " is given twice");
      }
    }
  }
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
  // Every id is checked before anything is written: one that names no order
  // still to charge refuses them all, so a mistyped id in a batch leaves no
  // half-recorded batch to sort out.
  struct Target {
    const BookEntry* entry;
    OrderFields order;
  };
  std::vector<Target> targets;
  for (const std::string& id : line.words) {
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
    targets.push_back({target, *order});
  }
  std::sort(targets.begin(), targets.end(),
            [](const Target& a, const Target& b) { return a.entry->begin < b.entry->begin; });

  charge.when = seams.clock.Now();
  std::string bytes;
  std::string logEntries;
  std::size_t at = 0;
  for (const Target& target : targets) {
    charge.id = target.entry->id;
    bytes += read.bytes.substr(at, target.entry->begin - at);
    bytes += ChargedEntryBytes(*target.entry, target.order, charge);
    logEntries += ChargeLogEntry(target.order, charge);
    at = target.entry->end;
  }
  bytes += read.bytes.substr(at);
  if (const int error = files.ReplaceFile(report, bytes, true)) {
    return Fail(seams, shown + ": " + FileErrorText(error) + "; nothing changed");
  }
  for (const std::string& id : line.words) {
    for (const Target& target : targets) {
      if (!SameId(id, target.entry->id)) continue;
      seams.out << target.entry->id << " " << ChargeResultWord(charge.result) << ": "
                << TerminalSafe(target.order.caller) << ", $" << TerminalSafe(target.order.amount)
                << "\n";
      if (charge.result == ChargeResult::Declined) {
        seams.out << "  The caller was given at once; take it back in the BBS:\n";
        for (const std::string& given : GivenAtOnce(target.order)) {
          seams.out << "    " << TerminalSafe(given) << "\n";
        }
      }
    }
  }
  // The report holds the charges whatever becomes of the log's lines: the
  // sysop is told, and may copy them by hand.
  const std::string& log = node->paths.logPath;
  if (const int error = files.AppendEntry(log, logEntries, false)) {
    return Fail(seams, "the charges are recorded in the report, but not in the log " +
                           files.Resolve(log) + ": " + FileErrorText(error));
  }
  return kSysopDone;
}

}  // namespace meridane
