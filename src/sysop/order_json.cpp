/*
 * Writes card orders and kept replies as JSON objects, built by hand as text. Texts pass through
 * JsonString, which does the escaping and the change from CP437 to UTF-8, while numbers, booleans
 * and null are put in bare. Dates go out as the fields hold them, not turned round as in the
 * books' rows.
 */
#include "sysop/order_json.h"

#include "terminal/cp437.h"

namespace meridane {

std::string JsonString(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned matters: as a negative char, a byte from 0x80 up would pass the test for control
  // characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out + "\"";
}

namespace {

std::string JsonList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ",";
    out += JsonString(texts[i]);
  }
  return out + "]";
}

}  // namespace

std::string KeptReplyJson(const KeptReplyFields& kept, std::string_view reason) {
  return "{\"id\":" + JsonString(kept.id) + ",\"date\":" + JsonString(kept.date) +
         ",\"time\":" + JsonString(kept.time) + ",\"keptReply\":" + JsonString(kept.keptAs) +
         ",\"reply\":" + JsonList(kept.reply) + ",\"held\":true,\"reason\":" + JsonString(reason) +
         "}";
}

std::string OrderJson(const OrderFields& order, std::string_view card, bool sealed,
                      std::string_view holdReason) {
  std::string out = "{";
  auto field = [&out](std::string_view name, std::string_view value) {
    // Only "{" itself has size 1, so the first field gets no comma. The pieces appended without
    // `field` bring their own comma and so cannot come first.
    if (out.size() > 1) out += ",";
    out += JsonString(name) + ":" + JsonString(value);
  };
  field("id", order.id);
  field("date", order.date);
  field("time", order.time);
  field("caller", order.caller);
  field("item", order.item);
  field("amount", order.amount);
  const std::optional<std::int64_t> cents = AmountCents(order);
  // A bare number or null, so a script can tell an unreadable amount from zero.
  out += ",\"cents\":" + (cents ? std::to_string(*cents) : std::string("null"));
  field("cardType", order.cardType);
  field("card", card);
  out += std::string(",\"sealed\":") + (sealed ? "true" : "false");
  field("expiry", order.expiry);
  field("cardholder", order.cardholder);
  out += ",\"address\":" + JsonList(order.address);
  field("telephone", order.telephone);
  out += std::string(",\"held\":") + (holdReason.empty() ? "false" : "true");
  field("reason", holdReason);
  return out + "}";
}

}  // namespace meridane
