// Recording the sysop's charge of a pending order in its report entry. The
// entry keeps every line the door wrote, with the card number masked for
// good: the card line shows only the last four digits, the number is masked
// wherever else the entry repeats it (the authoriser's reply), and a sealed
// copy is starred out. Nothing is taken out: the entry only grows. Two lines are added before the
// closing line: where it stands (charged or declined), when, who recorded it and the id the entry
// had; and the sysop's note, when one is given. (The entry's id changes with its bytes: the old id
// in the charge line lets a second charge of the same order be told apart from an id that names
// nothing.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "order_rules/report_book.h"

namespace meridane {

enum class ChargeResult { Accepted, Declined };

// "ACCEPTED" or "DECLINED" (any case) as a result; nothing for other words.
std::optional<ChargeResult> ChargeResultFromWord(std::string_view word);
// The result's word, as the charge line and the tool's answer show it.
std::string_view ChargeResultWord(ChargeResult result);

struct Charge {
  ChargeResult result = ChargeResult::Accepted;
  std::string by;  // the account that recorded it
  LocalDateTime when;
  std::string note;  // may be empty
  std::string id;    // the entry's id as the sysop gave it
};

// The id a charge line names ("... (order 1a2b3c4d)"); empty when none.
std::string ChargedOrderId(std::string_view chargeLine);
// The result a charge line records: its first word, CHARGED or DECLINED
// (ACCEPTED in a line an earlier version wrote); nothing for other words.
std::optional<ChargeResult> ChargeLineResult(std::string_view chargeLine);

// A note or name that can stand on a line of the report: no control
// characters (a line end in it would start a line of its own).
bool IsPrintableLine(std::string_view text);

// The entry's bytes, CR LF line ends included, with the charge recorded.
// REQUIRES: `order` was read from `entry` and is pending.
std::string ChargedEntryBytes(const BookEntry& entry, const OrderFields& order,
                              const Charge& charge);

// The charge line's text after kChargeLabel: "CHARGED on 12-24-2026 at
// 16:30:00 by sysop (order 1a2b3c4d)", or DECLINED.
std::string ChargeLineText(const Charge& charge);

// The log's entry of the charge (order_rules/report_format.h, by
// kChargeNoteLabel): dated when the charge was recorded, the card number
// masked, CR LF line ends.
std::string ChargeLogEntry(const OrderFields& order, const Charge& charge);

// What the entry shows the caller was given at once, for the sysop to take
// back after a declined charge: the item and its status, the new expiration
// date, the credit lines; one text a line.
std::vector<std::string> GivenAtOnce(const OrderFields& order);

}  // namespace meridane
