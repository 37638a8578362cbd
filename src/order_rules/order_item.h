// The catalogue: what the sysop sells, one ITEM= or EXTRA= text per entry, and
// the rules that turn an entry into its listed line and, once chosen, into the
// confirmed order (price, description, credits, days).
//
// An entry's text has the shape "amount,description[,days] [keywords]": the
// amount is a price ("25", "7.50") or OPEN for an amount the caller types; the
// keywords "SUBSCRIPTION BALANCE" and "NETMAIL BALANCE" (any case, with an
// optional dollar amount within the six characters after them) credit the
// caller's balances. The door core keeps the current order in these types, so
// this header includes nothing from the layers above.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meridane {

// What the call's one transaction is: an ITEM= entry (new subscription or
// renewal), an EXTRA= entry, or an upgrade by mailed code.
enum class TransactionKind { Subscription, Extra, Upgrade };

// An order paid by card (an ITEM= or an EXTRA= entry), not an upgrade.
inline bool IsCardOrder(TransactionKind kind) {
  return kind == TransactionKind::Subscription || kind == TransactionKind::Extra;
}

// One catalogue entry, its text as configured (case kept, blanks at both ends
// removed).
struct OrderItem {
  std::string text;
};

// The confirmed order handed to the card dialogue.
struct OrderChoice {
  TransactionKind kind = TransactionKind::Subscription;
  int choiceNumber = 0;            // the entry's number in its list, from 1
  std::string amountText;          // the price as shown and charged: "25.00"
  std::string description;         // trailing blanks kept: "Add to your account "
  std::int32_t accountCredit = 0;  // cents
  std::int32_t netmailCredit = 0;  // cents
  std::int32_t daysToAdd = 0;
};

// The entry stored for the text after "ITEM=" or "EXTRA=".
OrderItem MakeOrderItem(std::string_view configured);

// Whether the stored text begins with the capital letters "OPEN": only such an
// entry makes MINIMUM= and MAXIMUM= required.
bool HasOpenEntryMark(const OrderItem& item);

// Whether the entry is listed and may be chosen: it holds a comma that is not
// its first character.
bool IsListed(const OrderItem& item);

// Whether the entry's amount is OPEN (any case), so the caller types it.
bool IsOpenAmount(const OrderItem& item);

// The entry's line in the listing, numbered `number`:
// "    1:   $30.00    One year subscription", "    12:   $ OPEN    Donation".
// Nothing for an entry that is not listed, and for a price that is not whole
// dollars or dollars with exactly two decimals (a configuration error the
// caller reports with kNoItemsMessage).
enum class ListingStatus { Listed, NotListed, BadPrice };
struct ListingLine {
  ListingStatus status = ListingStatus::NotListed;
  std::string text;
};
ListingLine MakeListingLine(const OrderItem& item, int number);

// The confirmed order for entry `number` of its list. For an OPEN entry
// `openAmountText` is the amount the caller typed as CheckOpenAmount accepted
// it; for a fixed price it is ignored. Nothing when the price is malformed.
std::optional<OrderChoice> MakeOrderChoice(TransactionKind kind, int number, const OrderItem& item,
                                           std::string_view openAmountText = {});

// The confirmation's two lines: "You've chosen # 2: One year subscription" and
// "The price is $30.00".
std::string ChosenLine(const OrderChoice& choice);
std::string PriceLine(const OrderChoice& choice);

// The configuration error for an empty list or a malformed price.
inline constexpr std::string_view kNoItemsMessage =
    " Config file doesn't include ITEM/EXTRA information.";
inline constexpr std::string_view kTooManyItemsMessage =
    " Too many ITEM/EXTRA entries in Config File.";
inline constexpr int kMaxEntriesPerList = 20;

}  // namespace meridane
