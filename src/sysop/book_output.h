// The books (sysop/order_books.h) written out for `meridane-sysop orders`:
// as text for the sysop, as one JSON object a line, or as CSV with a header
// row (RFC 4180: CR LF line ends, a field with a comma, a quote or a line end
// quoted, its quotes doubled). The field names are the same in JSON and CSV
// and stay as they are; dates are YYYY-MM-DD and amounts whole cents. Texts
// from the report are in the PC character set (CP437) and come out in JSON
// and CSV as their Unicode characters (UTF-8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sysop/order_books.h"

namespace meridane {

// "$30.00".
std::string DollarText(std::int64_t cents);

// One entry: its line, and below it, set in, whatever decides it (recovered,
// held back and why, a kept reply's lines, the charge line, what a declined
// caller was given). Every text of the report in it is shown, not obeyed, by
// the sysop's terminal (sysop/terminal_text.h).
std::string RowText(const BookRow& row);
// {"id":..,"date":..,"time":..,"kind":"order"|"upgrade"|"reply","state":..,"result":..,
//  "recovered":..,"recordChanged":..,"caller":..,"item":..,"profile":..,
//  "cents":..|null,"reason":..,"charge":..,"given":[..],"report":..,"reply":[..]}
std::string RowJson(const BookRow& row);
// The CSV header of the rows, and a row: the same fields, "given" and "reply"
// joined by "; ".
std::string RowCsvHeader();
std::string RowCsv(const BookRow& row);

// The summary: the months, the items, and the total, as a table.
std::string SummaryText(const std::vector<SummaryLine>& lines);
// {"group":"month"|"item"|"total","key":..,"chargedCount":..,"chargedCents":..,
//  "declinedCount":..,"declinedCents":..,"pendingCount":..,"pendingCents":..}
std::string SummaryJson(const SummaryLine& line);
std::string SummaryCsvHeader();
std::string SummaryCsv(const SummaryLine& line);

// A CSV field: quoted when it must be, in UTF-8.
std::string CsvField(std::string_view text);

}  // namespace meridane
