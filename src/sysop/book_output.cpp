/*
 * Renders book rows and summary lines in three forms: aligned text, JSON objects and CSV records.
 * Stored strings pass through ReportTextShown for text, JsonString for JSON and CsvField for CSV,
 * so a new field needs the right one in each form. RowJson and RowCsv give the same values in the
 * same order, while RowText shows a selection that depends on the row's kind and state. CSV
 * records end in CR LF, text lines in LF, and JSON objects carry no line end.
 */
#include "sysop/book_output.h"

#include <algorithm>

#include "sysop/order_json.h"
#include "sysop/terminal_text.h"

namespace meridane {
namespace {

constexpr std::string_view kCsvLineEnd = "\r\n";

// Order leaves the switch and shares the final return, which also catches a value outside the
// enumeration.
std::string Kind(const BookRow& row) {
  switch (row.kind) {
    case BookKind::Upgrade:
      return "upgrade";
    case BookKind::Reply:
      return "reply";
    case BookKind::Order:
      break;
  }
  return "order";
}

std::string Joined(const std::vector<std::string>& texts, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += between;
    out += texts[i];
  }
  return out;
}

// Width counts bytes, and a longer text comes back whole, not cut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Four places for the count, a blank and twelve for the money make 17 characters, the width
// SummaryText's heading is spaced for. Larger values widen the column.
std::string TallyText(const Tally& tally) {
  std::string count = std::to_string(tally.count);
  std::string money = DollarText(tally.cents);
  if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
  if (money.size() < 12) money.insert(0, 12 - money.size(), ' ');
  return count + " " + money;
}

std::string_view GroupWord(SummaryLine::Group group) {
  switch (group) {
    case SummaryLine::Group::Month:
      return "month";
    case SummaryLine::Group::Item:
      return "item";
    case SummaryLine::Group::Total:
      break;
  }
  return "total";
}

}  // namespace

// Works on the digits, so no rounding comes in. Padding to three keeps a digit before the point: 5
// becomes 005 and then $0.05, 12345 becomes $123.45.
std::string DollarText(std::int64_t cents) {
  std::string digits = std::to_string(cents);
  while (digits.size() < 3) digits = "0" + digits;
  return "$" + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

// Converts to UTF-8 first, then quotes only a field holding a comma, a quote or a line break.
// Quotes inside are doubled: 5" disk, new becomes "5"" disk, new".
std::string CsvField(std::string_view text) {
  std::string field = Cp437AsUtf8(text);
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string RowText(const BookRow& row) {
  // An order without an amount shows a question mark; the other kinds leave the column blank.
  std::string amount =
      row.cents ? DollarText(*row.cents) : std::string(row.kind == BookKind::Order ? "?" : "");
  if (amount.size() < 10) amount.insert(0, 10 - amount.size(), ' ');
  std::string what;
  switch (row.kind) {
    case BookKind::Order:
      what = ReportTextShown(row.item);
      break;
    case BookKind::Upgrade:
      what = "Upgrade to " + ReportTextShown(row.profile);
      break;
    case BookKind::Reply:
      what = "Authoriser reply kept aside";
      break;
  }
  std::string out =
      ReportTextShown(row.date) + " " + ReportTextShown(row.time) + "  " + ReportTextShown(row.id) +
      "  " + Padded(std::string(BookStateWord(row.state)), 10) + amount + "  " +
      (row.caller.empty() ? std::string() : ReportTextShown(row.caller) + "  ") + what + "\n";
  const std::string indent(21, ' ');
  // The changed user record is mentioned only on a recovered row; JSON and CSV carry recordChanged
  // either way.
  if (row.recovered) {
    out += indent + "Recovered: written on recovery" +
           (row.recordChanged.empty()
                ? ""
                : "; user record changed: " + ReportTextShown(row.recordChanged)) +
           "\n";
  }
  if (!row.reason.empty()) out += indent + "Held back: " + ReportTextShown(row.reason) + "\n";
  // Only the first line carries the label; later ones get eleven blanks, the label's width, so the
  // reply lines up.
  for (std::size_t i = 0; i < row.reply.size(); ++i) {
    out += indent + (i == 0 ? "Reply:     " : "           ") + ReportTextShown(row.reply[i]) + "\n";
  }
  // The result is shown for refused rows alone, even when it is empty; JSON and CSV give it in
  // every state.
  if (row.state == BookState::Refused)
    out += indent + "Result:    " + ReportTextShown(row.result) + "\n";
  if (!row.charge.empty()) out += indent + "Sysop:     " + ReportTextShown(row.charge) + "\n";
  for (std::size_t i = 0; i < row.given.size(); ++i) {
    out += indent + (i == 0 ? "Given:     " : "           ") + ReportTextShown(row.given[i]) + "\n";
  }
  return out;
}

std::string RowJson(const BookRow& row) {
  std::string out = "{";
  // The value must already be JSON, which lets true, null and arrays go in unquoted. A size above
  // 1 means something follows the opening brace, so a comma is due.
  auto field = [&out](std::string_view name, const std::string& json) {
    if (out.size() > 1) out += ",";
    out += JsonString(name) + ":" + json;
  };
  field("id", JsonString(row.id));
  field("date", JsonString(row.date));
  field("time", JsonString(row.time));
  field("kind", JsonString(Kind(row)));
  field("state", JsonString(BookStateWord(row.state)));
  field("result", JsonString(row.result));
  field("recovered", row.recovered ? "true" : "false");
  field("recordChanged", JsonString(row.recordChanged));
  field("caller", JsonString(row.caller));
  field("item", JsonString(row.item));
  field("profile", JsonString(row.profile));
  // A missing amount is null here and an empty field in CSV, which keeps it apart from a real 0.
  field("cents", row.cents ? std::to_string(*row.cents) : "null");
  field("reason", JsonString(row.reason));
  field("charge", JsonString(row.charge));
  std::string given = "[";
  for (std::size_t i = 0; i < row.given.size(); ++i) {
    given += (i == 0 ? "" : ",") + JsonString(row.given[i]);
  }
  field("given", given + "]");
  field("report", JsonString(row.report));
  std::string reply = "[";
  for (std::size_t i = 0; i < row.reply.size(); ++i) {
    reply += (i == 0 ? "" : ",") + JsonString(row.reply[i]);
  }
  field("reply", reply + "]");
  return out + "}";
}

// These names must stay in step with the list in RowCsv: a column added to one belongs at the same
// place in the other.
std::string RowCsvHeader() {
  return "id,date,time,kind,state,result,recovered,recordChanged,caller,item,profile,cents,"
         "reason,charge,given,report,reply" +
         std::string(kCsvLineEnd);
}

std::string RowCsv(const BookRow& row) {
  // Lists are folded into one field, two entries a and b giving "a; b", so the number of columns
  // never varies.
  const std::vector<std::string> fields = {row.id,
                                           row.date,
                                           row.time,
                                           Kind(row),
                                           std::string(BookStateWord(row.state)),
                                           row.result,
                                           row.recovered ? "true" : "false",
                                           row.recordChanged,
                                           row.caller,
                                           row.item,
                                           row.profile,
                                           row.cents ? std::to_string(*row.cents) : "",
                                           row.reason,
                                           row.charge,
                                           Joined(row.given, "; "),
                                           row.report,
                                           Joined(row.reply, "; ")};
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ",";
    out += CsvField(fields[i]);
  }
  return out + std::string(kCsvLineEnd);
}

// Expects the lines of a group to be adjacent, because a heading is printed at each change of
// group. Months, items and a total give three blocks with a blank line between them; an empty list
// gives an empty text.
std::string SummaryText(const std::vector<SummaryLine>& lines) {
  std::size_t width = 7;  // "2026-12"
  // Keys are measured as they will be shown, since that form can differ in length from the stored
  // one.
  for (const SummaryLine& line : lines) width = std::max(width, ReportTextShown(line.key).size());
  // Each title ends 18 characters after the one before, matching a separating blank plus a
  // 17-character tally, so titles sit over the right edge of their figures.
  const std::string head = "           Charged          Declined           Pending\n";
  std::string out;
  SummaryLine::Group group = SummaryLine::Group::Total;
  bool first = true;
  for (const SummaryLine& line : lines) {
    // The total prints its own heading and leaves group and first untouched, so it belongs after
    // the other lines.
    if (line.group == SummaryLine::Group::Total) {
      out += (first ? "" : "\n") + Padded("Total", width) + head;
      out += Padded("", width) + " " + TallyText(line.charged) + " " + TallyText(line.declined) +
             " " + TallyText(line.pending) + "\n";
      continue;
    }
    if (first || line.group != group) {
      if (!first) out += "\n";
      out += Padded(line.group == SummaryLine::Group::Month ? "Month" : "Item", width) + head;
      group = line.group;
      first = false;
    }
    out += Padded(ReportTextShown(line.key), width) + " " + TallyText(line.charged) + " " +
           TallyText(line.declined) + " " + TallyText(line.pending) + "\n";
  }
  return out;
}

std::string SummaryJson(const SummaryLine& line) {
  // The name is put in unescaped and serves as a prefix: charged yields chargedCount and
  // chargedCents. It must therefore be a plain word.
  auto tally = [](std::string_view name, const Tally& t) {
    return ",\"" + std::string(name) + "Count\":" + std::to_string(t.count) + ",\"" +
           std::string(name) + "Cents\":" + std::to_string(t.cents);
  };
  return "{\"group\":" + JsonString(GroupWord(line.group)) + ",\"key\":" + JsonString(line.key) +
         tally("charged", line.charged) + tally("declined", line.declined) +
         tally("pending", line.pending) + "}";
}

std::string SummaryCsvHeader() {
  return "group,key,chargedCount,chargedCents,declinedCount,declinedCents,pendingCount,"
         "pendingCents" +
         std::string(kCsvLineEnd);
}

std::string SummaryCsv(const SummaryLine& line) {
  // Each tally brings its own leading comma and adds two columns; with group and key that makes 2
  // + 3 * 2 = 8, as in SummaryCsvHeader.
  auto tally = [](const Tally& t) {
    return "," + std::to_string(t.count) + "," + std::to_string(t.cents);
  };
  return std::string(GroupWord(line.group)) + "," + CsvField(line.key) + tally(line.charged) +
         tally(line.declined) + tally(line.pending) + std::string(kCsvLineEnd);
}

}  // namespace meridane
