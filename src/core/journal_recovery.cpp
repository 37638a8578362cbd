#include "core/journal_recovery.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/order_under_way.h"
#include "hostdata/file_aside.h"
#include "hostdata/file_lock.h"
#include "order_rules/card_masking.h"
#include "order_rules/report_append.h"
#include "order_rules/report_book.h"
#include "order_rules/report_format.h"
#include "order_rules/transaction_report.h"
#include "order_rules/upgrade_list.h"

namespace meridane {
namespace {

constexpr std::size_t kWindowBlock = 64 * 1024;

// Whether the file holds the entry, whole or as written on recovery, at or
// after `from` (the file's size when the journal was written; an earlier
// size when the sysop has since cut the file: then the whole file). Read from
// there on through a window that holds the longest form of the entry, so a
// report of any size costs the same memory and only what was appended since
// is read.
bool HoldsEntry(const DosFiles& files, const std::string& path, std::int64_t from,
                std::string_view entry) {
  const std::int64_t size = files.FileSize(path);
  const std::int64_t offset = from >= 0 && from <= size ? from : 0;
  // A recovered or charged entry is the entry and a few lines more.
  const std::size_t keep = 2 * entry.size() + 4096;
  std::string window;
  bool found = false;
  const int error = files.ForEachBlock(
      path,
      [&](std::string_view block) {
        window.append(block);
        if (meridane::HoldsEntry(window, entry)) {
          found = true;
          return false;
        }
        if (window.size() > keep) window.erase(0, window.size() - keep);
        return true;
      },
      kWindowBlock, Links::Follow, offset);
  return error == 0 && found;
}

std::string YesNo(std::optional<bool> known) {
  if (!known) return std::string(kNotKnownText);
  return std::string(*known ? kYesText : kNoText);
}

// Whether the user file shows the change: its bytes are those after it, or
// those before it; not known when they are neither (the host has taken the
// file back and written another) or it cannot be read.
// Whether the record's first bytes are the change's written in part: those
// after it up to some point, those before it from there (a write in place
// that a power loss cut short).
bool TornBetween(std::string_view now, std::string_view before, std::string_view after) {
  if (before.size() != after.size() || now.size() < after.size()) return false;
  std::size_t same = 0;
  while (same < after.size() && now[same] == after[same]) ++same;
  return now.substr(same, after.size() - same) == before.substr(same);
}

std::optional<bool> RecordChanged(const DosFiles& files, const TransactionJournal& journal) {
  const ReadResult read = files.ReadFile(journal.userPath);
  if (read.error != 0) return {};
  // The record written in place and cut short: the change is finished, as
  // the journal promised, so the host never reads a record half of each.
  if (TornBetween(read.bytes, journal.userBefore, journal.userAfter) &&
      !read.bytes.starts_with(journal.userBefore) && !read.bytes.starts_with(journal.userAfter)) {
    if (files.WriteInPlace(journal.userPath, 0, journal.userAfter) != 0) return {};
    return true;
  }
  // The version-4 record is written as its first 670 bytes; what follows
  // them in the file is not the door's.
  const std::string_view now = read.bytes;
  if (now.starts_with(journal.userAfter) &&
      (now.size() == journal.userAfter.size() ||
       journal.userAfter.size() == journal.userBefore.size())) {
    return true;
  }
  if (now.starts_with(journal.userBefore) &&
      (now.size() == journal.userBefore.size() ||
       journal.userAfter.size() == journal.userBefore.size())) {
    return false;
  }
  return {};
}

// Whether the caller's line is gone from the list, read as the door reads it.
std::optional<bool> LineStruck(const DosFiles& files, const TransactionJournal& journal) {
  const ReadResult read = files.ReadFile(journal.listPath);
  if (read.error != 0) return {};
  const UpgradeList list = ParseUpgradeList(read.bytes);
  return std::find(list.lines.begin(), list.lines.end(), journal.listLine) == list.lines.end();
}

// The order's reply, when still there as its entries copied it and no other
// node's order is at the authoriser (it might be waiting for a reply alike).
void DeleteCopiedReply(const DosFiles& files, const TransactionJournal& journal) {
  if (journal.replyPath.empty() || journal.requestPath.empty() ||
      !files.Exists(journal.replyPath)) {
    return;
  }
  const FileLock lock(files, journal.requestPath, FileLock::Wait::Try);
  if (!lock.held()) return;
  const ReadResult read = files.ReadFile(journal.replyPath, SIZE_MAX, Links::Guarded);
  if (read.error == 0 && read.bytes == journal.replyBytes)
    files.RemoveFileDurably(journal.replyPath);
}

// What the journal's path must be: the configured one, resolved as the
// door resolved it when it wrote the journal. An empty configured name
// matches nothing but an empty path.
bool SamePath(const DosFiles& files, const std::string& named, std::string_view configured) {
  if (named.empty()) return true;
  return !configured.empty() && named == files.Resolve(configured);
}

// Whether `entry` is a card order the sysop has still to charge: there the
// report holds the number whole, and so may the journal's copy of it.
bool PendingOrder(std::string_view entry) {
  const ReportBook book = ParseReport(entry);
  if (book.entries.size() != 1) return false;
  const std::optional<OrderFields> order = ReadOrder(book.entries.front());
  return order && IsPending(*order);
}

// A journal kept aside holds no card number readable but in the report
// entry of an order still to charge (the sysop's to charge from, as the
// report's would be); one that cannot be read is masked throughout.
std::string MaskedForKeeping(const std::string& bytes) {
  std::optional<TransactionJournal> journal = ParseJournal(bytes);
  if (!journal) return MaskLongDigitRuns(bytes);
  if (!PendingOrder(journal->reportEntry)) {
    journal->reportEntry = MaskLongDigitRuns(journal->reportEntry);
  }
  journal->logEntry = MaskLongDigitRuns(journal->logEntry);
  journal->replyBytes = MaskLongDigitRuns(journal->replyBytes);
  return JournalBytes(*journal);
}

// Moves the journal aside under `tag`, its card numbers masked.
AsideResult KeepJournalAside(const DosFiles& files, const std::string& bytes, std::string_view tag,
                             const LocalDateTime& now) {
  AsideResult aside = MoveFileAside(files, kJournalFileName, tag, now);
  if (aside.error != 0) return aside;
  const std::string masked = MaskedForKeeping(bytes);
  if (masked != bytes) aside.error = files.ReplaceFile(aside.name, masked, true, Links::Guarded);
  return aside;
}

// The lines an entry written on recovery gains: that it was, and what the
// user file and the list show of the change (finishing a record whose write
// in place was cut short).
std::string RecoveredLines(const DosFiles& files, const TransactionJournal& journal) {
  std::string lines = std::string(kRecoveredLine) + std::string(kEntryLineEnd);
  if (!journal.userPath.empty() && journal.userBefore != journal.userAfter) {
    lines += std::string(kRecordChangedLabel) + YesNo(RecordChanged(files, journal)) +
             std::string(kEntryLineEnd);
  }
  if (!journal.listPath.empty()) {
    lines += std::string(kListStruckLabel) + YesNo(LineStruck(files, journal)) +
             std::string(kEntryLineEnd);
  }
  return lines;
}

std::string Recovered(std::string_view entry, std::string_view lines) {
  const std::string_view head = EntryHead(entry);
  return std::string(head) + std::string(lines) + std::string(entry.substr(head.size()));
}

}  // namespace

std::string JournalMismatch::Text() const {
  std::string_view what;
  switch (file) {
    case JournalFile::Report:
      what = "the report";
      break;
    case JournalFile::Log:
      what = "the log";
      break;
    case JournalFile::UserFile:
      what = "the user file";
      break;
    case JournalFile::List:
      what = "the upgrade list";
      break;
    case JournalFile::Reply:
      what = "the reply";
      break;
    case JournalFile::Request:
      what = "the request";
      break;
  }
  return std::string(what) + " " + named + ", where the configuration names " +
         (configured.empty() ? std::string("none") : configured);
}

std::optional<JournalMismatch> JournalMatchesConfiguration(const TransactionJournal& journal,
                                                           const DosFiles& files,
                                                           const DoorConfig& config) {
  DoorConfig named = config;
  DefaultReportPaths(named);
  // The door writes the report and the log always; the user file is the
  // one start-up found (before it has looked: either of its names in the
  // node's directory).
  if (journal.reportPath.empty() || !SamePath(files, journal.reportPath, named.reportPath)) {
    return JournalMismatch{JournalFile::Report, journal.reportPath,
                           files.Resolve(named.reportPath)};
  }
  if (journal.logPath.empty() || !SamePath(files, journal.logPath, named.logPath)) {
    return JournalMismatch{JournalFile::Log, journal.logPath, files.Resolve(named.logPath)};
  }
  if (!named.userFilePath.empty()) {
    if (!SamePath(files, journal.userPath, named.userFilePath)) {
      return JournalMismatch{JournalFile::UserFile, journal.userPath,
                             files.Resolve(named.userFilePath)};
    }
  } else if (!SamePath(files, journal.userPath, "USERREC.BIN") &&
             !SamePath(files, journal.userPath, "USERINFO.DAT")) {
    return JournalMismatch{JournalFile::UserFile, journal.userPath, files.Resolve("USERREC.BIN")};
  }
  const auto configured = [&](std::string_view name) {
    return name.empty() ? std::string() : files.Resolve(name);
  };
  if (!SamePath(files, journal.listPath, named.listFilePath)) {
    return JournalMismatch{JournalFile::List, journal.listPath, configured(named.listFilePath)};
  }
  if (!SamePath(files, journal.replyPath, named.ccReply)) {
    return JournalMismatch{JournalFile::Reply, journal.replyPath, configured(named.ccReply)};
  }
  if (!SamePath(files, journal.requestPath, named.ccFile)) {
    return JournalMismatch{JournalFile::Request, journal.requestPath, configured(named.ccFile)};
  }
  return std::nullopt;
}

JournalRecovery RecoverJournal(const DosFiles& files, const LocalDateTime& now,
                               const DoorConfig* config) {
  JournalRecovery recovery;
  // A journal being written when its door died: never renamed into place,
  // so nothing had changed yet.
  files.RemoveLeftReplacements(kJournalFileName);
  if (!files.Exists(kJournalFileName)) return recovery;
  recovery.found = true;
  const ReadResult read = files.ReadFile(kJournalFileName);
  if (read.error != 0) {
    recovery.error = read.error;
    return recovery;
  }
  std::optional<TransactionJournal> journal = ParseJournal(read.bytes);
  if (!journal) {
    // Its change may or may not have been made: nothing in it is trusted,
    // and the sysop is told where it is kept.
    const AsideResult aside = KeepJournalAside(files, read.bytes, kUnreadableJournalTag, now);
    recovery.error = aside.error;
    recovery.keptAside = aside.name;
    return recovery;
  }
  // Where its entries go is known only from the configuration.
  if (config == nullptr) return recovery;
  if (std::optional<JournalMismatch> mismatch =
          JournalMatchesConfiguration(*journal, files, *config)) {
    // Written by no door of this node as it is configured: its paths are
    // not followed, not even to look.
    const AsideResult aside = KeepJournalAside(files, read.bytes, kMismatchedJournalTag, now);
    recovery.error = aside.error;
    recovery.keptAside = aside.name;
    recovery.mismatch = std::move(mismatch);
    return recovery;
  }
  if (journal->underWay) {
    // An order stopped at its authoriser: decided first by what it left.
    journal = DecideUnderWayJournal(files, *journal, recovery.error);
    if (!journal) return recovery;
  }

  const std::string lines = RecoveredLines(files, *journal);
  // A power loss in the middle of an append (the door's, or an earlier
  // recovery's) may have left the entry's first part at the file's end: it
  // is cut off before the entry goes in whole, so the file holds no torn
  // entry.
  if (!HoldsEntry(files, journal->reportPath, journal->reportSize, journal->reportEntry)) {
    const std::string entry = Recovered(journal->reportEntry, lines);
    recovery.error = AppendReportEntry(files, journal->reportPath, entry,
                                       {journal->reportSize, {journal->reportEntry, entry}});
    if (recovery.error != 0) return recovery;
    recovery.reportWritten = 1;
  }
  if (!HoldsEntry(files, journal->logPath, journal->logSize, journal->logEntry)) {
    const std::string entry = Recovered(journal->logEntry, lines);
    recovery.error = files.AppendEntry(journal->logPath, entry, false,
                                       {journal->logSize, {journal->logEntry, entry}});
    if (recovery.error != 0) return recovery;
    recovery.logWritten = 1;
  }
  DeleteCopiedReply(files, *journal);
  // Flushed: a journal a power loss brought back after the sysop had cut or
  // moved the report would write its entry again, an order to charge twice.
  recovery.error = RemoveJournal(files);
  return recovery;
}

namespace {

// The journal left on the node, judged as the next start will judge it: one
// that does not read whole is kept aside then, whatever the configuration;
// nothing when there is none.
std::optional<WaitingTransaction> JournalLeft(const DosFiles& files, const DoorConfig* config) {
  if (!files.Exists(kJournalFileName)) return std::nullopt;
  const std::string name(kJournalFileName);
  const ReadResult read = files.ReadFile(kJournalFileName);
  const std::optional<TransactionJournal> journal =
      read.error == 0 ? ParseJournal(read.bytes) : std::nullopt;
  if (read.error == 0 && !journal) {
    return WaitingTransaction{name,
                              "The journal of an order or upgrade that stopped cannot be read: "
                              "the next start of the door keeps it aside and follows none of it. "
                              "Its order or upgrade may have changed the user file or the list "
                              "without its report and log entries.",
                              name, true};
  }
  if (journal && config != nullptr) {
    if (const std::optional<JournalMismatch> mismatch =
            JournalMatchesConfiguration(*journal, files, *config)) {
      return WaitingTransaction{
          name,
          std::string(kMismatchedJournalText) + mismatch->Text() +
              ". The next start of the door keeps it aside and follows none of it.",
          name, true};
    }
  }
  return WaitingTransaction{name,
                            "An order or upgrade stopped before its report and log entries were "
                            "written: the next start of the door writes them.",
                            name};
}

}  // namespace

std::vector<WaitingTransaction> FindWaitingTransactions(const DosFiles& files,
                                                        std::string_view replyPath,
                                                        const DoorConfig* config) {
  std::vector<WaitingTransaction> waiting;
  if (std::optional<WaitingTransaction> left = JournalLeft(files, config)) {
    waiting.push_back(std::move(*left));
  }
  const std::string kept =
      std::string(kJournalFileName) + "." + std::string(kUnreadableJournalTag) + "-*";
  if (files.Exists(kept)) {
    waiting.push_back({std::string(kJournalFileName),
                       "A journal that could not be read is kept aside: its order or upgrade may "
                       "have changed the user file or the list without its report and log "
                       "entries. Look at it, then remove it.",
                       kept, true});
  }
  const std::string mismatched =
      std::string(kJournalFileName) + "." + std::string(kMismatchedJournalTag) + "-*";
  if (files.Exists(mismatched)) {
    waiting.push_back({std::string(kJournalFileName),
                       "A journal that named files not this node's is kept aside: no door of "
                       "this node as configured wrote it, and nothing in it was followed. Look "
                       "at it, then remove it.",
                       mismatched, true});
  }
  if (!replyPath.empty() && files.Exists(replyPath)) {
    waiting.push_back({"CCREPLY=",
                       "An authoriser's reply that no entry has copied is there: the card may "
                       "have been charged; the next online order keeps it aside and reports it.",
                       std::string(replyPath)});
  }
  return waiting;
}

}  // namespace meridane
