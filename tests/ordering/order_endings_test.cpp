/*
 * Ends card orders in four ways on a node with a version three or version four host, then compares
 * what is left behind: the user file, the report and log entries, the journal and the bytes sent
 * to the caller. SetOutcome writes the result into the node's context, and End calls the ending
 * that belongs to it, which has to finish by throwing DoorEnded. Two tables cover the user file;
 * the tests after them break a file or lose the caller part way; the EntryTest cases compare the
 * wording of the entries.
 */
#include "ordering/order_endings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/door_exit.h"
#include "core/journal_recovery.h"
#include "hostdata/user_record.h"
#include "order_rules/report_format.h"
#include "ordering/order_node.h"

namespace meridane {
namespace {

using testing::OrderNode;
using testing::TextUserFile;
using testing::UserRecordFields;
using testing::UserRecordImage;

constexpr std::string_view kRule =
    "=================================================================\r\n";

enum class Ending { Accepted, Pending, Declined, Expired };

// Five flags are written on each call, so exactly one result is set. cardValid is false for an
// expired card alone: a declined card still counts as valid. foundInBadList is left as it is,
// which AListedCardKeepsTheRecordAndSaysSo relies on.
void SetOutcome(OrderNode& node, Ending ending) {
  OrderOutcome& outcome = node.ctx.transaction.outcome;
  outcome.accepted = ending == Ending::Accepted;
  outcome.notProcessed = ending == Ending::Pending;
  outcome.rejected = ending == Ending::Declined;
  outcome.cardExpired = ending == Ending::Expired;
  outcome.cardValid = ending != Ending::Expired;
}

// Accepted and pending orders share ApplyOrder, which tells them apart by the outcome; the other
// two have a function each. The key for the pause is queued before the call because the ending
// runs to its throw without coming back here.
void End(OrderNode& node, Ending ending) {
  SetOutcome(node, ending);
  node.line.Answer(" ");  // the closing screen's pause
  switch (ending) {
    case Ending::Accepted:
    case Ending::Pending:
      EXPECT_THROW(ApplyOrder(node.ctx), DoorEnded);
      break;
    case Ending::Declined:
      EXPECT_THROW(FinishBadCard(node.ctx), DoorEnded);
      break;
    case Ending::Expired:
      EXPECT_THROW(FinishExpiredCard(node.ctx), DoorEnded);
      break;
  }
}

// All the caller sees of an ending: its screen, the pause, the goodbye.
bool Shown(const OrderNode& node, std::string_view screen) {
  // Exact equality, so the wrong screen or a single extra byte fails. For "NEWSUB.TXT" the output
  // has to begin "\r\nNEWSUB.TXT text\r\n".
  return node.Sent() == "\r\n" + std::string(screen) + " text\r\n\r\n\r\n" +
                            std::string(kAnyKeyLine) + "\r\n  Returning to main menu.\r\n\r\n";
}

// The fields up to storedExpiry set up the order; screen and those below it are what must come
// out. Credits and balances are in cents, expiries in day numbers.
struct RecordCase {
  const char* name;
  TransactionKind kind;
  bool isRenewal;
  bool isLapsed;
  Ending ending;
  const char* newSubSec;
  int newSubMin;
  std::int32_t days;
  std::int32_t accountCredit;
  std::int32_t netmailCredit;
  std::uint16_t storedExpiry;
  const char* screen;
  // The record afterwards; a profile of nullptr: the file is left byte for byte.
  const char* profile;
  std::int32_t expiryDay;
  int newSubValue;
  std::int32_t accountBalance;
  std::int32_t netmailBalance;
};

// Day numbers count from 01/01/1900 as day 0. kNextMonth is 24 days after kToday, kLastYear 376
// days before it.
constexpr std::uint16_t kNextMonth = 46400;  // 01/15/2027
constexpr std::uint16_t kLastYear = 46000;   // 12/11/2025
// Has to agree with the node's clock, which the entries below print as 12-22-2026: a lapsed
// subscription is counted from this day.
constexpr std::int32_t kToday = 46376;       // 12/22/2026

// A new subscription replaces the profile and adds its minutes (7 + 60 = 67) and days; a renewal
// adds days but leaves profile and minutes alone; an extra adds credits alone. Pending orders
// change the record just as accepted ones do, declined and expired cards not at all.
TEST(OrderEndingsTest, TheRecordChangesOfAVersionFourHost) {
  using K = TransactionKind;
  // Days are added to the stored expiry while that is still ahead, 46400 + 365 = 46765, and to
  // today once it has passed, 46376 + 365 = 46741. " MEMBER " is stored without its spaces. NONE
  // stops every change, even the 365 days and the 500 cents, while an empty setting just keeps the
  // profile: days and minutes still count.
  const RecordCase cases[] = {
      {"deferred new subscription", K::Subscription, false, false, Ending::Pending, " MEMBER ", 0,
       365, 0, 0, kNextMonth, "NEWPEND.TXT", "MEMBER", kNextMonth + 365, 7, 1000, 200},
      {"new subscription with minutes", K::Subscription, false, false, Ending::Accepted, " MEMBER ",
       60, 30, 0, 0, kNextMonth, "NEWSUB.TXT", "MEMBER", kNextMonth + 30, 67, 1000, 200},
      {"lapsed subscriber buys a year", K::Subscription, false, true, Ending::Accepted, " MEMBER ",
       0, 365, 0, 0, kLastYear, "NEWSUB.TXT", "MEMBER", kToday + 365, 7, 1000, 200},
      {"renewal until next month", K::Subscription, true, false, Ending::Accepted, " MEMBER ", 60,
       30, 0, 0, kNextMonth, "RENEW.TXT", "NEWUSER", kNextMonth + 30, 7, 1000, 200},
      {"pending renewal", K::Subscription, true, false, Ending::Pending, " MEMBER ", 0, 30, 0, 0,
       kNextMonth, "RENPEND.TXT", "NEWUSER", kNextMonth + 30, 7, 1000, 200},
      {"subscription with credits", K::Subscription, false, false, Ending::Accepted, " MEMBER ", 0,
       0, 500, 250, kNextMonth, "NEWSUB.TXT", "MEMBER", kNextMonth, 7, 1500, 450},
      {"NONE leaves the record", K::Subscription, false, false, Ending::Accepted, " NONE ", 60, 365,
       500, 0, kNextMonth, "NEWSUB.TXT", nullptr, 0, 0, 0, 0},
      {"no NEWSUBSEC= keeps the profile", K::Subscription, false, false, Ending::Accepted, "", 60,
       30, 0, 0, kNextMonth, "NEWSUB.TXT", "NEWUSER", kNextMonth + 30, 67, 1000, 200},
      {"extra with both credits", K::Extra, false, false, Ending::Accepted, " MEMBER ", 60, 0, 500,
       1500, kNextMonth, "ORDER.TXT", "NEWUSER", kNextMonth, 7, 1500, 1700},
      {"pending extra", K::Extra, false, false, Ending::Pending, " MEMBER ", 0, 0, 0, 1250,
       kNextMonth, "ORDPEND.TXT", "NEWUSER", kNextMonth, 7, 1000, 1450},
      {"extra without credits", K::Extra, false, false, Ending::Accepted, " MEMBER ", 0, 0, 0, 0,
       kNextMonth, "ORDER.TXT", nullptr, 0, 0, 0, 0},
      {"declined card", K::Subscription, false, false, Ending::Declined, " MEMBER ", 60, 365, 500,
       500, kNextMonth, "BADCARD.TXT", nullptr, 0, 0, 0, 0},
      {"expired card", K::Extra, false, false, Ending::Expired, " MEMBER ", 0, 0, 500, 500,
       kNextMonth, "EXPCARD.TXT", nullptr, 0, 0, 0, 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    OrderNode node(4);
    UserRecordFields user;
    user.profile = "NEWUSER";
    user.expiryWord = c.storedExpiry;
    user.newSubWord = 7;
    user.accountBalance = 1000;
    user.netmailBalance = 200;
    node.SetUserFile("USERREC.BIN", UserRecordImage(user));
    const std::string before = node.node.Read("USERREC.BIN");
    node.SetVisaOrder(c.kind);
    node.ctx.isRenewal = c.isRenewal;
    node.ctx.isLapsed = c.isLapsed;
    node.ctx.config.newSubSec = c.newSubSec;
    node.ctx.config.newSubMin = static_cast<std::int16_t>(c.newSubMin);
    OrderChoice& choice = node.ctx.transaction.choice;
    // SetVisaOrder has already filled in a choice of its own, so the row's values have to be set
    // after it or its days would replace them.
    choice.daysToAdd = c.days;
    choice.accountCredit = c.accountCredit;
    choice.netmailCredit = c.netmailCredit;
    End(node, c.ending);

    EXPECT_TRUE(Shown(node, c.screen)) << node.Sent();
    // Declined and expired cards leave a report entry too, so this is asked before the rows that
    // keep the record skip the rest.
    EXPECT_NE(node.Report().find("   Transaction result: "), std::string::npos);
    const std::string after = node.node.Read("USERREC.BIN");
    if (c.profile == nullptr) {
      EXPECT_EQ(after, before);
      continue;
    }
    const UserRecord record = ParseUserRecord(after, 4);
    EXPECT_EQ(record.Line(kProfileEntry), c.profile);
    EXPECT_EQ(record.expiryDay, c.expiryDay);
    EXPECT_EQ(record.newSubValue, c.newSubValue);
    EXPECT_EQ(record.accountBalance, c.accountBalance);
    EXPECT_EQ(record.netmailBalance, c.netmailBalance);
  }
}

TEST(OrderEndingsTest, TheRecordChangesOfAVersionThreeHost) {
  const std::string untouched = TextUserFile("NEWUSER");
  std::string newSubscriber = untouched;
  // The first line that holds just "5" gives way to "60"; the + 2 skips the line end before it.
  // The value is replaced here, not added up to 65 as in a version four record.
  newSubscriber.replace(newSubscriber.find("\r\n5\r\n") + 2, 1, "60");
  newSubscriber.replace(newSubscriber.find("NEWUSER"), 7, "MEMBER");
  std::string withoutMinutes = untouched;
  withoutMinutes.replace(withoutMinutes.find("NEWUSER"), 7, "MEMBER");

  const struct {
    const char* name;
    TransactionKind kind;
    bool isRenewal;
    Ending ending;
    const char* newSubSec;
    int newSubMin;
    const char* screen;
    std::string file;
  } cases[] = {
      {"new subscription", TransactionKind::Subscription, false, Ending::Accepted, " MEMBER ", 60,
       "NEWSUB.TXT", newSubscriber},
      {"pending, no minutes", TransactionKind::Subscription, false, Ending::Pending, " MEMBER ", 0,
       "NEWPEND.TXT", withoutMinutes},
      {"renewal", TransactionKind::Subscription, true, Ending::Accepted, " MEMBER ", 60,
       "RENEW.TXT", untouched},
      {"none", TransactionKind::Subscription, false, Ending::Accepted, " NONE ", 60, "NEWSUB.TXT",
       untouched},
      {"no NEWSUBSEC= keeps the profile", TransactionKind::Subscription, false, Ending::Accepted,
       "", 0, "NEWSUB.TXT", untouched},
      {"extra with a credit", TransactionKind::Extra, false, Ending::Accepted, " MEMBER ", 60,
       "ORDER.TXT", untouched},
      {"declined", TransactionKind::Subscription, false, Ending::Declined, " MEMBER ", 60,
       "BADCARD.TXT", untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderNode node(3);
    node.SetVisaOrder(c.kind);
    node.ctx.isRenewal = c.isRenewal;
    node.ctx.config.newSubSec = c.newSubSec;
    node.ctx.config.newSubMin = static_cast<std::int16_t>(c.newSubMin);
    // Every row carries this credit and none of the expected files shows it: a version three file
    // gets the profile and the minutes, but no balance.
    node.ctx.transaction.choice.accountCredit = 500;
    End(node, c.ending);
    EXPECT_TRUE(Shown(node, c.screen)) << node.Sent();
    EXPECT_EQ(node.node.Read("USERINFO.DAT"), c.file);
  }
}

// The write-back fails as the file services report it, on both host forms;
// the entries are safe in the journal for the next start, which says the
// record was not changed.
TEST(OrderEndingsTest, AUserFileThatCannotBeWrittenEndsWithItsEcodeAndItsEntriesJournaled) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    OrderNode node(version);
    node.SetVisaOrder(TransactionKind::Subscription);
    const std::string before = node.node.Read(node.ctx.config.userFilePath);
    if (version == 3) {
      node.ctx.config.userFilePath = "GONE\\USERINFO.DAT";
    } else {
      std::filesystem::remove(node.node.path() / "USERREC.BIN");
    }
    End(node, Ending::Accepted);
    const std::string screen = node.terminal.Screen().ToString();
    EXPECT_NE(screen.find(version == 3 ? "Ecode error: 259 ; 0  0" : "Ecode error: 258 ; 0  0"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("check your configuration"), std::string::npos);
    // The entry has not reached the report: it waits in the journal until the recovery below.
    EXPECT_EQ(node.Report(), "");
    EXPECT_EQ(node.Sent().find("NEWSUB.TXT"), std::string::npos);
    EXPECT_TRUE(node.node.Exists("MERIDANE.JNL"));

    // Version four gets its old file back, so recovery can look at the record and say NO. For
    // version three the path still leads into GONE, a directory the node does not have, and the
    // answer is NOT KNOWN.
    if (version == 4) node.node.Write("USERREC.BIN", before);
    ASSERT_EQ(RecoverJournal(node.files, node.clock.Now(), &node.ctx.config).error, 0);
    for (const std::string& entry : {node.Report(), node.Log()}) {
      EXPECT_NE(entry.find("   Transaction result: ACCEPTED\r\n"), std::string::npos);
      EXPECT_NE(entry.find(std::string(kRecoveredLine) + "\r\n"), std::string::npos);
      EXPECT_NE(entry.find(std::string(kRecordChangedLabel) + (version == 3 ? "NOT KNOWN" : "NO") +
                           "\r\n"),
                std::string::npos)
          << entry;
    }
  }
}

// A report or a log that cannot be opened: the trap, with nothing changed,
// nothing journaled and nothing of success for the caller.
TEST(OrderEndingsTest, AnEntryFileThatCannotBeOpenedChangesNothing) {
  for (const char* file : {"TEXT/MERIDANE.RPT", "TEXT/MERIDANE.LOG"}) {
    for (Ending ending : {Ending::Accepted, Ending::Pending}) {
      SCOPED_TRACE(file);
      OrderNode node(4);
      node.SetVisaOrder(TransactionKind::Subscription);
      // A directory in the file's place cannot be opened for writing by any account, whereas a
      // read-only file would still open for root.
      std::filesystem::create_directories(node.node.path() / file);
      const std::string before = node.node.Read("USERREC.BIN");
      End(node, ending);
      // The unchanged record and the missing journal together show that both entry files have to
      // open before anything else is written.
      EXPECT_EQ(node.node.Read("USERREC.BIN"), before);
      EXPECT_FALSE(node.node.Exists("MERIDANE.JNL"));
      EXPECT_EQ(node.Sent().find(".TXT"), std::string::npos) << node.Sent();
      EXPECT_NE(
          node.terminal.Screen().ToString().find("File access denied by DOS - check your system."),
          std::string::npos);
    }
  }
}

TEST(OrderEndingsTest, AHangUpAtTheClosingScreenAddsNoSecondEntry) {
  OrderNode node(4);
  node.SetVisaOrder(TransactionKind::Subscription);
  // End would queue a key for the pause, so the outcome is set and ApplyOrder called directly.
  SetOutcome(node, Ending::Accepted);
  // No key for the closing screen's pause: the caller has gone.
  EXPECT_THROW(ApplyOrder(node.ctx), DoorEnded);
  EXPECT_EQ(node.line.closeCalls, 1);
  const std::string report = node.Report();
  // find gives the first rule; when that is also the end of the text, there is one entry. A second
  // entry would leave an earlier rule, and an empty report fails too, because the subtraction
  // wraps to a value other than npos.
  EXPECT_EQ(report.find(kRule), report.size() - kRule.size());
  const std::string log = node.Log();
  EXPECT_EQ(log.find(kRule), log.size() - kRule.size());
}

// The entries as the sysop reads them, for the orders the sysop looks at.
class EntryTest : public ::testing::Test {
 protected:
  EntryTest() { node_.SetVisaOrder(TransactionKind::Subscription); }
  // A missing file fails the EXPECT and gives mode 0. The mask drops the file type bits: a regular
  // file's 0100600 becomes 0600.
  mode_t ModeOf(std::string_view name) const {
    struct stat info {};
    EXPECT_EQ(::stat((node_.node.path() / name).c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  OrderNode node_{4};
};

// The card is still to be charged by the sysop, so the report keeps all 16 digits and the log the
// last four. The new date is not counted from the previous date printed: 01/02/28 is 365 days
// after the record's 01/02/27, not after 12/31/26.
TEST_F(EntryTest, ADeferredRenewalShowsTheWholeNumberInTheReportOnly) {
  node_.ctx.isRenewal = true;
  End(node_, Ending::Pending);
  EXPECT_EQ(node_.Report(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: RENEWAL, previous exp. date: 12/31/26\r\n"
            "     New expiration date: 01/02/28\r\n"
            "   Choice # 1: One year subscription\r\n"
            "   Amount charged: $25.00\r\n"
            "   Transaction result: NOT PROCESSED\r\n"
            "   Card Used: Visa Card 4111111111111111,  Exp: 07/96\r\n" +
                std::string(kRule));
  EXPECT_EQ(node_.Log(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Choice # 1: One year subscription\r\n"
            "   Amount charged: $25.00\r\n"
            "   Transaction result: NOT PROCESSED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n" +
                std::string(kRule));
  // The whole card number is in the report, so its owner alone may read or write it.
  EXPECT_EQ(ModeOf("TEXT/MERIDANE.RPT"), 0600u);
}

TEST_F(EntryTest, ALapsedNewSubscriptionCopiesItsOwnReplyAndMasksTheNumber) {
  node_.ctx.isLapsed = true;
  // Printed as the lapsed date, though the record below holds 12/11/2025. The new expiry starts
  // from neither, as the record's date is past: 12/22/26 plus 365 days is 12/22/27.
  node_.ctx.caller.expirationDate = "01/15/25";
  node_.SetUserFile("USERREC.BIN", UserRecordImage({.expiryWord = kLastYear}));
  node_.ctx.transaction.card.address2 = "APT 4";
  node_.node.Write("REPLY.DAT", "  approved 123456\r\nAUTH OK\r\n");
  // No authorisation program runs here, so the test itself marks the reply as this order's own.
  // The first line follows the label with its leading spaces kept, the next follows "   | ", and a
  // blank line ends the copy.
  node_.ctx.transaction.ownReplyReadable = true;
  End(node_, Ending::Accepted);
  const std::string shared =
      "   Choice # 1: One year subscription\r\n"
      "   Amount charged: $25.00\r\n"
      "   Transaction result: ACCEPTED\r\n"
      "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"
      "   Authorization response:   approved 123456\r\n"
      "   | AUTH OK\r\n"
      "\r\n";
  EXPECT_EQ(node_.Report(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "          Address line 2: APT 4\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: NEW SUBSCRIPTION - lapsed on date: 01/15/25\r\n"
            "     New expiration date: 12/22/27\r\n" +
                shared + std::string(kRule));
  EXPECT_EQ(node_.Log(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n" +
                shared + std::string(kRule));
  EXPECT_FALSE(node_.node.Exists("REPLY.DAT"));
}

TEST_F(EntryTest, AListedCardKeepsTheRecordAndSaysSo) {
  // Set before End, which leaves this flag alone. It turns the result line into FOUND IN BAD CARD
  // LIST, and the expiry shown stays 01/02/27, with no days added.
  node_.ctx.transaction.outcome.foundInBadList = true;
  End(node_, Ending::Declined);
  EXPECT_EQ(node_.Report(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: NEW SUBSCRIPTION\r\n"
            "     New expiration date: 01/02/27\r\n"
            "   Choice # 1: One year subscription\r\n"
            "   Amount charged: $25.00\r\n"
            "   Transaction result: FOUND IN BAD CARD LIST\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n" +
                std::string(kRule));
}

// The menu does not run, so the choice and its two ready-made lines are filled in by hand. Credits
// are in cents: 500 prints as $5.00 and 1500 as $15.00. The space after "Netmail" has to survive
// into the entry.
TEST_F(EntryTest, AnAcceptedExtraShowsBothCredits) {
  Transaction& order = node_.ctx.transaction;
  order.kind = TransactionKind::Extra;
  order.choice.kind = TransactionKind::Extra;
  order.choice.amountText = "15.00";
  order.choice.description = "Netmail ";
  order.choice.daysToAdd = 0;
  order.choice.accountCredit = 500;
  order.choice.netmailCredit = 1500;
  order.card.choiceLine = "Choice # 1: Netmail ";
  order.card.amountLine = "Amount charged: $15.00";
  End(node_, Ending::Accepted);
  EXPECT_EQ(node_.Log(),
            "12-22-2026 at 10:00:00\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Choice # 1: Netmail \r\n"
            "   Amount charged: $15.00\r\n"
            "   Transaction result: ACCEPTED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"
            " Increased User Account: $5.00\r\n"
            " Increased  Netmail Bal: $15.00\r\n" +
                std::string(kRule));
  // The status is followed straight by the choice: an extra has no line for a new expiration date.
  EXPECT_NE(node_.Report().find("                  Status: Extra Transaction\r\n"
                                "   Choice # 1: Netmail \r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace meridane
