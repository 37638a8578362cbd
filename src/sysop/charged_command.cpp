// meridane-sysop charged: the sysop's charge of a pending order, recorded in
// its report entry (sysop/order_charge.h). The report is read and its new
// form written beside it without its lock (hostdata/durable_write.h
// FileRewrite); the lock is taken only to note the report's size first and,
// at the end, to copy what nodes appended meanwhile and rename the new report
// into place (order_rules/report_append.h). So a door's append waits a
// moment, whatever the report's size, and lands in the new report.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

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

// The entries the ids name, found in one reading of the report.
struct Target {
  std::string typed;  // the id as the sysop gave it
  std::optional<BookEntry> entry;
  std::optional<OrderFields> order;
  std::string chargedAs;  // the charge line of an order charged under this id before
};

// Added to the report's name (then ".LCK" by the lock) for the lock that
// runs of this command take turns by.
constexpr const char* kChargeTurnSuffix = ".CHG";

// What one attempt at the charge came to: the exit status, or that the
// report was replaced meanwhile (by another run of this command) and the
// attempt must be made again on the new one.
struct Attempt {
  int status = kSysopDone;
  bool again = false;
};

// The command line's charge, or the exit status of one that gives none.
std::optional<int> ReadCharge(const CommandLine& line, const SysopSeams& seams, Charge& charge) {
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "charged", kHelp)) return status;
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
  charge.result = *result;
  charge.note = line.Value("--note");
  charge.by = seams.account;
  if (!IsPrintableLine(charge.note)) {
    return UsageProblem(seams, "charged", "the note must be one line without control characters");
  }
  return std::nullopt;
}

// The old report read once as it comes: the entry each id names, or the
// charge line of an order an id named before it was charged. The faults of
// a torn report are returned.
std::vector<std::string> FindTargets(const FileRewrite& rewrite, std::vector<Target>& targets,
                                     int& error) {
  ReportReader reader([&](const BookEntry& entry) {
    std::optional<OrderFields> order;
    bool read = false;
    for (Target& target : targets) {
      if (!target.entry && SameId(target.typed, entry.id)) {
        target.entry = entry;
        if (!read) order = ReadOrder(entry);
        read = true;
        target.order = order;
      }
    }
    if (!read) order = ReadOrder(entry);
    if (!order || order->chargeLine.empty()) return;
    for (Target& target : targets) {
      if (target.chargedAs.empty() && SameId(target.typed, ChargedOrderId(order->chargeLine))) {
        target.chargedAs = order->chargeLine;
      }
    }
  });
  error = rewrite.ForEachOldBlock(
      [&reader](std::string_view block) {
        reader.Feed(block);
        return true;
      },
      0, rewrite.size());
  reader.Finish();
  return reader.faults();
}

// Every id is checked before anything is written: one that names no order
// still to charge refuses them all, so a mistyped id in a batch leaves no
// half-recorded batch to sort out. The exit status of the refusal, if any.
std::optional<int> RefuseTargets(const std::vector<Target>& targets, const std::string& shown,
                                 const SysopSeams& seams) {
  for (const Target& target : targets) {
    const std::string& id = target.typed;
    if (!target.entry) {
      if (!target.chargedAs.empty()) {
        return Fail(seams, "order " + id + " is charged already (" + target.chargedAs +
                               "); nothing changed");
      }
      return Fail(seams, "no order " + id + " in " + shown + "; nothing changed");
    }
    if (!target.order || !IsPending(*target.order)) {
      return Fail(seams, "entry " + id + " is not an order still to charge" +
                             (target.order && !target.order->chargeLine.empty()
                                  ? " (charged: " + target.order->chargeLine + ")"
                                  : std::string()) +
                             "; nothing changed");
    }
  }
  return std::nullopt;
}

// The new report beside the old: the old bytes, each target's entry with
// its charge. The log's entries of the charges are returned.
std::string WriteCharged(FileRewrite& rewrite, const std::vector<Target>& targets, Charge charge) {
  std::vector<const Target*> inOrder;
  for (const Target& target : targets) inOrder.push_back(&target);
  std::sort(inOrder.begin(), inOrder.end(),
            [](const Target* a, const Target* b) { return a->entry->begin < b->entry->begin; });
  std::string logEntries;
  std::int64_t at = 0;
  for (const Target* target : inOrder) {
    charge.id = target->entry->id;
    rewrite.CopyOld(at, static_cast<std::int64_t>(target->entry->begin));
    rewrite.Write(ChargedEntryBytes(*target->entry, *target->order, charge));
    logEntries += ChargeLogEntry(*target->order, charge);
    at = static_cast<std::int64_t>(target->entry->end);
  }
  rewrite.CopyOld(at, rewrite.size());
  rewrite.Flush();
  return logEntries;
}

int LockProblem(const SysopSeams& seams, const DosFiles& files, const std::string& shown,
                const FileLock& lock) {
  if (TrustRefused(files, lock.error())) return FileFail(seams, files, shown, lock.error());
  return Fail(seams, "cannot lock the report (" + shown + ".LCK): " + LockErrorText(lock.error()));
}

void PrintCharged(const std::vector<Target>& targets, const Charge& charge,
                  const SysopSeams& seams) {
  for (const Target& target : targets) {
    seams.out << target.entry->id << " " << ChargeResultWord(charge.result) << ": "
              << ReportTextShown(target.order->caller) << ", $"
              << ReportTextShown(target.order->amount) << "\n";
    if (charge.result == ChargeResult::Declined) {
      seams.out << "  The caller was given at once; take it back in the BBS:\n";
      for (const std::string& given : GivenAtOnce(*target.order)) {
        seams.out << "    " << ReportTextShown(given) << "\n";
      }
    }
  }
}

// One reading and rewrite of the report, the lock held only for its two
// moments.
Attempt ChargeOnce(const SysopNode& node, const std::vector<std::string>& ids, const Charge& charge,
                   const SysopSeams& seams) {
  const DosFiles& files = *node.files;
  const std::string& report = node.paths.reportPath;
  const std::string shown = files.Resolve(report);
  std::unique_ptr<FileRewrite> rewrite;
  {
    const FileLock lock(files, report, FileLock::Wait::Block);
    if (!lock.held()) return {LockProblem(seams, files, shown, lock)};
    rewrite = files.Rewrite(report);
  }
  if (rewrite->error() != 0) return {FileFail(seams, files, shown, rewrite->error())};

  std::vector<Target> targets;
  for (const std::string& id : ids) targets.push_back({id, {}, {}, {}});
  int error = 0;
  const std::vector<std::string> faults = FindTargets(*rewrite, targets, error);
  if (error != 0) return {FileFail(seams, files, shown, error)};
  if (!faults.empty()) {
    for (const std::string& fault : faults) Fail(seams, shown + ": " + fault);
    return {Fail(seams, "the report holds torn entries: mend them by hand first; nothing changed")};
  }
  if (const std::optional<int> refused = RefuseTargets(targets, shown, seams)) return {*refused};

  const std::string logEntries = WriteCharged(*rewrite, targets, charge);
  {
    const FileLock lock(files, report, FileLock::Wait::Block);
    if (!lock.held()) return {LockProblem(seams, files, shown, lock)};
    rewrite->Finish();
  }
  if (rewrite->changedMeanwhile()) return {kSysopFailed, true};
  if (rewrite->error() != 0) {
    return {FileFail(seams, files, shown, rewrite->error(), "; nothing changed")};
  }
  PrintCharged(targets, charge, seams);
  // The report holds the charges whatever becomes of the log's lines: the
  // sysop is told, and may copy them by hand.
  const std::string& log = node.paths.logPath;
  if (const int logError = files.AppendEntry(log, logEntries, false)) {
    return {Fail(seams, "the charges are recorded in the report, but not in the log " +
                            files.Resolve(log) + ": " + FileErrorText(logError))};
  }
  return {kSysopDone};
}

}  // namespace

int RunCharged(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.withValue = {"--result", "--note"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  Charge charge;
  if (const std::optional<int> status = ReadCharge(line, seams, charge)) return *status;

  int opened = kSysopFailed;
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams, opened);
  if (!node) return opened;
  const std::string shown = node->files->Resolve(node->paths.reportPath);
  if (!node->files->Exists(node->paths.reportPath)) {
    return Fail(seams, "no report " + shown + "; nothing changed");
  }
  charge.when = seams.clock.Now();
  // Runs of this command take turns (a lock of their own, which no door
  // takes), so that two sysops charging at once do not keep undoing each
  // other's rewrite until one gives up.
  const FileLock turn(*node->files, node->paths.reportPath + kChargeTurnSuffix);
  if (!turn.held()) {
    if (TrustRefused(*node->files, turn.error())) {
      return FileFail(seams, *node->files, shown + kChargeTurnSuffix, turn.error());
    }
    return Fail(seams, "another run of charged holds " + shown + kChargeTurnSuffix +
                           ".LCK: " + LockErrorText(turn.error()));
  }
  // A rewrite that renamed its report in first anyway (a hand's edit, a
  // tool of an earlier release) is read again: its charges stay, and an id
  // it charged is then refused as charged already.
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    const Attempt done = ChargeOnce(*node, line.words, charge, seams);
    if (!done.again) return done.status;
    if (attempt == kAttempts) {
      return Fail(seams, shown + " was replaced " + std::to_string(kAttempts) +
                             " times while it was read; nothing changed");
    }
  }
}

}  // namespace meridane
