// The report (MERIDANE.RPT) and the log read back: the entries the door
// appended, each kept as the exact bytes it has in the file, the card orders
// among them with the fields the sysop charges from, and whether a file
// already holds a given entry. The labels are those the writer uses
// (order_rules/report_format.h); the sysop's tool and the door's recovery
// both read through here.
//
// An entry starts with its date line ("12-22-2026 at 14:03:27") and ends
// with the closing rule; a fatal-error entry is its date line followed by
// kFatalUserLabel and a name, an error line and an empty line. Anything else
// (an entry without its closing line, a line outside every entry, a last
// line without its line end) is a torn entry, a fault the report must be
// mended of before the sysop's tool rewrites it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/dos_files.h"
#include "order_rules/entry_id.h"
#include "order_rules/report_format.h"

namespace meridane {

struct BookEntry {
  std::size_t begin = 0;           // byte offset of the entry in the report
  std::size_t end = 0;             // one past its last byte (its last line end)
  std::size_t firstLine = 0;       // 1-based line number of its date line
  std::vector<std::string> lines;  // without line ends, the "=" line included
  bool fatal = false;              // a fatal-error entry
  std::string id;                  // short and stable: see ParseReport
  std::size_t index = 0;           // its place among the report's entries, from 0
};

struct ReportBook {
  std::vector<BookEntry> entries;
  // One text per torn place: "line 12: an entry without its closing line".
  std::vector<std::string> faults;
};

// The report's entries. Each entry's id is eight hexadecimal digits taken
// from a hash of its bytes and its place among the entries: it stays the same
// while entries are appended and others are charged (entries are never taken
// out), entries that are byte for byte alike still get ids of their own, and
// an entry changed or moved by hand gets a new one, so an old id never names
// another entry.
ReportBook ParseReport(std::string_view bytes);

// Where a reading of the report starts: at its start, or where an earlier
// reading met an entry (its begin, its place among the entries and its
// first line), so that ids and line numbers come out as from the start.
struct ReportPlace {
  std::size_t offset = 0;
  std::size_t index = 0;
  std::size_t line = 1;
};

// The report read as it comes, block by block: each entry is handed to
// `onEntry` once its closing line is in, before the Feed() that brought it
// returns, with the same offsets, lines and id ParseReport gives it. Only
// the entry being read and a few closed ones waiting for their ids are held,
// so the memory is that of the largest entries whatever the report's size.
// The entry handed over is the reader's own and good only during the call.
class ReportReader {
 public:
  using OnEntry = std::function<void(const BookEntry&)>;
  explicit ReportReader(OnEntry onEntry, ReportPlace from = {});

  void Feed(std::string_view block);
  // The end of the bytes: a last line without its line end, an entry not
  // closed, are faults.
  void Finish();
  // The first kFaultsKept faults, then after Finish() one text that counts
  // the rest.
  const std::vector<std::string>& faults() const { return faults_; }
  static constexpr std::size_t kFaultsKept = 100;
  // Bytes fed so far, counted from the start of the report.
  std::size_t offset() const { return fed_; }
  // Entries handed over without their ids (id empty), for a reading that
  // shows none: an id is a hash over every byte, most of a reading's time.
  void LeaveIdsOut() { makeIds_ = false; }

 private:
  void Line(std::string_view line, std::size_t next);
  void Open(std::string_view line);
  void Add(std::string_view line);
  void Close(std::size_t end);
  void FeedLines(std::string_view block);
  void HandOver();
  void Fault(std::size_t line, std::string_view what);

  OnEntry onEntry_;
  std::vector<std::string> faults_;
  std::size_t faultsLeftOut_ = 0;
  BookEntry current_;
  std::size_t used_ = 0;  // lines of `current_` in use; the rest keep their memory
  // Closed entries waiting for their ids, which are made for several at a
  // time: each is a chain of multiplications, and the processor can work on
  // several chains at once. An entry that lies whole in the block being fed
  // is hashed there (`bytes`); one begun in an earlier block was hashed from
  // its lines when it closed.
  static constexpr std::size_t kIdsAtOnce = kEntryHashesAtOnce;
  struct Closed {
    BookEntry entry;
    bool inBlock = false;
    std::string_view bytes;
    std::uint64_t hash = 0;
  };
  std::vector<Closed> closed_;
  std::size_t closedCount_ = 0;
  std::string_view block_;       // the block being fed, while Feed() runs
  std::size_t blockOffset_ = 0;  // the offset of its first byte
  bool isOpen_ = false;
  bool makeIds_ = true;
  int fatalLinesLeft_ = 0;
  std::size_t index_ = 0;
  std::size_t at_ = 0;  // the offset of the next line
  std::size_t lineNumber_ = 0;
  std::size_t fed_ = 0;
  std::string carry_;  // a line begun in one block and not yet ended
};

// What a reading of the report came to: the file services' error number (0
// when it was read), the faults found, and where it ended (the offset one
// past the last byte read).
struct ReportReading {
  int error = 0;
  std::vector<std::string> faults;
  std::size_t end = 0;
};

// The report at `name` read by a ReportReader in blocks of kReportBlockSize,
// from `from` up to `upTo` bytes (SIZE_MAX: to its end).
ReportReading ReadReportEntries(const DosFiles& files, std::string_view name,
                                const ReportReader::OnEntry& onEntry, ReportPlace from = {},
                                std::size_t upTo = SIZE_MAX);
inline constexpr std::size_t kReportBlockSize = 64 << 10;

// The fields of a card-order entry, as the door wrote them. (ReadOrder
// writes each of them over: a field added here is reset there.)
struct OrderFields {
  std::string id;
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM:SS
  std::string caller;
  std::string cardholder;
  std::vector<std::string> address;  // line 1, line 2 when present, city/state/ZIP
  std::string telephone;
  std::string status;  // the Status line's text
  std::string item;    // "Choice # 1: One year subscription"
  std::string amount;  // "30.00"
  std::string result;  // "NOT PROCESSED", ...
  std::string cardType;
  std::string cardNumber;  // as the entry shows it: full, or masked
  std::string expiry;
  std::string sealedCard;  // the sealed copy, when the entry carries one
  std::string chargeLine;  // the sysop's charge line, when recorded
  std::string newExpiry;   // the New expiration date line's date, when shown
  std::vector<std::string>
      credits;                     // the credit lines, as written ("Increased User Account: $5.00")
  bool recovered = false;          // written on recovery (kRecoveredLine)
  std::string recordChanged;       // its kRecordChangedLabel answer, when it has one
  bool authoriserStopped = false;  // the authoriser was stopped at its deadline
  // Its door stopped while the authoriser ran, and no reply told the result.
  bool authoriserNotKnown = false;
};

// The entry's order fields; nothing for an entry that is not a card order
// (an upgrade, a fatal error).
std::optional<OrderFields> ReadOrder(const BookEntry& entry);
// The same into `order`, whose texts are written over (a reading of many
// entries then costs no allocation for each): false, and `order` left
// unspecified, for an entry that is not a card order.
bool ReadOrder(const BookEntry& entry, OrderFields& order);

// The fields of an upgrade's entry (the caller's upgrade by a mailed code),
// as the door wrote them.
struct UpgradeFields {
  std::string id;
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM:SS
  std::string caller;
  std::string profile;        // the kUpgradedLabel line's profile; empty when it has none
  bool recovered = false;     // written on recovery (kRecoveredLine)
  std::string recordChanged;  // its kRecordChangedLabel answer, when it has one
  std::string listStruck;     // its kListStruckLabel answer, when it has one
};

// The upgrade's fields; nothing for any other entry (a card order, a kept
// reply, a fatal error, an unreadable journal's note).
std::optional<UpgradeFields> ReadUpgrade(const BookEntry& entry);

// The entry of an authoriser's reply that no order's entry copied
// (kKeptReplyLabel): where the reply is kept and its lines.
struct KeptReplyFields {
  std::string id;
  std::string date;  // MM-DD-YYYY
  std::string time;
  std::string keptAs;              // the label's text: the file's name and why
  std::vector<std::string> reply;  // the reply's lines, long digit runs masked
};

// The kept reply's fields; nothing for any other entry.
std::optional<KeptReplyFields> ReadKeptReply(const BookEntry& entry);

// The order's amount in cents ("30.00" is 3000); nothing when the amount
// line does not read as dollars and cents.
std::optional<std::int64_t> AmountCents(const OrderFields& order);

// A card order the sysop has still to charge: NOT PROCESSED and no charge
// recorded.
bool IsPending(const OrderFields& order);

// The entry without its closing rule line: what an entry written whole and
// one written on recovery both begin with. The whole entry when it has no
// rule.
std::string_view EntryHead(std::string_view entry);

// Whether `text` (a report or a log, or the part of one appended since a
// size was noted) holds `entry`: whole, as written on recovery (with
// kRecoveredLine before its rule), or charged since by the sysop's tool (an
// order keeps every line before its card line and gains a charge line before
// its rule).
bool HoldsEntry(std::string_view text, std::string_view entry);

}  // namespace meridane
