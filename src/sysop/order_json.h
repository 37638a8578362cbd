// A card order as one line of JSON, for scripts reading
// `meridane-sysop pending --json`. Texts from the report are in the PC
// character set (CP437) and come out as their Unicode characters.
#pragma once

#include <string>
#include <string_view>

#include "order_rules/report_book.h"

namespace meridane {

// {"id":..,"date":..,"time":..,"caller":..,"item":..,"amount":..,"cardType":..,
//  "card":..,"sealed":..,"expiry":..,"cardholder":..,"address":[..],"telephone":..}
// with `card` as the card number shown and `sealed` whether the entry keeps
// the full number only sealed.
std::string OrderJson(const OrderFields& order, std::string_view card, bool sealed);

// A JSON string literal of `text`, quotes included.
std::string JsonString(std::string_view text);

}  // namespace meridane
