// A card order as one line of JSON, for scripts reading
// `meridane-sysop pending --json`. Texts from the report are in the PC
// character set (CP437) and come out as their Unicode characters.
#pragma once

#include <string>
#include <string_view>

#include "order_rules/report_book.h"

namespace meridane {

// {"id":..,"date":..,"time":..,"caller":..,"item":..,"amount":..,"cardType":..,
//  "cents":..,"card":..,"sealed":..,"expiry":..,"cardholder":..,"address":[..],
//  "telephone":..,"held":..,"reason":..}
// with `card` as the card number shown, `sealed` whether the entry keeps the
// full number only sealed, "cents" the amount as a whole number of cents
// (null when the amount does not read), and "held" whether `holdReason` (the
// "reason", empty for an order to charge) keeps it from being charged.
std::string OrderJson(const OrderFields& order, std::string_view card, bool sealed,
                      std::string_view holdReason);

// {"id":..,"date":..,"time":..,"keptReply":..,"reply":[..],"held":true,"reason":..}
std::string KeptReplyJson(const KeptReplyFields& kept, std::string_view reason);

// A JSON string literal of `text`, quotes included.
std::string JsonString(std::string_view text);

}  // namespace meridane
