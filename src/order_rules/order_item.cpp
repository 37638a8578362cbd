#include "order_rules/order_item.h"

#include <algorithm>

#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

constexpr std::string_view kOpen = "OPEN";
constexpr std::string_view kAccountKeyword = "SUBSCRIPTION BALANCE";
constexpr std::string_view kNetmailKeyword = "NETMAIL BALANCE";
// A credit amount is read from this many characters after its keyword.
constexpr std::size_t kCreditAmountChars = 6;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text before the entry's first comma, upper-cased.
std::string AmountField(const OrderItem& item) {
  return UpperCase(std::string_view(item.text).substr(0, item.text.find(',')));
}

// A configured price with its two decimals ("25" gives "25.00"), or nothing
// when it is not dollars with an optional point and exactly two decimals. A
// blank or a dollar sign would otherwise reach the listing and the charge.
std::optional<std::string> PriceText(std::string amount) {
  if (amount.find('.') == std::string::npos) amount += ".00";
  if (amount.size() < 3 || amount[amount.size() - 3] != '.') return std::nullopt;
  for (std::size_t i = 0; i < amount.size(); ++i) {
    if (i != amount.size() - 3 && !IsDigit(amount[i])) return std::nullopt;
  }
  return amount;
}

std::int32_t Cents(double dollars) {
  return ClampToInt32(RoundHalfEven(dollars * 100.0));
}

// The credit a keyword at `position` of `upperRest` carries: the amount in
// the six characters after it, else the price paid. A keyword that opens the
// text, or is absent, carries nothing.
std::int32_t KeywordCredit(std::string_view upperRest, std::size_t position,
                           std::string_view keyword, std::string_view amountText) {
  if (position == std::string_view::npos || position == 0) return 0;
  const std::size_t after = position + keyword.size();
  const std::string_view amount =
      after < upperRest.size() ? upperRest.substr(after, kCreditAmountChars) : std::string_view();
  const std::int32_t credit = Cents(NumericValue(amount));
  return credit != 0 ? credit : Cents(NumericValue(amountText));
}

}  // namespace

OrderItem MakeOrderItem(std::string_view configured) {
  return OrderItem{std::string(TrimBlanks(configured))};
}

bool HasOpenEntryMark(const OrderItem& item) {
  return item.text.starts_with(kOpen);
}

bool IsListed(const OrderItem& item) {
  const std::size_t comma = item.text.find(',');
  return comma != std::string::npos && comma > 0;
}

bool IsOpenAmount(const OrderItem& item) {
  return IsListed(item) && AmountField(item) == kOpen;
}

ListingLine MakeListingLine(const OrderItem& item, int number) {
  if (!IsListed(item)) return {ListingStatus::NotListed, {}};
  std::string amount = AmountField(item);
  if (amount == kOpen) {
    amount = " OPEN";
  } else {
    std::optional<std::string> price = PriceText(std::move(amount));
    if (!price) return {ListingStatus::BadPrice, {}};
    amount = std::move(*price);
  }
  std::string_view description = std::string_view(item.text).substr(item.text.find(',') + 1);
  if (const std::size_t comma = description.find(',');
      comma != std::string_view::npos && comma > 0) {
    description = description.substr(0, comma);
  }
  std::string line = "   " + WithLeadingBlank(number) + ":   $" + amount + "    ";
  line += description;
  return {ListingStatus::Listed, std::move(line)};
}

std::optional<OrderChoice> MakeOrderChoice(TransactionKind kind, int number, const OrderItem& item,
                                           std::string_view openAmountText) {
  const std::string_view entry = item.text;
  const std::size_t comma = entry.find(',');
  std::optional<std::string> amountText =
      PriceText(IsOpenAmount(item) ? std::string(openAmountText) : AmountField(item));
  if (!amountText) return std::nullopt;

  OrderChoice choice;
  choice.kind = kind;
  choice.choiceNumber = number;
  choice.amountText = std::move(*amountText);

  std::string rest;
  if (comma != std::string_view::npos && comma + 1 < entry.size()) {
    rest = entry.substr(comma + 1);
  }
  const std::string upperRest = UpperCase(rest);
  const std::size_t account = upperRest.find(kAccountKeyword);
  const std::size_t netmail = upperRest.find(kNetmailKeyword);
  choice.accountCredit = KeywordCredit(upperRest, account, kAccountKeyword, choice.amountText);
  choice.netmailCredit = KeywordCredit(upperRest, netmail, kNetmailKeyword, choice.amountText);

  // Description and days stand before the keywords; from a netmail keyword on,
  // everything goes, and so does everything from an account keyword on, even
  // one that opens the text.
  if (netmail != std::string::npos && netmail > 0) {
    rest.resize(std::min(netmail, account));
  } else if (account != std::string::npos && account > 0) {
    rest.resize(account);
  }
  if (const std::size_t daysComma = rest.find(',');
      daysComma != std::string::npos && daysComma + 1 < rest.size()) {
    choice.daysToAdd = ClampToInt32(WholeValue(std::string_view(rest).substr(daysComma + 1)));
    rest.resize(daysComma);
  }
  choice.description = std::move(rest);
  return choice;
}

std::string ChosenLine(const OrderChoice& choice) {
  return "You've chosen #" + WithLeadingBlank(choice.choiceNumber) + ": " + choice.description;
}

std::string PriceLine(const OrderChoice& choice) {
  return "The price is $" + choice.amountText;
}

}  // namespace meridane
