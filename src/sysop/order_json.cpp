#include "sysop/order_json.h"

#include "terminal/cp437.h"

namespace meridane {

std::string JsonString(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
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

std::string OrderJson(const OrderFields& order, std::string_view card, bool sealed) {
  std::string out = "{";
  auto field = [&out](std::string_view name, std::string_view value) {
    if (out.size() > 1) out += ",";
    out += JsonString(name) + ":" + JsonString(value);
  };
  field("id", order.id);
  field("date", order.date);
  field("time", order.time);
  field("caller", order.caller);
  field("item", order.item);
  field("amount", order.amount);
  field("cardType", order.cardType);
  field("card", card);
  out += std::string(",\"sealed\":") + (sealed ? "true" : "false");
  field("expiry", order.expiry);
  field("cardholder", order.cardholder);
  out += ",\"address\":[";
  for (std::size_t i = 0; i < order.address.size(); ++i) {
    if (i > 0) out += ",";
    out += JsonString(order.address[i]);
  }
  out += "]";
  field("telephone", order.telephone);
  return out + "}";
}

}  // namespace meridane
