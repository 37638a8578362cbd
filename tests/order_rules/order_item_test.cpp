#include "order_rules/order_item.h"

#include <gtest/gtest.h>

#include "order_rules/open_amount.h"

namespace meridane {
namespace {

// One catalogue entry from configuration to confirmation: the text after
// ITEM= or EXTRA=, the amount typed for an OPEN entry, and what the caller
// sees and buys.
struct EntryCase {
  const char* configured;
  const char* typed;  // for an OPEN entry
  int number;
  const char* listed;
  const char* description;
  const char* amountText;
  std::int32_t accountCredit;
  std::int32_t netmailCredit;
  std::int32_t daysToAdd;
};

const EntryCase kEntryCases[] = {
    {"30,One year,365", "", 1, "    1:   $30.00    One year", "One year", "30.00", 0, 0, 365},
    {"30.00,One year subscription,365", "", 1, "    1:   $30.00    One year subscription",
     "One year subscription", "30.00", 0, 0, 365},
    {"OPEN,Add to your account SUBSCRIPTION BALANCE", "40", 2,
     "    2:   $ OPEN    Add to your account SUBSCRIPTION BALANCE", "Add to your account ", "40.00",
     4000, 0, 0},
    {"10.00,Netmail credit,0 NETMAIL BALANCE 12.50", "", 3, "    3:   $10.00    Netmail credit",
     "Netmail credit", "10.00", 0, 1250, 0},
    {"open,Donation", "$75", 4, "    4:   $ OPEN    Donation", "Donation", "75.00", 0, 0, 0},
    // A keyword that opens the text after the amount is only a description.
    {"10,NETMAIL BALANCE", "", 5, "    5:   $10.00    NETMAIL BALANCE", "NETMAIL BALANCE", "10.00",
     0, 0, 0},
    // No amount after the netmail keyword: the price paid is credited.
    {"15.00,Netmail SUBSCRIPTION BALANCE 5 NETMAIL BALANCE", "", 6,
     "    6:   $15.00    Netmail SUBSCRIPTION BALANCE 5 NETMAIL BALANCE", "Netmail ", "15.00", 500,
     1500, 0},
    // Days stand after the keyword and are not read.
    {"20.00,Half year SUBSCRIPTION BALANCE 5,180", "", 7,
     "    7:   $20.00    Half year SUBSCRIPTION BALANCE 5", "Half year ", "20.00", 500, 0, 0},
    // An account keyword at the start carries nothing but still cuts the text
    // before a later netmail keyword.
    {"12.00,SUBSCRIPTION BALANCE and NETMAIL BALANCE 3", "", 8,
     "    8:   $12.00    SUBSCRIPTION BALANCE and NETMAIL BALANCE 3", "", "12.00", 0, 300, 0},
    {"7.50,Bonus subscription balance 2", "", 12, "    12:   $7.50    Bonus subscription balance 2",
     "Bonus ", "7.50", 200, 0, 0},
    // Cents are rounded half to even: 12.5 cents is 12.
    {"1,Tiny SUBSCRIPTION BALANCE 0.125", "", 9,
     "    9:   $1.00    Tiny SUBSCRIPTION BALANCE 0.125", "Tiny ", "1.00", 12, 0, 0},
    {"9,Month,30.5", "", 10, "    10:   $9.00    Month", "Month", "9.00", 0, 0, 30},
    // A comma that ends the listed description is cut from the listing only.
    {"5,Comma last,", "", 11, "    11:   $5.00    Comma last", "Comma last,", "5.00", 0, 0, 0},
    {"5,", "", 13, "    13:   $5.00    ", "", "5.00", 0, 0, 0},
    {"5,,30", "", 14, "    14:   $5.00    ,30", "", "5.00", 0, 0, 30},
};

TEST(OrderItemTest, ListsAndConfirmsEachEntry) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.configured);
    const OrderItem item = MakeOrderItem(c.configured);
    const ListingLine line = MakeListingLine(item, c.number);
    ASSERT_EQ(line.status, ListingStatus::Listed);
    EXPECT_EQ(line.text, c.listed);

    std::string openAmount;
    if (IsOpenAmount(item)) {
      const OpenAmount typed = CheckOpenAmount(c.typed, 10, 500);
      ASSERT_EQ(typed.status, OpenAmountStatus::Accepted);
      openAmount = typed.amountText;
    }
    const std::optional<OrderChoice> choice =
        MakeOrderChoice(TransactionKind::Extra, c.number, item, openAmount);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->kind, TransactionKind::Extra);
    EXPECT_EQ(choice->choiceNumber, c.number);
    EXPECT_EQ(choice->description, c.description);
    EXPECT_EQ(choice->amountText, c.amountText);
    EXPECT_EQ(choice->accountCredit, c.accountCredit);
    EXPECT_EQ(choice->netmailCredit, c.netmailCredit);
    EXPECT_EQ(choice->daysToAdd, c.daysToAdd);
  }
}

TEST(OrderItemTest, StoresTheTextTrimmedAndMarksOnlyCapitalOpen) {
  EXPECT_EQ(MakeOrderItem("  30,One year  ").text, "30,One year");
  EXPECT_TRUE(HasOpenEntryMark(MakeOrderItem("OPEN,Donation")));
  EXPECT_FALSE(HasOpenEntryMark(MakeOrderItem("open,Donation")));
  EXPECT_FALSE(HasOpenEntryMark(MakeOrderItem("Open,Donation")));
  EXPECT_TRUE(IsOpenAmount(MakeOrderItem("Open,Donation")));
  // The mark looks at the text's start only, the amount at the whole field.
  EXPECT_TRUE(HasOpenEntryMark(MakeOrderItem("OPENING,x")));
  EXPECT_FALSE(IsOpenAmount(MakeOrderItem("OPENING,x")));
}

TEST(OrderItemTest, EntriesWithoutAUsableCommaAreNotListed) {
  for (const char* text : {"30 One year", ",30,One year", ""}) {
    const OrderItem item = MakeOrderItem(text);
    EXPECT_FALSE(IsListed(item)) << text;
    EXPECT_EQ(MakeListingLine(item, 1).status, ListingStatus::NotListed) << text;
  }
}

TEST(OrderItemTest, RefusesPricesThatAreNotDollarsAndCents) {
  for (const char* text :
       {"25.5,Half", "25.555,Long", "1.2.50,Points", "$25,Dollar", "25 ,Blank", "2x.00,Letter"}) {
    const OrderItem item = MakeOrderItem(text);
    EXPECT_EQ(MakeListingLine(item, 1).status, ListingStatus::BadPrice) << text;
    EXPECT_FALSE(MakeOrderChoice(TransactionKind::Subscription, 1, item).has_value()) << text;
  }
}

TEST(OrderItemTest, ConfirmationLines) {
  const OrderChoice choice =
      *MakeOrderChoice(TransactionKind::Subscription, 2, MakeOrderItem("30,One year subscription"));
  EXPECT_EQ(ChosenLine(choice), "You've chosen # 2: One year subscription");
  EXPECT_EQ(PriceLine(choice), "The price is $30.00");
}

}  // namespace
}  // namespace meridane
