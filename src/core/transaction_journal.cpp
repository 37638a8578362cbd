#include "core/transaction_journal.h"

#include <string>
#include <vector>

namespace meridane {
namespace {

// The first line: the format and its version. A layout that a reader of this
// version would misread gets a new version.
constexpr std::string_view kMagic = "MERIDANE JOURNAL 2\r\n";
// The previous release's: the same fields up to REPLYBYTES.
constexpr std::string_view kMagicVersion1 = "MERIDANE JOURNAL 1\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndField = "END";

// A length or a number has at most this many digits: enough for any file
// the door reads, and never more than std::int64_t holds.
constexpr std::size_t kMaxDigits = 18;

enum class FieldKind {
  Text,      // any bytes, none at all included
  Path,      // a host path that must be there
  Quantity,  // a size in bytes, as decimal digits
  Flag,      // "1" or "0"
};

struct JournalField {
  std::string_view name;
  FieldKind kind;
  std::string TransactionJournal::*text = nullptr;
  std::int64_t TransactionJournal::*number = nullptr;
  bool TransactionJournal::*flag = nullptr;
  // The first version whose journals have the field.
  int since = 1;
};

using J = TransactionJournal;

// The journal's fields in the order they are written and read.
constexpr JournalField kFields[] = {
    {"REPORT", FieldKind::Path, &TransactionJournal::reportPath},
    {"REPORTSIZE", FieldKind::Quantity, nullptr, &TransactionJournal::reportSize},
    {"REPORTENTRY", FieldKind::Text, &TransactionJournal::reportEntry},
    {"LOG", FieldKind::Path, &TransactionJournal::logPath},
    {"LOGSIZE", FieldKind::Quantity, nullptr, &TransactionJournal::logSize},
    {"LOGENTRY", FieldKind::Text, &TransactionJournal::logEntry},
    {"USERFILE", FieldKind::Text, &TransactionJournal::userPath},
    {"USERBEFORE", FieldKind::Text, &TransactionJournal::userBefore},
    {"USERAFTER", FieldKind::Text, &TransactionJournal::userAfter},
    {"LIST", FieldKind::Text, &TransactionJournal::listPath},
    {"LISTLINE", FieldKind::Text, &TransactionJournal::listLine},
    {"REPLY", FieldKind::Text, &TransactionJournal::replyPath},
    {"REQUEST", FieldKind::Text, &TransactionJournal::requestPath},
    {"REPLYBYTES", FieldKind::Text, &TransactionJournal::replyBytes},
    {"UNDERWAY", FieldKind::Flag, nullptr, nullptr, &J::underWay, 2},
    {"ACCEPTEDREPORT", FieldKind::Text, &J::acceptedReport, nullptr, nullptr, 2},
    {"ACCEPTEDREPORTAT", FieldKind::Quantity, nullptr, &J::acceptedReportAt, nullptr, 2},
    {"ACCEPTEDLOG", FieldKind::Text, &J::acceptedLog, nullptr, nullptr, 2},
    {"ACCEPTEDLOGAT", FieldKind::Quantity, nullptr, &J::acceptedLogAt, nullptr, 2},
    {"REJECTEDREPORT", FieldKind::Text, &J::rejectedReport, nullptr, nullptr, 2},
    {"REJECTEDREPORTAT", FieldKind::Quantity, nullptr, &J::rejectedReportAt, nullptr, 2},
    {"REJECTEDLOG", FieldKind::Text, &J::rejectedLog, nullptr, nullptr, 2},
    {"REJECTEDLOGAT", FieldKind::Quantity, nullptr, &J::rejectedLogAt, nullptr, 2},
    {"PENDINGREPORT", FieldKind::Text, &J::pendingReport, nullptr, nullptr, 2},
    {"PENDINGREPORTAT", FieldKind::Quantity, nullptr, &J::pendingReportAt, nullptr, 2},
    {"PENDINGLOG", FieldKind::Text, &J::pendingLog, nullptr, nullptr, 2},
    {"PENDINGLOGAT", FieldKind::Quantity, nullptr, &J::pendingLogAt, nullptr, 2},
};

// An entry's offset for the reply's line lies within the entry.
bool OffsetsFit(const TransactionJournal& j) {
  const auto fits = [](const std::string& entry, std::int64_t at) {
    return at >= 0 && static_cast<std::uint64_t>(at) <= entry.size();
  };
  return fits(j.acceptedReport, j.acceptedReportAt) && fits(j.acceptedLog, j.acceptedLogAt) &&
         fits(j.rejectedReport, j.rejectedReportAt) && fits(j.rejectedLog, j.rejectedLogAt) &&
         fits(j.pendingReport, j.pendingReportAt) && fits(j.pendingLog, j.pendingLogAt);
}

void AddField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += kLineEnd;
  out += value;
  out += kLineEnd;
}

// Decimal digits as written by std::to_string of a number not negative: no
// sign, no leading zero, at most kMaxDigits.
std::optional<std::int64_t> Digits(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits || (text.size() > 1 && text[0] == '0')) return {};
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  return value;
}

// Takes the fields one after another from the bytes after the first line.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}

  // The next field's value when it is named `name` and whole.
  std::optional<std::string_view> Take(std::string_view name) {
    std::string_view rest = rest_;
    if (!rest.starts_with(name) || rest.substr(name.size()).substr(0, 1) != " ") return {};
    rest.remove_prefix(name.size() + 1);
    const std::size_t end = rest.find(kLineEnd);
    if (end == std::string_view::npos) return {};
    const std::optional<std::int64_t> size = Digits(rest.substr(0, end));
    if (!size) return {};
    rest.remove_prefix(end + kLineEnd.size());
    const auto length = static_cast<std::size_t>(*size);
    if (rest.size() < kLineEnd.size() || length > rest.size() - kLineEnd.size() ||
        rest.substr(length, kLineEnd.size()) != kLineEnd) {
      return {};
    }
    const std::string_view value = rest.substr(0, length);
    rest_ = rest.substr(length + kLineEnd.size());
    return value;
  }

  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string JournalBytes(const TransactionJournal& journal) {
  std::string out(kMagic);
  for (const JournalField& field : kFields) {
    switch (field.kind) {
      case FieldKind::Quantity:
        AddField(out, field.name, std::to_string(journal.*field.number));
        break;
      case FieldKind::Flag:
        AddField(out, field.name, journal.*field.flag ? "1" : "0");
        break;
      case FieldKind::Path:
      case FieldKind::Text:
        AddField(out, field.name, journal.*field.text);
        break;
    }
  }
  AddField(out, kEndField, "");
  return out;
}

std::optional<TransactionJournal> ParseJournal(std::string_view bytes) {
  int version = 0;
  if (bytes.starts_with(kMagic)) version = 2;
  if (bytes.starts_with(kMagicVersion1)) version = 1;
  if (version == 0) return {};
  FieldReader in(bytes.substr(kMagic.size()));
  TransactionJournal journal;
  for (const JournalField& field : kFields) {
    if (field.since > version) continue;
    const std::optional<std::string_view> value = in.Take(field.name);
    if (!value) return {};
    switch (field.kind) {
      case FieldKind::Quantity: {
        const std::optional<std::int64_t> number = Digits(*value);
        if (!number) return {};
        journal.*field.number = *number;
        break;
      }
      case FieldKind::Flag:
        if (*value != "0" && *value != "1") return {};
        journal.*field.flag = *value == "1";
        break;
      case FieldKind::Path:
        if (value->empty()) return {};
        [[fallthrough]];
      case FieldKind::Text:
        journal.*field.text = std::string(*value);
        break;
    }
  }
  const std::optional<std::string_view> end = in.Take(kEndField);
  if (!end || !end->empty() || !in.AtEnd() || !OffsetsFit(journal)) return {};
  return journal;
}

std::vector<std::string_view> JournalFieldNames() {
  std::vector<std::string_view> names;
  for (const JournalField& field : kFields) names.push_back(field.name);
  return names;
}

int WriteJournal(const DosFiles& files, const TransactionJournal& journal) {
  return files.CreateOwnerOnlyFile(kJournalFileName, JournalBytes(journal));
}

int RemoveJournal(const DosFiles& files) {
  return files.RemoveFileDurably(kJournalFileName);
}

}  // namespace meridane
