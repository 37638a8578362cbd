/*
 * Plays the order menu from the caller's side: answers are queued on the node's line, RunOrderMenu
 * runs until it throws DoorEnded, and the bytes sent and the transaction left in the context are
 * then compared. Entries go into the configuration through MakeOrderItem, without a settings file.
 * The fixture serves the tests that play one menu, while the two table tests build a new OrderNode
 * for each row so that no choice or output carries over. Enough answers have to be queued
 * beforehand to bring a run to its end.
 */
#include "ordering/order_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/door_exit.h"
#include "ordering/order_node.h"

namespace meridane {
namespace {

using testing::OrderNode;

const std::string kPause = "\r\n" + std::string(kAnyKeyLine);
// Built from kPause, so it has to stay below it: such objects are initialised in the order they
// are written.
const std::string kInfo = "\f\r\nSUBINFO.TXT text\r\n\r\n" + kPause;
constexpr std::string_view kChoicePromptText = "\r\n Enter your choice or [0] to quit: ";
constexpr std::string_view kNotAvailable =
    "\r\n\r\n Your choice is not available -- try again.\r\n";
constexpr std::string_view kGoodbye = "\r\n  Returning to main menu.\r\n\r\n";

// The subscription menu of a node with `entries`, MINIMUM=10 and MAXIMUM=500.
class OrderMenuTest : public ::testing::Test {
 protected:
  // itemCount counts every entry, also those the menu will not list. hasItems is set even for an
  // empty list, which lets that test reach the menu. Entries are appended but the count is
  // overwritten, so this is for one call per test.
  void SetEntries(const std::vector<std::string>& entries) {
    DoorConfig& config = node_.ctx.config;
    for (const std::string& text : entries) config.itemEntries.push_back(MakeOrderItem(text));
    config.itemCount = static_cast<int>(entries.size());
    config.hasItems = true;
    config.minimumAmount = 10;
    config.maximumAmount = 500;
  }
  // Plays the menu with the caller's answers; the last one usually quits.
  void Play(const std::vector<std::string>& answers) {
    // Answers that end in "\r" are for prompts that read a line, single characters for the pause
    // and the Y/N question.
    for (const std::string& answer : answers) node_.line.Answer(answer);
    EXPECT_THROW(RunOrderMenu(node_.ctx, TransactionKind::Subscription), DoorEnded);
  }
  std::string Sent() const { return node_.Sent(); }
  std::size_t Count(std::string_view text) const {
    std::size_t count = 0;
    for (std::size_t at = Sent().find(text); at != std::string::npos;
         at = Sent().find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  const OrderChoice& Chosen() const { return node_.ctx.transaction.choice; }

  OrderNode node_;
};

TEST_F(OrderMenuTest, TheMenuScreenByteForByte) {
  // Entry 2 has no comma and is left out, but entry 3 keeps its number: the numbers on the screen
  // are places in the settings, not rows.
  SetEntries({"30,One year,365", "No comma here", "OPEN,Donation SUBSCRIPTION BALANCE"});
  node_.ctx.config.acceptedCards.fill(true);
  Play({" ", "0\r"});
  const std::string rule = " " + std::string(6, '\xCD') + "  " + std::string(6, '\xCD') + "     " +
                           std::string(45, '\xCD');
  EXPECT_EQ(Sent(),
            kInfo +
                "\f\r\n"
                "                         Coinvale BBS Subscription Menu\r\n"
                "                         " +
                std::string(30, '\xCD') +
                "\r\n"
                "\r\n"
                "Credit cards accepted here:\r\n"
                "American Express Card     Optima Card               Visa Card                 \r\n"
                "MasterCard                Discover Card             Carte Blanche Card        \r\n"
                "Diner's Club Card         Choice (JCB) Card         \r\n"
                "\r\n"
                " Available transactions: \r\n"
                "\r\n"
                " Choice  Amount     Description\r\n" +
                rule +
                "\r\n"
                "    1:   $30.00    One year\r\n"
                "    3:   $ OPEN    Donation SUBSCRIPTION BALANCE\r\n" +
                std::string(kChoicePromptText) + "0\r\n" + std::string(kGoodbye));
  EXPECT_EQ(node_.ctx.transaction.kind, TransactionKind::Subscription);
}

struct CatalogueCase {
  const char* entry;
  std::vector<std::string> typed;  // the choice, then the amount of an OPEN entry
  const char* listed;
  const char* chosen;
  const char* price;
  const char* description;
  std::int32_t days;
  std::int32_t accountCredit;
  std::int32_t netmailCredit;
};

// The listing shows a description with its credit keywords, up to the second comma. The
// confirmation and the order cut it at the first keyword and keep the space before it, as in
// "Netmail ". A keyword at the very start is no credit: "NETMAIL BALANCE" stays whole and gives 0.
TEST_F(OrderMenuTest, CatalogueRowsFromTheListingToTheConfirmedOrder) {
  // Credits are in cents. A number after the keyword is the credit, otherwise it is the price:
  // "15.00,Netmail SUBSCRIPTION BALANCE 5 NETMAIL BALANCE" gives 500 and 1500, and 40 typed for
  // the OPEN entry gives 4000. A typed "$1,25.5" loses its "$" and comma and becomes 125.50.
  const CatalogueCase cases[] = {
      {"30,One year,365",
       {"1\r"},
       "    1:   $30.00    One year",
       "You've chosen # 1: One year",
       "The price is $30.00",
       "One year",
       365,
       0,
       0},
      {"10.00,Netmail credit,0 NETMAIL BALANCE 12.50",
       {"1\r"},
       "    1:   $10.00    Netmail credit",
       "You've chosen # 1: Netmail credit",
       "The price is $10.00",
       "Netmail credit",
       0,
       0,
       1250},
      {"OPEN,Add to your account SUBSCRIPTION BALANCE",
       {"1\r", "40\r"},
       "    1:   $ OPEN    Add to your account SUBSCRIPTION BALANCE",
       "You've chosen # 1: Add to your account ",
       "The price is $40.00",
       "Add to your account ",
       0,
       4000,
       0},
      {"15.00,Netmail SUBSCRIPTION BALANCE 5 NETMAIL BALANCE",
       {"1\r"},
       "    1:   $15.00    Netmail SUBSCRIPTION BALANCE 5 NETMAIL BALANCE",
       "You've chosen # 1: Netmail ",
       "The price is $15.00",
       "Netmail ",
       0,
       500,
       1500},
      {"10,NETMAIL BALANCE",
       {"1 \r"},
       "    1:   $10.00    NETMAIL BALANCE",
       "You've chosen # 1: NETMAIL BALANCE",
       "The price is $10.00",
       "NETMAIL BALANCE",
       0,
       0,
       0},
      {"20.00,Half year SUBSCRIPTION BALANCE 5,180",
       {"1\r"},
       "    1:   $20.00    Half year SUBSCRIPTION BALANCE 5",
       "You've chosen # 1: Half year ",
       "The price is $20.00",
       "Half year ",
       0,
       500,
       0},
      {"open,Donation",
       {"1\r", "$1,25.5\r"},
       "    1:   $ OPEN    Donation",
       "You've chosen # 1: Donation",
       "The price is $125.50",
       "Donation",
       0,
       0,
       0},
      // The confirmation shows the amount taken, not the zeros typed.
      {"open,Donation",
       {"1\r", "00000000000000000000000000000000000000000150\r"},
       "    1:   $ OPEN    Donation",
       "You've chosen # 1: Donation",
       "The price is $150.00",
       "Donation",
       0,
       0,
       0},
  };
  for (const CatalogueCase& c : cases) {
    SCOPED_TRACE(c.entry);
    OrderNode node;
    DoorConfig& config = node.ctx.config;
    config.itemEntries = {MakeOrderItem(c.entry)};
    config.itemCount = 1;
    config.minimumAmount = 10;
    config.maximumAmount = 500;
    node.line.Answer(" ");
    for (const std::string& typed : c.typed) node.line.Answer(typed);
    node.line.Answer("y");    // confirmed, in either case
    node.line.Answer("0\r");  // and the card number quits
    EXPECT_THROW(RunOrderMenu(node.ctx, TransactionKind::Subscription), DoorEnded);

    const std::string sent = node.Sent();
    EXPECT_NE(sent.find("\r\n" + std::string(c.listed) + "\r\n\r\n Enter your choice"),
              std::string::npos)
        << sent;
    // The caller typed a small "y"; the echo is the capital.
    EXPECT_NE(sent.find("\r\n\r\n" + std::string(c.chosen) + "\r\n" + c.price +
                        "\r\n\r\nIs this correct? [Y/N]: Y"),
              std::string::npos)
        << sent;
    const OrderChoice& choice = node.ctx.transaction.choice;
    EXPECT_EQ(choice.description, c.description);
    EXPECT_EQ(choice.daysToAdd, c.days);
    EXPECT_EQ(choice.accountCredit, c.accountCredit);
    EXPECT_EQ(choice.netmailCredit, c.netmailCredit);
    EXPECT_EQ(node.ctx.transaction.card.choiceLine, "Choice # 1: " + std::string(c.description));
  }
}

// Both limits are included: 10 and 500.00 pass, 9 and 500.01 do not. One decimal is filled up to
// two, 12.5 to 12.50, but a third decimal or a second point is refused.
TEST_F(OrderMenuTest, OpenAmountsWithinTheLimits) {
  const struct {
    const char* typed;
    const char* amount;  // nullptr: refused with `message`
    const char* message;
  } cases[] = {
      {"9", nullptr, "\r\nThere is a $10.00 minimum on credit card transactions.\r\n"},
      {"10", "10.00", nullptr},
      {"500.00", "500.00", nullptr},
      {"500.01", nullptr, "\r\nThere is a $500.00 maximum on credit card transactions.\r\n"},
      {"$75", "75.00", nullptr},
      {"12.5", "12.50", nullptr},
      {"12.555", nullptr, kNotAvailable.data()},
      {"1.2.3", nullptr, kNotAvailable.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    OrderNode node;
    DoorConfig& config = node.ctx.config;
    config.itemEntries = {MakeOrderItem("OPEN,Donation")};
    config.itemCount = 1;
    config.minimumAmount = 10;
    config.maximumAmount = 500;
    for (const char* answer : {" ", "1\r"}) node.line.Answer(answer);
    node.line.Answer(c.typed + std::string("\r"));
    // A refused amount goes back to the listing without a confirmation, so a "Y" queued there
    // would be taken as a menu choice.
    if (c.amount != nullptr) node.line.Answer("Y");
    node.line.Answer("0\r");  // the card number, or the listing again: quits
    EXPECT_THROW(RunOrderMenu(node.ctx, TransactionKind::Subscription), DoorEnded);
    const std::string sent = node.Sent();
    const std::string asked =
        "\r\n Please enter desired amount - minimum $10.00: " + std::string(c.typed) + "\r\n\r\n";
    EXPECT_NE(sent.find(asked), std::string::npos) << sent;
    if (c.amount != nullptr) {
      EXPECT_EQ(node.ctx.transaction.choice.amountText, c.amount);
    } else {
      // The message, then the listing again.
      EXPECT_NE(sent.find(asked + c.message + "\f\r\n"), std::string::npos) << sent;
      // The node's clock records the wait. Without it the form feed that begins the next listing
      // would clear the message before it could be read.
      EXPECT_EQ(node.clock.Slept().count() >= 3000, true);
    }
  }
}

TEST_F(OrderMenuTest, TheChoiceRules) {
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back("1.00,Entry " + std::to_string(i));
  // Index 4 is choice 5 and index 5 is choice 6, whose price is empty; neither can be listed or
  // chosen.
  twenty[4] = "Five without a comma";
  twenty[5] = ",Six with the comma first";
  SetEntries(twenty);
  // Each refused choice shows the listing again; three characters quit.
  Play({" ", "21\r", "5\r", "6\r", "-1\r", "100\r"});
  // 21, 5, 6 and -1 are refused, which makes four messages and, with the first one, five listings.
  // "100" draws no message: it is echoed and the menu ends.
  EXPECT_EQ(Count(kNotAvailable), 4u);
  EXPECT_EQ(Count("\f\r\n                         Coinvale BBS Subscription Menu"), 5u);
  // Four spaces before the digit keep the row of entry 15, "   15:", from matching.
  EXPECT_EQ(Count("    5:"), 0u);
  EXPECT_EQ(Count("    6:"), 0u);
  EXPECT_EQ(Sent().substr(Sent().size() - kGoodbye.size() - 5), "100\r\n" + std::string(kGoodbye));
}

TEST_F(OrderMenuTest, ANoStartsOverAndTheNextChoiceCarriesOnlyItsOwnDays) {
  SetEntries({"30.00,One year,365", "10.00,Month"});
  // The "n" leads back to the information screen, hence the second " " for its pause.
  // "10.00,Month" has no days field, so the 365 of the first choice must be gone from the order.
  Play({" ", "1\r", "n", " ", "2\r", "Y", "0\r"});
  EXPECT_EQ(Count("SUBINFO.TXT text"), 2u);
  EXPECT_NE(Sent().find("Is this correct? [Y/N]: N\f\f\r\nSUBINFO.TXT text"), std::string::npos);
  EXPECT_EQ(Chosen().choiceNumber, 2);
  EXPECT_EQ(Chosen().daysToAdd, 0);
  EXPECT_EQ(Chosen().amountText, "10.00");
}

// Enter starts over as N does, with a second information screen and pause, but no letter is sent
// after the question.
TEST_F(OrderMenuTest, EnterAtTheConfirmationIsNotEchoed) {
  SetEntries({"30.00,One year,365"});
  Play({" ", "1\r", "\r", " ", "0\r"});
  EXPECT_NE(Sent().find("Is this correct? [Y/N]: \f\f"), std::string::npos);
}

TEST_F(OrderMenuTest, AMalformedPriceIsAConfigurationError) {
  // "25.5" has one decimal and is refused in the settings, though a caller may type an amount that
  // way. Entry 1 has already been sent when the error comes, so prices are looked at row by row.
  SetEntries({"30.00,One year", "25.5,Half"});
  Play({" "});
  EXPECT_NE(Sent().find("    1:   $30.00    One year\r\n"), std::string::npos);
  EXPECT_NE(node_.Report().find("ERROR:  Config file doesn't include ITEM/EXTRA information."),
            std::string::npos);
}

TEST_F(OrderMenuTest, AnEmptyListIsAConfigurationError) {
  SetEntries({});
  Play({" "});
  EXPECT_NE(node_.Report().find("ERROR:  Config file doesn't include ITEM/EXTRA information."),
            std::string::npos);
  EXPECT_EQ(Sent().find("Enter your choice"), std::string::npos);
}

TEST_F(OrderMenuTest, TheOtherTransactionsHaveTheirOwnScreenAndTitle) {
  DoorConfig& config = node_.ctx.config;
  // SetEntries fills the subscription list alone, so the other list is set here. The third field,
  // with its 0 days and its credit, does not appear in the listing.
  config.extraEntries = {MakeOrderItem("5.00,Netmail,0 NETMAIL BALANCE")};
  config.extraCount = 1;
  node_.line.Answer(" ");
  node_.line.Answer("0\r");
  EXPECT_THROW(RunOrderMenu(node_.ctx, TransactionKind::Extra), DoorEnded);
  // 21 is the length of the expected text: 3 for "\f\r\n", 16 for "ORDINFO.TXT text" and 2 for the
  // line end.
  EXPECT_EQ(Sent().substr(0, 21), "\f\r\nORDINFO.TXT text\r\n");
  EXPECT_NE(Sent().find("\r\n                         Coinvale BBS Online Order Menu\r\n"),
            std::string::npos);
  EXPECT_NE(Sent().find("    1:   $5.00    Netmail\r\n"), std::string::npos);
  EXPECT_EQ(node_.ctx.transaction.kind, TransactionKind::Extra);
}

}  // namespace
}  // namespace meridane
