/*
 * Pins the text that orders, upgrades, failures and kept replies leave in the sysop's report and
 * in the log. The order tests take a filled-in Visa order from one helper, change the few fields
 * they are about, and compare what ReportEntry and LogEntry make of the same entry. The report
 * adds the cardholder's details and, for an order still to be charged without a sealed copy, the
 * full card number; the log has neither. The other tests cover the choice of status, amounts,
 * masking and default paths. No state is shared, so the tests can run in any order.
 */
#include "order_rules/transaction_report.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

// A plain pointer, so the expected texts wrap it in std::string before adding it: two character
// pointers cannot be joined with +.
constexpr const char* kRule =
    "=================================================================\r\n";

// A Visa order of a fixed price as the dialogue leaves it.
TransactionEntry VisaOrder(TransactionKind kind, TransactionStatus status) {
  // Both expiry texts are set whatever the kind, so a test also notices an entry that prints one
  // its order should not show. The second address line stays empty, and no line is expected for it
  // then.
  TransactionEntry entry;
  entry.when = {2026, 3, 7, 9, 5, 3, 0};
  entry.kind = kind;
  entry.userName = "JOHN SMITH";
  // With version 4 a subscription shows its new expiration date; the test that sets 3 expects that
  // line to be gone.
  entry.hostVersion = 4;
  entry.previousExpiryText = "12/31/95";
  entry.newExpiryText = "12/31/96";
  entry.choice.kind = kind;
  entry.choice.choiceNumber = 1;
  entry.choice.amountText = "30.00";
  entry.choice.description = "One year";
  entry.choice.daysToAdd = 365;
  // Literals, so the entries expected here do not depend on what ChoiceLine and AmountLine return.
  entry.card.choiceLine = "Choice # 1: One year";
  entry.card.amountLine = "Amount charged: $30.00";
  entry.card.cardNumber = "4111111111111111";
  entry.card.expiryAsTyped = "07/96";
  entry.card.cardholderName = "JOHN Q SMITH";
  entry.card.address1 = "12 MAIN ST";
  entry.card.cityStateZip = "SPRINGFIELD IL 62701";
  entry.card.phone = "217-555-0100";
  entry.card.cardTypeName = "Visa Card";
  entry.status = status;
  return entry;
}

TEST(TransactionReportTest, DeferredRenewalShowsTheNumberForChargingByHand) {
  TransactionEntry entry =
      VisaOrder(TransactionKind::Subscription, TransactionStatus::NotProcessed);
  entry.isRenewal = true;
  // NOT PROCESSED with no sealed copy is the combination in which the report gives all sixteen
  // digits. `isRenewal` selects the status wording, which takes the previous expiry as its date.
  EXPECT_EQ(ReportEntry(entry),
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: RENEWAL, previous exp. date: 12/31/95\r\n"
            "     New expiration date: 12/31/96\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: NOT PROCESSED\r\n"
            "   Card Used: Visa Card 4111111111111111,  Exp: 07/96\r\n" +
                std::string(kRule));
  // From the same entry the log drops the cardholder, address, telephone, status and expiration
  // lines, and it masks the number although the report does not.
  EXPECT_EQ(LogEntry(entry),
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: NOT PROCESSED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n" +
                std::string(kRule));
}

TEST(TransactionReportTest, ASealedNumberIsShownMaskedWithItsSealedCopy) {
  TransactionEntry entry = VisaOrder(TransactionKind::Extra, TransactionStatus::NotProcessed);
  // With a sealed copy set, the report masks the number even though the card is still to be
  // charged.
  entry.sealedCardNumber = "c2VhbGVk";
  entry.authorizationResponse = "Authorization response: BUSY 4111111111111111\r\n";
  const std::string report = ReportEntry(entry);
  // One search over four lines fixes their order as well: result, masked card, sealed copy, reply.
  // The number repeated in the reply must be masked along with the card line, or the entry would
  // still give it away.
  EXPECT_NE(report.find("   Transaction result: NOT PROCESSED\r\n"
                        "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"
                        "   Sealed card number: c2VhbGVk\r\n"
                        "   Authorization response: BUSY ************1111\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("4111111111111111"), std::string::npos);
  // The log and the other outcomes never carry the sealed copy.
  EXPECT_EQ(LogEntry(entry).find("Sealed"), std::string::npos);
  // The sealed copy is still set in the entry; the changed status alone keeps it out of the
  // report.
  entry.status = TransactionStatus::Accepted;
  EXPECT_EQ(ReportEntry(entry).find("Sealed"), std::string::npos);
}

TEST(TransactionReportTest, LapsedNewSubscriptionWithReplyIsMaskedInBoth) {
  TransactionEntry entry = VisaOrder(TransactionKind::Subscription, TransactionStatus::Accepted);
  // `isLapsed` without `isRenewal` gives the wording of a new subscription, with the previous
  // expiry as the date it lapsed.
  entry.isLapsed = true;
  entry.previousExpiryText = "01/15/95";
  entry.card.address2 = "APT 4";
  // Of the two reply lines the first follows the label and the second is marked with a bar; an
  // empty line then stands before the rule. The approval number 123456 stays readable in both
  // files.
  entry.authorizationResponse = AuthorizationResponse("APPROVED 123456\r\nAUTH OK\r\n");
  const std::string report = ReportEntry(entry);
  EXPECT_EQ(report,
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "          Address line 2: APT 4\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: NEW SUBSCRIPTION - lapsed on date: 01/15/95\r\n"
            "     New expiration date: 12/31/96\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: ACCEPTED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"
            "   Authorization response: APPROVED 123456\r\n"
            "   | AUTH OK\r\n"
            "\r\n" +
                std::string(kRule));
  EXPECT_EQ(LogEntry(entry),
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: ACCEPTED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"
            "   Authorization response: APPROVED 123456\r\n"
            "   | AUTH OK\r\n"
            "\r\n" +
                std::string(kRule));
}

TEST(TransactionReportTest, StatusLinesOfTheOtherOrders) {
  // A new subscription that had not lapsed, on a version-3 host: no
  // expiration line.
  TransactionEntry v3 = VisaOrder(TransactionKind::Subscription, TransactionStatus::Rejected);
  v3.hostVersion = 3;
  const std::string report = ReportEntry(v3);
  // The choice line directly after the status line shows that neither a lapse date nor an
  // expiration date came between, though both texts are set in the entry.
  EXPECT_NE(report.find("                  Status: NEW SUBSCRIPTION\r\n   Choice # 1"),
            std::string::npos);
  EXPECT_EQ(report.find("New expiration date"), std::string::npos);
  EXPECT_NE(report.find("   Card Used: Visa Card ************1111,  Exp: 07/96\r\n"),
            std::string::npos);

  // The carrier dropped after the card was checked: the result line is empty.
  const std::string undecided =
      ReportEntry(VisaOrder(TransactionKind::Subscription, TransactionStatus::None));
  // The label and its blank stay when the status word is empty, so the result line is present in
  // an undecided entry too.
  EXPECT_NE(undecided.find("   Transaction result: \r\n"), std::string::npos);
}

TEST(TransactionReportTest, AcceptedExtraWithBothCredits) {
  TransactionEntry entry = VisaOrder(TransactionKind::Extra, TransactionStatus::Accepted);
  // Credits are in cents: 50 is shown as $00.50 and 123456 as $1234.56. The accepted order lists
  // them after the card line in both files. As an extra it shows no expiration date, although one
  // is set.
  entry.choice.accountCredit = 50;
  entry.choice.netmailCredit = 123456;
  // The expiry is printed as typed: no zero is put in front and the dash is not turned into a
  // slash.
  entry.card.expiryAsTyped = "7-96";
  EXPECT_EQ(ReportEntry(entry),
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Name from credit card: JOHN Q SMITH\r\n"
            "          Address line 1: 12 MAIN ST\r\n"
            "        City, State, ZIP: SPRINGFIELD IL 62701\r\n"
            "               Telephone: 217-555-0100\r\n"
            "                  Status: Extra Transaction\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: ACCEPTED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 7-96\r\n"
            " Increased User Account: $00.50\r\n"
            " Increased  Netmail Bal: $1234.56\r\n" +
                std::string(kRule));
  EXPECT_EQ(LogEntry(entry),
            "03-07-2026 at 09:05:03\r\n"
            "   User name from record: JOHN SMITH\r\n"
            "   Choice # 1: One year\r\n"
            "   Amount charged: $30.00\r\n"
            "   Transaction result: ACCEPTED\r\n"
            "   Card Used: Visa Card ************1111,  Exp: 7-96\r\n"
            " Increased User Account: $00.50\r\n"
            " Increased  Netmail Bal: $1234.56\r\n" +
                std::string(kRule));
}

TEST(TransactionReportTest, UpgradeEntries) {
  TransactionEntry entry;
  entry.when = {2026, 12, 22, 23, 59, 59, 0};
  entry.kind = TransactionKind::Upgrade;
  entry.userName = "JANE DOE";
  entry.upgradeGranted = true;
  // The profile begins with a blank, and the line must still have just one between "to" and GOLD.
  entry.upgradeProfile = " GOLD";
  const std::string granted =
      "12-22-2026 at 23:59:59\r\n"
      "   User name from record: JANE DOE\r\n"
      "   User was upgraded to GOLD\r\n" +
      std::string(kRule);
  EXPECT_EQ(ReportEntry(entry), granted);
  EXPECT_EQ(LogEntry(entry), granted);

  // The profile stays set but is not printed without the grant, which leaves the date, the user
  // and the rule.
  entry.upgradeGranted = false;
  EXPECT_EQ(ReportEntry(entry), "12-22-2026 at 23:59:59\r\n   User name from record: JANE DOE\r\n" +
                                    std::string(kRule));
}

TEST(TransactionReportTest, StatusPrecedence) {
  // Sets the flags under test on a fresh outcome and returns its status. The card starts out
  // valid, since an invalid one with no other flag gives InvalidCard and would hide the None case.
  const auto status = [](auto set) {
    OrderOutcome outcome;
    outcome.cardValid = true;
    set(outcome);
    return StatusOf(outcome);
  };
  // The pairs set two conditions at once to show which one wins: accepted over not processed, bad
  // card list over rejected, rejected over not processed, expired over invalid.
  EXPECT_EQ(status([](OrderOutcome& o) { o.accepted = o.notProcessed = true; }),
            TransactionStatus::Accepted);
  EXPECT_EQ(status([](OrderOutcome& o) { o.foundInBadList = o.rejected = true; }),
            TransactionStatus::FoundInBadCardList);
  EXPECT_EQ(status([](OrderOutcome& o) { o.rejected = o.notProcessed = true; }),
            TransactionStatus::Rejected);
  EXPECT_EQ(status([](OrderOutcome& o) {
              o.cardExpired = true;
              o.cardValid = false;
            }),
            TransactionStatus::ExpiredCard);
  EXPECT_EQ(status([](OrderOutcome& o) { o.cardValid = false; }), TransactionStatus::InvalidCard);
  EXPECT_EQ(status([](OrderOutcome& o) { o.notProcessed = true; }),
            TransactionStatus::NotProcessed);
  EXPECT_EQ(status([](OrderOutcome&) {}), TransactionStatus::None);
  EXPECT_EQ(StatusWord(TransactionStatus::FoundInBadCardList), "FOUND IN BAD CARD LIST");
  EXPECT_EQ(StatusWord(TransactionStatus::None), "");
}

TEST(TransactionReportTest, MoneyAndMaskedNumbers) {
  // Below a dollar the zeros before the point vary: 5 and 7 cents have one, 50 and 99 have two.
  // From 100 cents on the dollars stand as they are, without padding or separators.
  const struct {
    std::int32_t cents;
    const char* text;
  } money[] = {{2500, "25.00"}, {123456, "1234.56"}, {5, "0.05"},  {7, "0.07"},
               {50, "00.50"},   {100, "1.00"},       {99, "00.99"}};
  for (const auto& m : money) EXPECT_EQ(MoneyText(m.cents), m.text) << m.cents;

  // The last four digits stay and each one before them becomes a star: sixteen digits give twelve
  // stars, twelve give eight. Four digits or none leave nothing to mask.
  EXPECT_EQ(MaskedCardNumber("4111111111111111"), "************1111");
  EXPECT_EQ(MaskedCardNumber("411111111117"), "********1117");
  EXPECT_EQ(MaskedCardNumber("1234"), "1234");
  EXPECT_EQ(MaskedCardNumber(""), "");
}

// A reply that repeats the number with blanks or dashes: masked in the log
// always, in the report unless the sysop must still charge the card.
TEST(TransactionReportTest, ASpacedNumberInTheReplyIsMaskedWhereTheCardLineIs) {
  for (const TransactionStatus status : {TransactionStatus::Accepted, TransactionStatus::Rejected,
                                         TransactionStatus::NotProcessed}) {
    TransactionEntry entry = VisaOrder(TransactionKind::Subscription, status);
    entry.authorizationResponse =
        AuthorizationResponse("DECLINED FOR 4111 1111 1111 1111\r\nREF 4111-1111-1111-1111\r\n");
    // No sealed copy is set, so the status alone decides whether the report shows the number.
    const bool full = status == TransactionStatus::NotProcessed;
    const std::string report = ReportEntry(entry);
    const std::string log = LogEntry(entry);
    EXPECT_EQ(report.find("4111 1111 1111 1111") != std::string::npos, full);
    EXPECT_EQ(report.find("4111-1111-1111-1111") != std::string::npos, full);
    // The first group is looked for, since the last one, 1111, remains visible after masking.
    EXPECT_EQ(log.find("4111"), std::string::npos) << log;
    // Blanks and dashes keep their places and only digits turn into stars, so the reply keeps its
    // layout.
    EXPECT_NE(log.find("DECLINED FOR **** **** **** 1111\r\n   | REF ****-****-****-1111\r\n"),
              std::string::npos)
        << log;
  }
}

TEST(TransactionReportTest, FatalErrorEntryAndDefaultPaths) {
  // The message brings its own leading blank, which makes two after "ERROR:". The entry closes
  // with an empty line and no rule, the form ParseReport takes for an error entry.
  EXPECT_EQ(FatalErrorEntry({2026, 1, 2, 3, 4, 5, 0}, "JOHN SMITH",
                            " Config file doesn't include ITEM/EXTRA information."),
            "01-02-2026 at 03:04:05 User: JOHN SMITH\r\n"
            "ERROR:  Config file doesn't include ITEM/EXTRA information.\r\n"
            "\r\n");
  EXPECT_EQ(FatalErrorEntry({2026, 1, 2, 3, 4, 5, 0}, "", " Bad."),
            "01-02-2026 at 03:04:05 User: \r\nERROR:  Bad.\r\n\r\n");
  // The folder comes with its closing backslash, and the default name is joined to it as it is. A
  // path that is given is used whole, and folder and default name are ignored.
  EXPECT_EQ(PathOrDefault("", "C:\\DOOR\\", kReportFileName), "C:\\DOOR\\MERIDANE.RPT");
  EXPECT_EQ(PathOrDefault("D:\\LOGS\\DOOR.LOG", "C:\\DOOR\\", kLogFileName), "D:\\LOGS\\DOOR.LOG");
}

// The entry the start-up writes to both files for a journal kept aside.
TEST(TransactionReportTest, TheEntryOfAnUnreadableJournalSaysWhereItIsKept) {
  // kEntryRule has no line end of its own, so one is added to the expected text.
  EXPECT_EQ(UnreadableJournalEntry(LocalDateTime{2026, 12, 22, 10, 0, 0, 0},
                                   "/srv/bbs/node1/MERIDANE.JNL.UNREADABLE-20261222-100000"),
            "12-22-2026 at 10:00:00\r\n"
            "   Journal of an order or upgrade that could not be read, kept aside as "
            "/srv/bbs/node1/MERIDANE.JNL.UNREADABLE-20261222-100000.\r\n"
            "   Its door stopped in the middle: its entries may be missing here, and the user "
            "file or the upgrade list may show its change.\r\n" +
                std::string(kEntryRule) + "\r\n");
}

// A reply no entry copied is kept with every run that may be a card number
// masked: the shortest card numbers have twelve digits, and such a number
// must not reach the log whole; shorter runs (an amount, an approval code, a
// phone number) stay as the authoriser wrote them.
TEST(TransactionReportTest, AKeptReplyMasksEveryRunOfTwelveDigitsOrMore) {
  // Eleven digits stay and twelve are masked. A comma ends a run, so the twelve before it are
  // masked and the eleven after it are not; dots do not end one, so four groups of four count as
  // sixteen. The date and time have fourteen digits between them and stay, so their separators
  // must not all join digits into one run.
  const struct {
    const char* reply;
    const char* kept;
  } cases[] = {
      {"Card 411111111117 declined", "Card ********1117 declined"},
      {"Card 4111111111111111 declined", "Card ************1111 declined"},
      {"Ref 41111111111 ok", "Ref 41111111111 ok"},
      {"412345678901,98765432109", "********8901,98765432109"},
      {"Card 4111.1111.1111.1111 declined", "Card ****.****.****.1111 declined"},
      {"Amount 30.00 Ref 123456 on 12/24/2026 10:00:00",
       "Amount 30.00 Ref 123456 on 12/24/2026 10:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskLongDigitRuns(c.reply), c.kept) << c.reply;
    // The reply is handed over unmasked, so this shows that KeptReplyEntry does the masking itself
    // and does not rely on its caller.
    const std::string entry = KeptReplyEntry({2026, 3, 7, 9, 5, 3, 0}, "CCREPLY.TXT",
                                             std::string("Authorization response: ") + c.reply);
    EXPECT_NE(entry.find(c.kept), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace meridane
