// The books of the report: every card order, upgrade and kept authoriser
// reply as one row with its state, filtered by date, item and state, and the takings summed by
// month and by item. Pure: the rows are made from the fields report_book read; sysop/book_output.h
// writes them out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "order_rules/report_book.h"

namespace meridane {

// Where an entry stands. An order still to charge is Pending, or Held when
// it must not be charged as it stands (sysop/charge_hold.h); one the sysop
// charged is Charged or Declined; one the door's authoriser decided is
// Authorised or Refused (declined online, a listed, expired or invalid card).
enum class BookState { Pending, Held, Charged, Declined, Authorised, Refused, Upgraded };

// A card order; a caller's upgrade by a code; or an authoriser's reply that
// no order's entry copied, kept aside (always Held: it may be a charge made
// for an order whose door stopped before writing its entry).
enum class BookKind { Order, Upgrade, Reply };

// "pending", "held", "charged", "declined", "authorised", "refused", "upgraded".
std::string_view BookStateWord(BookState state);
std::optional<BookState> BookStateFromWord(std::string_view word);

// (OrderRow writes each field over: a field added here is set there.)
struct BookRow {
  std::string id;
  std::string date;  // YYYY-MM-DD
  std::string time;  // HH:MM:SS
  BookKind kind = BookKind::Order;
  BookState state = BookState::Pending;
  std::string result;  // the report's Transaction result; empty for an upgrade
  std::string caller;
  std::string item;     // the choice line; empty for an upgrade
  std::string profile;  // the upgrade's profile
  std::optional<std::int64_t> cents;
  bool recovered = false;
  std::string recordChanged;  // a recovered entry's answer: YES, NO, NOT KNOWN
  std::string reason;         // why it is held back
  std::string charge;         // the sysop's charge line
  // For an order declined when the sysop charged it: what the caller was
  // given at once and must be taken back in the BBS.
  std::vector<std::string> given;
  std::vector<std::string> reply;  // a kept reply's lines
  std::string report;              // the report it is read from
};

BookRow OrderRow(const OrderFields& order);
// The same into `row`, whose texts are written over (a reading of many
// orders then costs no allocation for each).
void OrderRow(const OrderFields& order, BookRow& row);
BookRow UpgradeRow(const UpgradeFields& upgrade);
BookRow KeptReplyRow(const KeptReplyFields& kept);

// The item a kept reply is summed under: it names no item of its own.
inline constexpr std::string_view kKeptReplyItem = "(kept authoriser reply)";

// "12-22-2026" as "2026-12-22"; empty when it is not such a date.
std::string IsoDate(std::string_view reportDate);
// The same written over `iso`.
void IsoDate(std::string_view reportDate, std::string& iso);
// Whether `text` is a date YYYY-MM-DD (a month 01-12, a day 01-31).
bool IsIsoDate(std::string_view text);

struct BookFilter {
  std::string from;  // YYYY-MM-DD, inclusive; empty: no bound
  std::string to;
  std::string item;  // a part of the item's text (any case); empty: every item
  // Any of these; empty: every state. "recovered" is a mark, not a state.
  std::vector<BookState> states;
  bool recoveredOnly = false;
};

bool Matches(const BookRow& row, const BookFilter& filter);

struct Tally {
  std::size_t count = 0;
  std::int64_t cents = 0;
};

// One line of the summary: the card orders of one month ("2026-12"), of one
// item, or of all (`key` empty). Charged: the money taken, by the sysop or
// online; declined: declined by the sysop or refused online; pending: still
// to charge, held back included (a kept reply counts there, with no amount).
struct SummaryLine {
  enum class Group { Month, Item, Total } group = Group::Total;
  std::string key;
  Tally charged;
  Tally declined;
  Tally pending;
};

// The summary added up row by row as the rows are read: it holds one line
// per month and per item, however many rows there are.
class BookSummary {
 public:
  void Add(const BookRow& row);
  // The months in order, then the items in order, then the total.
  std::vector<SummaryLine> Lines() const;
  const SummaryLine& total() const { return total_; }

 private:
  std::map<std::string, SummaryLine, std::less<>> months_;
  std::map<std::string, SummaryLine, std::less<>> items_;
  SummaryLine total_;
};

// The same for rows at hand.
std::vector<SummaryLine> Summarise(const std::vector<BookRow>& rows);

}  // namespace meridane
