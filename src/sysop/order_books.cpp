/*
 * Turns the fields read from the report into rows, filters them and sums them. Each order, upgrade
 * or kept reply becomes a BookRow through its own maker, and OrderState decides where an order
 * stands. Matches then tests a row against the filter, and BookSummary adds it to a month line, an
 * item line and the total. Dates are turned round to YYYY-MM-DD on the way in, and both the date
 * bounds and the month keys depend on that form.
 */
#include "sysop/order_books.h"

#include <array>
#include <map>

#include "hostdata/text_helpers.h"
#include "order_rules/transaction_report.h"
#include "sysop/charge_hold.h"
#include "sysop/order_charge.h"

namespace meridane {
namespace {

struct StateName {
  BookState state;
  std::string_view word;
};
// Read in both directions, by BookStateWord and BookStateFromWord. A state without an entry here
// would be shown as an empty word and could not be asked for by name.
constexpr std::array<StateName, 7> kStateNames = {{{BookState::Pending, "pending"},
                                                   {BookState::Held, "held"},
                                                   {BookState::Charged, "charged"},
                                                   {BookState::Declined, "declined"},
                                                   {BookState::Authorised, "authorised"},
                                                   {BookState::Refused, "refused"},
                                                   {BookState::Upgraded, "upgraded"}}};

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The order of the tests matters: a pending order is settled first, then one with a charge line,
// and only what is left is judged by the authoriser's result. `reason` is written for pending
// orders alone, so the caller must hand it in empty.
BookState OrderState(const OrderFields& order, std::string& reason) {
  if (IsPending(order)) {
    reason = HoldReason(order);
    return reason.empty() ? BookState::Pending : BookState::Held;
  }
  if (!order.chargeLine.empty()) {
    // Only a line read as Declined gives Declined; any other charge line counts as Charged.
    return ChargeLineResult(order.chargeLine) == ChargeResult::Declined ? BookState::Declined
                                                                        : BookState::Charged;
  }
  return order.result == StatusWord(TransactionStatus::Accepted) ? BookState::Authorised
                                                                 : BookState::Refused;
}

void Add(Tally& tally, const BookRow& row) {
  ++tally.count;
  // An order whose amount does not read is still counted, but adds no money.
  tally.cents += row.cents.value_or(0);
}

void Count(SummaryLine& line, const BookRow& row) {
  switch (row.state) {
    case BookState::Charged:
    case BookState::Authorised:
      Add(line.charged, row);
      break;
    case BookState::Declined:
    case BookState::Refused:
      Add(line.declined, row);
      break;
    case BookState::Pending:
    case BookState::Held:
      Add(line.pending, row);
      break;
    case BookState::Upgraded:
      break;
  }
}

}  // namespace

std::string_view BookStateWord(BookState state) {
  for (const StateName& name : kStateNames) {
    if (name.state == state) return name.word;
  }
  return "";
}

std::optional<BookState> BookStateFromWord(std::string_view word) {
  const std::string upper = UpperCase(word);
  for (const StateName& name : kStateNames) {
    if (UpperCase(name.word) == upper) return name.state;
  }
  return std::nullopt;
}

std::string IsoDate(std::string_view reportDate) {
  std::string iso;
  IsoDate(reportDate, iso);
  return iso;
}

// "12-22-2026" gives characters 6-9, then 0-1, then 3-4: "2026-12-22". `iso` is cleared first, so
// `reportDate` must not be a view into it.
void IsoDate(std::string_view reportDate, std::string& iso) {
  iso.clear();
  if (reportDate.size() != 10 || reportDate[2] != '-' || reportDate[5] != '-') return;
  iso.append(reportDate.substr(6, 4)).append("-");
  iso.append(reportDate.substr(0, 2)).append("-").append(reportDate.substr(3, 2));
  // The digits and ranges are checked only after the parts are moved: "13-01-2026" becomes
  // "2026-13-01", fails on the month and comes out empty.
  if (!IsIsoDate(iso)) iso.clear();
}

bool IsIsoDate(std::string_view text) {
  // The length is tested first, which keeps every index and substr after it within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !IsDigits(text.substr(0, 4)) ||
      !IsDigits(text.substr(5, 2)) || !IsDigits(text.substr(8, 2))) {
    return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

BookRow OrderRow(const OrderFields& order) {
  BookRow row;
  OrderRow(order, row);
  return row;
}

// `row` may still hold the previous order, so fields an order does not use are cleared too; one
// left out would carry over into this row.
void OrderRow(const OrderFields& order, BookRow& row) {
  row.id = order.id;
  IsoDate(order.date, row.date);
  row.time = order.time;
  row.kind = BookKind::Order;
  // Cleared before OrderState, which leaves it alone unless the order is pending.
  row.reason.clear();
  row.state = OrderState(order, row.reason);
  row.result = order.result;
  row.caller = order.caller;
  row.item = order.item;
  row.profile.clear();
  row.cents = AmountCents(order);
  row.recovered = order.recovered;
  row.recordChanged = order.recordChanged;
  row.charge = order.chargeLine;
  row.given.clear();
  if (row.state == BookState::Declined) row.given = GivenAtOnce(order);
  row.reply.clear();
  row.report.clear();
}

BookRow UpgradeRow(const UpgradeFields& upgrade) {
  BookRow row;
  row.id = upgrade.id;
  row.date = IsoDate(upgrade.date);
  row.time = upgrade.time;
  row.kind = BookKind::Upgrade;
  row.state = BookState::Upgraded;
  row.caller = upgrade.caller;
  row.profile = upgrade.profile;
  row.recovered = upgrade.recovered;
  row.recordChanged = upgrade.recordChanged;
  return row;
}

// `cents` stays unset and the state is Held, so the summary counts a kept reply as pending with no
// amount.
BookRow KeptReplyRow(const KeptReplyFields& kept) {
  BookRow row;
  row.id = kept.id;
  row.date = IsoDate(kept.date);
  row.time = kept.time;
  row.kind = BookKind::Reply;
  row.state = BookState::Held;
  row.reason = KeptReplyReason(kept);
  row.reply = kept.reply;
  return row;
}

bool Matches(const BookRow& row, const BookFilter& filter) {
  // Dates in YYYY-MM-DD form sort as text in calendar order, so plain string comparison is enough.
  // An empty date sorts before every bound: `from` drops such a row, `to` alone keeps it.
  if (!filter.from.empty() && row.date < filter.from) return false;
  if (!filter.to.empty() && row.date > filter.to) return false;
  // Upgrades and kept replies have an empty item, so a filter on the item drops them.
  if (!filter.item.empty() &&
      UpperCase(row.item).find(UpperCase(filter.item)) == std::string::npos) {
    return false;
  }
  if (filter.recoveredOnly && !row.recovered) return false;
  // One matching state is enough, but this test comes on top of the others: with recoveredOnly
  // set, a row must be recovered and in one of the states.
  if (!filter.states.empty()) {
    bool any = false;
    for (BookState state : filter.states) any = any || state == row.state;
    if (!any) return false;
  }
  return true;
}

namespace {

// The transparent std::less<> lets the key be looked up as a view, so a string is built only for a
// new line. The reference stays good as the map grows, since std::map does not move its elements.
SummaryLine& LineOf(std::map<std::string, SummaryLine, std::less<>>& lines, std::string_view key,
                    SummaryLine::Group group) {
  auto at = lines.find(key);
  if (at == lines.end()) {
    at = lines.emplace(std::string(key), SummaryLine{}).first;
    at->second.group = group;
    at->second.key = std::string(key);
  }
  return at->second;
}

}  // namespace

void BookSummary::Add(const BookRow& row) {
  if (row.kind == BookKind::Upgrade) return;
  // "2026-12-22" gives "2026-12". Rows without a date share one month line with an empty key.
  const std::string_view month = std::string_view(row.date).substr(0, 7);
  const std::string_view item = row.kind == BookKind::Reply ? kKeptReplyItem : row.item;
  Count(LineOf(months_, month, SummaryLine::Group::Month), row);
  Count(LineOf(items_, item, SummaryLine::Group::Item), row);
  Count(total_, row);
}

std::vector<SummaryLine> BookSummary::Lines() const {
  std::vector<SummaryLine> lines;
  for (const auto& [key, line] : months_) lines.push_back(line);
  for (const auto& [key, line] : items_) lines.push_back(line);
  // Added even when no row was counted, so the result is never empty and its last line is the
  // total.
  lines.push_back(total_);
  return lines;
}

std::vector<SummaryLine> Summarise(const std::vector<BookRow>& rows) {
  BookSummary summary;
  for (const BookRow& row : rows) summary.Add(row);
  return summary.Lines();
}

}  // namespace meridane
