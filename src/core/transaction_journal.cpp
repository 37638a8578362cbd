#include "core/transaction_journal.h"

#include <string>
#include <vector>

#include "core/transaction_log.h"
#include "hostdata/file_aside.h"
#include "hostdata/file_lock.h"
#include "hostdata/text_helpers.h"
#include "order_rules/report_append.h"
#include "order_rules/report_book.h"
#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

constexpr std::string_view kMagic = "MERIDANE JOURNAL 1\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// Each field: its name, a blank, its length in bytes, CR LF, the bytes, CR LF.
void AddField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += kLineEnd;
  out += value;
  out += kLineEnd;
}

class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
  // The next field's value when it is named `name`.
  std::optional<std::string> Take(std::string_view name) {
    if (!rest_.starts_with(name) || rest_.substr(name.size()).substr(0, 1) != " ") return {};
    rest_.remove_prefix(name.size() + 1);
    const std::size_t end = rest_.find(kLineEnd);
    if (end == std::string_view::npos || end == 0 || end > 12) return {};
    const std::string_view digits = rest_.substr(0, end);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    const std::size_t size = std::stoull(std::string(digits));
    rest_.remove_prefix(end + kLineEnd.size());
    if (rest_.size() < size + kLineEnd.size() || rest_.substr(size, 2) != kLineEnd) return {};
    std::string value(rest_.substr(0, size));
    rest_.remove_prefix(size + kLineEnd.size());
    return value;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::optional<std::int64_t> Number(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return {};
  }
  return std::stoll(*text);
}

// Whether the file holds the entry, whole or as written on recovery, at or
// after `from` (the file's size when the journal was written; an earlier
// size when the sysop has since cut the file).
bool HoldsEntry(const DosFiles& files, const std::string& path, std::int64_t from,
                std::string_view entry) {
  const ReadResult read = files.ReadFile(path);
  if (read.error != 0) return false;
  std::string_view text = read.bytes;
  if (from >= 0 && static_cast<std::size_t>(from) <= text.size()) text.remove_prefix(from);
  return meridane::HoldsEntry(text, entry);
}

std::string YesNo(std::optional<bool> known) {
  if (!known) return std::string(kNotKnownText);
  return std::string(*known ? kYesText : kNoText);
}

// Whether the user file shows the change: its bytes are those after it, or
// those before it; not known when they are neither (the host has taken the
// file back and written another) or it cannot be read.
std::optional<bool> RecordChanged(const DosFiles& files, const TransactionJournal& journal) {
  const ReadResult read = files.ReadFile(journal.userPath);
  if (read.error != 0) return {};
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

std::optional<bool> LineStruck(const DosFiles& files, const TransactionJournal& journal) {
  const ReadResult read = files.ReadFile(journal.listPath);
  if (read.error != 0) return {};
  std::string_view rest = read.bytes;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (UpperCase(TrimBlanks(line)) == journal.listLine) return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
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
  if (read.error == 0 && read.bytes == journal.replyBytes) files.RemoveFile(journal.replyPath);
}

std::string Recovered(std::string_view entry, std::string_view lines) {
  const std::string_view head = EntryHead(entry);
  return std::string(head) + std::string(lines) + std::string(entry.substr(head.size()));
}

}  // namespace

std::string JournalBytes(const TransactionJournal& journal) {
  std::string out(kMagic);
  AddField(out, "REPORT", journal.reportPath);
  AddField(out, "REPORTSIZE", std::to_string(journal.reportSize));
  AddField(out, "REPORTENTRY", journal.reportEntry);
  AddField(out, "LOG", journal.logPath);
  AddField(out, "LOGSIZE", std::to_string(journal.logSize));
  AddField(out, "LOGENTRY", journal.logEntry);
  AddField(out, "USERFILE", journal.userPath);
  AddField(out, "USERBEFORE", journal.userBefore);
  AddField(out, "USERAFTER", journal.userAfter);
  AddField(out, "LIST", journal.listPath);
  AddField(out, "LISTLINE", journal.listLine);
  AddField(out, "REPLY", journal.replyPath);
  AddField(out, "REQUEST", journal.requestPath);
  AddField(out, "REPLYBYTES", journal.replyBytes);
  AddField(out, "END", "");
  return out;
}

std::optional<TransactionJournal> ParseJournal(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return {};
  FieldReader in(bytes.substr(kMagic.size()));
  TransactionJournal journal;
  auto report = in.Take("REPORT");
  auto reportSize = Number(in.Take("REPORTSIZE"));
  auto reportEntry = in.Take("REPORTENTRY");
  auto log = in.Take("LOG");
  auto logSize = Number(in.Take("LOGSIZE"));
  auto logEntry = in.Take("LOGENTRY");
  auto user = in.Take("USERFILE");
  auto before = in.Take("USERBEFORE");
  auto after = in.Take("USERAFTER");
  auto list = in.Take("LIST");
  auto line = in.Take("LISTLINE");
  auto reply = in.Take("REPLY");
  auto request = in.Take("REQUEST");
  auto replyBytes = in.Take("REPLYBYTES");
  auto end = in.Take("END");
  if (!report || !reportSize || !reportEntry || !log || !logSize || !logEntry || !user || !before ||
      !after || !list || !line || !end || !in.AtEnd() || report->empty() || log->empty()) {
    return {};
  }
  journal.reportPath = std::move(*report);
  journal.reportSize = *reportSize;
  journal.reportEntry = std::move(*reportEntry);
  journal.logPath = std::move(*log);
  journal.logSize = *logSize;
  journal.logEntry = std::move(*logEntry);
  journal.userPath = std::move(*user);
  journal.userBefore = std::move(*before);
  journal.userAfter = std::move(*after);
  journal.listPath = std::move(*list);
  journal.listLine = std::move(*line);
  journal.replyPath = std::move(*reply);
  journal.requestPath = std::move(*request);
  journal.replyBytes = std::move(*replyBytes);
  return journal;
}

int WriteJournal(const DosFiles& files, const TransactionJournal& journal) {
  return files.CreateOwnerOnlyFile(kJournalFileName, JournalBytes(journal));
}

int RemoveJournal(const DosFiles& files) {
  return files.RemoveFile(kJournalFileName);
}

JournalRecovery RecoverJournal(const DosFiles& files, const LocalDateTime& now) {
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
  const std::optional<TransactionJournal> journal = ParseJournal(read.bytes);
  if (!journal) {
    recovery.error = MoveFileAside(files, kJournalFileName, "UNREADABLE", now).error;
    return recovery;
  }

  std::string lines = std::string(kRecoveredLine) + "\r\n";
  if (!journal->userPath.empty() && journal->userBefore != journal->userAfter) {
    lines += std::string(kRecordChangedLabel) + YesNo(RecordChanged(files, *journal)) + "\r\n";
  }
  if (!journal->listPath.empty()) {
    lines += std::string(kListStruckLabel) + YesNo(LineStruck(files, *journal)) + "\r\n";
  }
  if (!HoldsEntry(files, journal->reportPath, journal->reportSize, journal->reportEntry)) {
    recovery.error =
        AppendReportEntry(files, journal->reportPath, Recovered(journal->reportEntry, lines));
    if (recovery.error != 0) return recovery;
    recovery.reportWritten = 1;
  }
  if (!HoldsEntry(files, journal->logPath, journal->logSize, journal->logEntry)) {
    recovery.error =
        files.AppendEntry(journal->logPath, Recovered(journal->logEntry, lines), false);
    if (recovery.error != 0) return recovery;
    recovery.logWritten = 1;
  }
  DeleteCopiedReply(files, *journal);
  recovery.error = RemoveJournal(files);
  return recovery;
}

std::vector<WaitingTransaction> FindWaitingTransactions(const DosFiles& files,
                                                        std::string_view replyPath) {
  std::vector<WaitingTransaction> waiting;
  if (files.Exists(kJournalFileName)) {
    waiting.push_back({std::string(kJournalFileName),
                       "An order or upgrade stopped before its report and log entries were "
                       "written: the next start of the door writes them.",
                       std::string(kJournalFileName)});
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
