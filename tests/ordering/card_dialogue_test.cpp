/*
 * Scripted phone calls check the card dialogue of an order from the first prompt to the hang-up.
 * Each call queues the caller's answers on a fake line, runs the dialogue until it throws
 * DoorEnded, and then compares the bytes sent, the card details kept, and the report and log
 * entries. Answers must be queued before the dialogue starts and in the order of its prompts,
 * because a script that runs out counts as the caller hanging up. The last tests block the record
 * or lock files first and expect the order to be turned away before a card number is asked for.
 */
#include "ordering/card_dialogue.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/door_exit.h"
#include "core/ready_to_record.h"
#include "order_rules/transaction_report.h"
#include "ordering/order_node.h"
#include "support/borrowed_port.h"
#include "terminal/charset_port.h"

namespace meridane {
namespace {

using testing::OrderNode;

// Closes an entry in the report and in the log. Finding its first occurrence at the very end of a
// file therefore proves both that the entry is complete and that there is only one.
constexpr std::string_view kRule =
    "=================================================================\r\n";
// What the caller gets after a closing screen: the blank lines and the wait for a key. Scripts
// that reach such a screen end with a single " " without Enter to answer it.
const std::string kClosingPause = "\r\n\r\n\r\n" + std::string(kAnyKeyLine);

// A new subscription of choice 1 whose card is being asked for; the order is
// deferred (no authoriser), so an accepted card ends at NEWPEND.TXT.
class CardDialogueTest : public ::testing::Test {
 protected:
  CardDialogueTest() {
    DoorConfig& config = node_.ctx.config;
    config.ccBatch = "";
    // Price, text and days match choice_ below, so a caller who is sent back to the order menu and
    // picks 1 again finds the same offer there.
    config.itemEntries = {MakeOrderItem("30.00,One year subscription,365")};
    config.itemCount = 1;
    node_.ctx.transaction.kind = TransactionKind::Subscription;
    choice_.kind = TransactionKind::Subscription;
    choice_.choiceNumber = 1;
    choice_.amountText = "30.00";
    choice_.description = "One year subscription";
    choice_.daysToAdd = 365;
  }

  // Queues the whole script first, since the dialogue runs to its end in one go. It returns only
  // by throwing, so a normal return fails the test. Output gathers in node_, so a second Play in
  // one test would add to the first one's bytes.
  void Play(const std::vector<std::string>& answers) {
    for (const std::string& answer : answers) node_.line.Answer(answer);
    EXPECT_THROW(RunCardDialogue(node_.ctx, choice_), DoorEnded);
  }
  std::string Sent() const { return node_.Sent(); }
  // Moves on by one character after a match, so overlapping matches would count too. The prompts
  // counted here cannot overlap themselves.
  std::size_t Count(std::string_view text) const {
    std::size_t count = 0;
    for (std::size_t at = Sent().find(text); at != std::string::npos;
         at = Sent().find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  const CardDetails& Card() const { return node_.ctx.transaction.card; }
  // The node's screen files hold their own name and " text", so the name is enough to tell which
  // one was shown. The match may lie anywhere in the output, as the farewell line can follow the
  // pause.
  bool Ended(std::string_view screen) const {
    const std::string closing = std::string(screen) + " text" + kClosingPause;
    return Sent().find(closing) != std::string::npos;
  }

  OrderNode node_;
  OrderChoice choice_;
};

TEST_F(CardDialogueTest, AWholeCardByteForByte) {
  // The bare "\r" leaves the optional second address line empty, which is allowed there and
  // nowhere else in the address. The last " " answers the pause after the closing screen.
  Play({"4111 1111 1111 1111\r", " 1/28 \r", "al li\r", "12 Main St.\r", "\r",
        "Springfield, IL 62701\r", "(217) 555-0100 ext. 4\r", " "});
  EXPECT_EQ(Sent(),
            "\r\n"
            "\f\r\nEnter credit card # : 4111 1111 1111 1111\r\n"
            "\r\nExpiration date [MM/YY]:  1/28 \r\n"
            "\f\r\nPlease enter the name of the credit card user as it appears on card.\r\n"
            "\r\nCardholder name: AL LI\r\n\r\n"
            "\r\n"
            "Please enter your mailing address.    Put your street address\r\n"
            "on the first line, and your apartment or rural route on the\r\n"
            "second line.  Leave it blank if you don't need to use it.\r\n"
            "\r\n"
            "The THIRD line is for your City, State, and ZIPcode.\r\n"
            "\r\n"
            "Address  line 1: 12 Main St.\r\n\r\n"
            "Optional line 2: \r\n"
            "\r\nCity, State, ZIP: Springfield, IL 62701\r\n\r\n"
            "Telephone (voice) [###-###-####]: (217) 555-0100 ext. 4\r\n\r\n"
            "\f\r\n Your Visa Card will be processed later -- \r\n"
            "\r\nNEWPEND.TXT text" +
                kClosingPause + "\r\n  Returning to main menu.\r\n\r\n");
  // The echo and the kept value differ on purpose. The card number loses its spaces, " 1/28 " is
  // trimmed and also kept as "0128", and the city line loses its comma. The telephone loses the
  // letters and the dot of "ext.", but the spaces on both sides stay, hence two before the 4.
  const CardDetails& card = Card();
  EXPECT_EQ(card.choiceLine, "Choice # 1: One year subscription");
  EXPECT_EQ(card.amountLine, "Amount charged: $30.00");
  EXPECT_EQ(card.cardNumber, "4111111111111111");
  EXPECT_EQ(card.expiryAsTyped, "1/28");
  EXPECT_EQ(card.expiryText, "0128");
  EXPECT_EQ(card.cardholderName, "AL LI");
  EXPECT_EQ(card.address1, "12 MAIN ST.");
  EXPECT_EQ(card.address2, "");
  EXPECT_EQ(card.cityStateZip, "SPRINGFIELD IL 62701");
  EXPECT_EQ(card.phone, "(217) 555-0100  4");
  EXPECT_EQ(card.cardTypeName, "Visa Card");
  EXPECT_EQ(node_.ctx.transaction.choice.daysToAdd, 365);
  EXPECT_EQ(StatusOf(node_.ctx.transaction.outcome), TransactionStatus::NotProcessed);
}

TEST_F(CardDialogueTest, AWrongCardFormatAsksAgainOnAClearedScreen) {
  // Eleven digits are too few and twenty too many; both get the same message and a fresh prompt.
  // The empty third answer quits, and no closing screen or pause follows.
  Play({"41111111111\r", "4111-1111-1111-1111-1111\r", "\r"});
  EXPECT_EQ(Sent(),
            "\r\n"
            "\f\r\nEnter credit card # : 41111111111\r\n"
            "\r\n        Wrong card format! -- press [ENTER] to quit\r\n"
            "\f\r\nEnter credit card # : 4111-1111-1111-1111-1111\r\n"
            "\r\n        Wrong card format! -- press [ENTER] to quit\r\n"
            "\f\r\nEnter credit card # : \r\n"
            "\r\n  Returning to main menu.\r\n\r\n");
}

TEST_F(CardDialogueTest, ExpiryAnswers) {
  // One row for each typed date. The month may have one digit, but the year needs two: "1/27"
  // passes and "12/5" does not. A leading zero in the year is harmless, so "1/027" gives 27, while
  // "12/2025" is refused. Month 00 quits just as an empty answer does. Refused and quitting rows
  // expect month and year to stay 0.
  const struct {
    const char* typed;
    int wrongFormats;  // -1: the answer quits
    int month;
    int year;
  } cases[] = {
      {"12/27", 0, 12, 27}, {"1/27", 0, 1, 27},   {"01-27", 0, 1, 27}, {"1/027", 0, 1, 27},
      {"12/26", 0, 12, 26}, {"12/5", 1, 0, 0},    {"13/25", 1, 0, 0},  {"12.25", 1, 0, 0},
      {"1225", 1, 0, 0},    {"12/2025", 1, 0, 0}, {"1/2x5", 1, 0, 0},  {"1/2\x01", 1, 0, 0},
      {"00/25", -1, 0, 0},  {"", -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh node for each row, because the searches below run over everything sent and would
    // otherwise find the messages of earlier rows.
    OrderNode node;
    node.ctx.transaction.kind = TransactionKind::Subscription;
    node.line.Answer("4111111111111111\r");
    node.line.Answer(c.typed + std::string("\r"));
    // A refused date brings the prompt back, so this row needs one more answer to get past it.
    if (c.wrongFormats > 0) node.line.Answer("0\r");
    // An accepted date goes on to the name; the caller hangs up there.
    EXPECT_THROW(RunCardDialogue(node.ctx, choice_), DoorEnded);
    const std::string sent = node.Sent();
    const std::size_t wrong = sent.find("\r\n                       Wrong date format!\r\n");
    EXPECT_EQ(wrong != std::string::npos, c.wrongFormats > 0) << sent;
    // The name prompt is the sign that the date was accepted. Whether the card has expired is not
    // decided at this point, so only the form of the date matters here.
    EXPECT_EQ(sent.find("Cardholder name: ") != std::string::npos, c.wrongFormats == 0);
    const CardDetails& card = node.ctx.transaction.card;
    EXPECT_EQ(card.expiryMonth, c.month);
    EXPECT_EQ(card.expiryYear, c.year);
    // Only a date of the right form reaches the report.
    EXPECT_EQ(card.expiryAsTyped, c.wrongFormats == 0 ? c.typed : "");
  }
}

TEST_F(CardDialogueTest, AShortNameIsAskedAgain) {
  // "al" is too short to be a full name, and only the name is asked for again: the script gives
  // the card number and the date just once.
  Play({"4111111111111111\r", "12/27\r", "al\r", "Al Li\r", "1 Main\r", "\r", "Town\r", "555\r",
        " "});
  EXPECT_NE(Sent().find("Cardholder name: AL\r\n\r\n"
                        "Complete response required - please begin again.\r\n"
                        "\f\r\nPlease enter the name"),
            std::string::npos);
  EXPECT_EQ(Card().cardholderName, "AL LI");
  EXPECT_TRUE(Ended("NEWPEND.TXT"));
}

// "José Ångström" and "Müllerstraße 5" as their keys arrive (bytes of the PC
// set): kept in plain letters, and the caller is shown what was kept.
TEST_F(CardDialogueTest, AccentedLettersAreKeptPlainAndShownAsKept) {
  // The escapes \xE1\x65 stand for two bytes. Written as \xE1e, the letter e would be read as a
  // further hex digit of the same escape, so it has to be an escape itself.
  Play({"4111111111111111\r", "12/27\r", "Jos\x82 \x8Fngstr\x94m\r", "M\x81llerstra\xE1\x65 5\r",
        "\r", "K\x94ln\r", "555\r", " "});
  // The echo raises only the plain letters and leaves the accented bytes as typed. The "Kept as"
  // line then shows the stored form. Raised case or a dropped comma alone does not bring this
  // line, as the byte-for-byte test shows.
  EXPECT_NE(
      Sent().find("Cardholder name: JOS\x82 \x8FNGSTR\x94M\r\n\r\nKept as: JOSE ANGSTROM\r\n"),
      std::string::npos)
      << Sent();
  // One typed letter can become two kept ones: the sharp s turns into SS, so the kept line is
  // longer than the typed one.
  EXPECT_NE(Sent().find("Kept as: MULLERSTRASSE 5\r\n"), std::string::npos);
  EXPECT_NE(Sent().find("Kept as: KOLN\r\n"), std::string::npos);
  EXPECT_EQ(Card().cardholderName, "JOSE ANGSTROM");
  EXPECT_EQ(Card().address1, "MULLERSTRASSE 5");
  EXPECT_EQ(Card().cityStateZip, "KOLN");
  EXPECT_TRUE(Ended("NEWPEND.TXT"));
}

// A UTF-8 caller's keys reach the dialogue as the PC set's letters: the name
// is kept plain and the caller is shown it in the terminal's own characters.
TEST_F(CardDialogueTest, AUtf8CallersAccentedNameIsKeptPlainAndShownAsKept) {
  // The terminal takes ownership of the port it is given, but node_.line belongs to the node, so a
  // borrowing port goes in between. This has to happen before Play, or the keys would not pass
  // through the conversion.
  node_.ctx.terminal.AttachPort(
      std::make_unique<CharsetPort>(std::make_unique<testing::BorrowedPort>(node_.line), false), 1);
  Play({"4111111111111111\r", "12/27\r", "Jos\xC3\xA9 \xC3\x85ngstr\xC3\xB6m\r", "1 Main\r", "\r",
        "Town\r", "555\r", " "});
  // The echo has to go back as two-byte UTF-8 letters, although the dialogue itself worked on
  // single bytes. This covers the conversion in both directions.
  EXPECT_NE(Sent().find("Cardholder name: JOS\xC3\xA9 \xC3\x85NGSTR\xC3\xB6M\r\n\r\n"
                        "Kept as: JOSE ANGSTROM\r\n"),
            std::string::npos)
      << Sent();
  EXPECT_EQ(Card().cardholderName, "JOSE ANGSTROM");
  EXPECT_TRUE(Ended("NEWPEND.TXT"));
}

// A letter with no plain form (here the Greek pi) is never dropped unseen:
// the line is asked for again.
TEST_F(CardDialogueTest, ALetterWithoutAPlainFormIsAskedForAgain) {
  Play({"4111111111111111\r", "12/27\r", "\xE3\x61ul Li\r", "Paul Li\r", "1 Main\r", "\r", "Town\r",
        "555\r", " "});
  EXPECT_NE(Sent().find("\r\n\r\nPlease use the letters A to Z - please begin again.\r\n"
                        "\f\r\nPlease enter the name"),
            std::string::npos)
      << Sent();
  EXPECT_EQ(Card().cardholderName, "PAUL LI");
  // The refused name must not be shown as kept, and the plain one that replaces it needs no such
  // line.
  EXPECT_EQ(Sent().find("Kept as:"), std::string::npos);
  EXPECT_TRUE(Ended("NEWPEND.TXT"));
}

TEST_F(CardDialogueTest, ThreeEmptyCityLinesEndTheCall) {
  // One pass through the address that fails at the city line. Name and street are typed again each
  // time because a missing answer sends the caller back to the name.
  const std::vector<std::string> pass = {"Al Li\r", "1 Main\r", "Apt 4\r", "\r"};
  std::vector<std::string> answers = {"4111111111111111\r", "12/27\r"};
  for (int i = 0; i < 3; ++i) answers.insert(answers.end(), pass.begin(), pass.end());
  Play(answers);
  EXPECT_EQ(Count("City, State, ZIP: \r\n\r\nResponse required - please begin again.\r\n"), 3u);
  EXPECT_EQ(Count("Address  line 1: "), 3u);
  const std::string end =
      "Response required - please begin again.\r\n\r\n  Returning to main menu.\r\n\r\n";
  ASSERT_GE(Sent().size(), end.size());
  EXPECT_EQ(Sent().substr(Sent().size() - end.size()), end);
  // Giving up this way leaves no entry, although a card number and a name were already typed. A
  // hang-up at a prompt does leave one, as a later test checks.
  EXPECT_EQ(node_.Report(), "");
}

TEST_F(CardDialogueTest, EachMissingAnswerCountsAPassAtTheName) {
  // Line 1 of only '#' is empty; an empty telephone asks the whole address
  // again; a fourth pass is not given.
  Play({"4111111111111111\r", "12/27\r", "Al Li\r", "###\r", "Al Li\r", "1 Main\r", "\r", "Town\r",
        "\r", "Al Li\r", "1 Main\r", "\r", "Town\r", "\r"});
  EXPECT_EQ(Count("Cardholder name: "), 3u);
  EXPECT_EQ(Count("Address  line 1: "), 3u);
  EXPECT_EQ(Count("Telephone (voice)"), 2u);
  EXPECT_EQ(Count("Response required - please begin again."), 3u);
  EXPECT_NE(Sent().find("Address  line 1: ###\r\n\r\nResponse required"), std::string::npos);
  // The waits add up on the node's own clock. Over the three refused passes they must come to at
  // least 6000 of its units.
  EXPECT_EQ(node_.clock.Slept().count() >= 6000, true);
}

TEST_F(CardDialogueTest, TheChecksSendTheOrderOn) {
  // The rows also fix the order of the checks: a wrong number with a past date is reported as
  // expired, not as invalid. By the Luhn sum 4111111111111112 gives 31 and fails, while
  // 2000000000000006 gives 4 + 6 = 10 and passes, yet is still invalid, so a good sum alone is not
  // enough. The node's date must lie after 11/26 and not after 12/27 for these rows to hold.
  const struct {
    const char* number;
    const char* expiry;
    const char* screen;
    TransactionStatus status;
  } cases[] = {
      {"4111111111111111", "12/27", "NEWPEND.TXT", TransactionStatus::NotProcessed},
      {"4111111111111111", "11/26", "EXPCARD.TXT", TransactionStatus::ExpiredCard},
      {"4111111111111112", "11/26", "EXPCARD.TXT", TransactionStatus::ExpiredCard},
      {"4111111111111112", "12/27", "BADCARD.TXT", TransactionStatus::InvalidCard},
      {"2000000000000006", "12/27", "BADCARD.TXT", TransactionStatus::InvalidCard},
      {"5555555555554444", "12/27", "NEWPEND.TXT", TransactionStatus::NotProcessed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    OrderNode node;
    node.ctx.config.ccBatch = "";
    node.ctx.transaction.kind = TransactionKind::Subscription;
    for (std::string answer :
         {std::string(c.number), std::string(c.expiry), std::string("Al Li"), std::string("1 Main"),
          std::string(""), std::string("Town"), std::string("555")}) {
      node.line.Answer(answer + "\r");
    }
    node.line.Answer(" ");
    EXPECT_THROW(RunCardDialogue(node.ctx, choice_), DoorEnded);
    EXPECT_NE(node.Sent().find(std::string(c.screen) + " text" + kClosingPause), std::string::npos);
    // Refused cards are reported as well as deferred ones, each with the word for its own status.
    EXPECT_NE(node.Report().find("   Transaction result: " + std::string(StatusWord(c.status))),
              std::string::npos);
  }
}

TEST_F(CardDialogueTest, ACardOfAnotherTypeMayBeFollowedByAnotherCard) {
  // The type is judged only after the telephone, so the first card needs all seven answers before
  // "y" is asked for.
  Play({"6011111111111117\r", "12/27\r", "Al Li\r", "1 Main\r", "Apt 4\r", "Town\r", "555\r", "y",
        // the order menu again, from its information screen
        " ", "1\r", "Y",
        // the next card: the name again, the address kept
        "4111111111111111\r", "12/27\r", "Bo Bix\r", " "});
  // The "y" is echoed as a capital, and the screen is cleared straight after it for the order
  // menu's information screen.
  EXPECT_NE(Sent().find("555\r\n\r\n"
                        "\r\nSorry, John, we do not accept Discover Card.\r\n"
                        "\r\nWould you like to use another credit card? [Y/N]: Y"
                        "\f\r\nSUBINFO.TXT text"),
            std::string::npos);
  // The name belongs to the card and is asked for again; address and telephone belong to the
  // caller and are carried over. The second script therefore goes from the name straight to the
  // closing pause.
  EXPECT_EQ(Count("Cardholder name: "), 2u);
  EXPECT_EQ(Count("Address  line 1: "), 1u);
  const CardDetails& card = Card();
  EXPECT_EQ(card.cardholderName, "BO BIX");
  EXPECT_EQ(card.cardNumber, "4111111111111111");
  EXPECT_EQ(card.address2, "APT 4");
  EXPECT_EQ(card.phone, "555");
  EXPECT_TRUE(Ended("NEWPEND.TXT"));
}

TEST_F(CardDialogueTest, NoOtherCardEndsTheCallWithoutAnEcho) {
  Play({"6011111111111117\r", "12/27\r", "Al Li\r", "1 Main\r", "\r", "Town\r", "555\r", "n"});
  EXPECT_NE(Sent().find("[Y/N]: \r\n  Returning to main menu."), std::string::npos);
  // Declining another card leaves no entry for the refused one.
  EXPECT_EQ(node_.Report(), "");
}

TEST_F(CardDialogueTest, AHangUpInTheDialogueWritesTheEntryOnce) {
  // The script stops after the name, so the line drops at the first address prompt.
  Play({"4111111111111111\r", "12/27\r", "Al Li\r"});
  const std::string report = node_.Report();
  EXPECT_EQ(report.find(kRule), report.size() - kRule.size());
  EXPECT_NE(report.find("   Name from credit card: AL LI\r\n"
                        "          Address line 1: \r\n"),
            std::string::npos);
  // The checks have not run yet, so the entry shows INVALID CARD even for a number that would pass
  // them. Only the last four digits are written; the twelve before them are stars.
  EXPECT_NE(report.find("   Transaction result: INVALID CARD\r\n"
                        "   Card Used:  ************1111,  Exp: 12/27\r\n"),
            std::string::npos);
  const std::string log = node_.Log();
  EXPECT_EQ(log.find(kRule), log.size() - kRule.size());
  EXPECT_EQ(node_.line.closeCalls, 1);
}

// A report, its lock or a log that cannot be had (a directory where the file
// should be): the caller is told before a card is asked for and the call
// ends through the trap; the sysop reads which file, the other file says so.
TEST(CardDialogueRecordTest, AnOrderThatCouldNotBeRecordedAsksForNoCard) {
  // The file to block, and which of the two records must still carry the reason. With the lock
  // blocked the report itself is usable but must stay without the text, since it is not written
  // without its lock.
  struct Unusable {
    const char* file;
    bool reportWritten;
    bool logWritten;
  };
  for (const Unusable& c :
       {Unusable{"TEXT/MERIDANE.RPT", false, true}, Unusable{"TEXT/MERIDANE.RPT.LCK", false, true},
        Unusable{"TEXT/MERIDANE.LOG", true, false}}) {
    SCOPED_TRACE(c.file);
    OrderNode node;
    node.ctx.config.ccBatch = "";
    node.ctx.transaction.kind = TransactionKind::Subscription;
    OrderChoice choice;
    choice.kind = TransactionKind::Subscription;
    choice.choiceNumber = 1;
    choice.amountText = "30.00";
    choice.description = "One year subscription";
    choice.daysToAdd = 365;
    std::filesystem::create_directories(node.node.path() / c.file);
    // Queued so that a dialogue that wrongly went on would have an answer to read. The checks
    // below then find the prompt in the output.
    node.line.Answer("4111111111111111\r");
    EXPECT_THROW(RunCardDialogue(node.ctx, choice), DoorEnded);
    const std::string sent = node.Sent();
    EXPECT_EQ(sent.find("credit card #"), std::string::npos);
    EXPECT_EQ(sent.find("processed later"), std::string::npos);
    EXPECT_NE(sent.find(std::string(kOrdersUnavailableLine) + "\r\n"), std::string::npos);
    EXPECT_NE(sent.find("  Returning to main menu."), std::string::npos);
    // This is the sysop's local screen, separate from what is sent to the caller: the caller gets
    // only the general line, the sysop the cause.
    const std::string screen = node.terminal.Screen().ToString();
    EXPECT_NE(screen.find("File access denied by DOS - check your system."), std::string::npos);
    EXPECT_NE(screen.find("The door's account "), std::string::npos);
    const std::string why = "No order could be taken. The door's account ";
    // A blocked path is a directory and cannot hold the text. A file that does not exist reads as
    // empty, so it also counts as not holding it.
    const auto holdsWhy = [&](const char* name) {
      const auto path = node.node.path() / "TEXT" / name;
      if (std::filesystem::is_directory(path)) return false;
      std::ifstream in(path, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      return bytes.find(why) != std::string::npos;
    };
    EXPECT_EQ(c.reportWritten, holdsWhy("MERIDANE.RPT"));
    EXPECT_EQ(c.logWritten, holdsWhy("MERIDANE.LOG"));
  }
}

// An order to be authorised online takes the request's lock: another
// account's link there is found before a card is asked for, and the sysop
// reads which file. A lock merely held by another node is the busy path of
// the authorisation, not a reason to take no order.
TEST(CardDialogueRecordTest, ARefusedRequestLockAsksForNoCard) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another account";
  OrderNode node;
  node.WriteAuthoriser();
  node.ctx.transaction.kind = TransactionKind::Subscription;
  OrderChoice choice;
  choice.kind = TransactionKind::Subscription;
  choice.choiceNumber = 1;
  choice.amountText = "30.00";
  choice.description = "One year subscription";
  choice.daysToAdd = 365;
  const std::filesystem::path lock = node.node.path() / "REQUEST.DAT.LCK";
  std::filesystem::create_symlink("/tmp", lock);
  // lchown changes the link itself. Plain chown would follow it and change the owner of /tmp.
  ASSERT_EQ(::lchown(lock.c_str(), 65534, 65534), 0);
  node.line.Answer("4111111111111111\r");
  EXPECT_THROW(RunCardDialogue(node.ctx, choice), DoorEnded);
  const std::string sent = node.Sent();
  EXPECT_EQ(sent.find("credit card #"), std::string::npos) << sent;
  EXPECT_NE(sent.find(std::string(kOrdersUnavailableLine) + "\r\n"), std::string::npos);
  const std::string screen = node.terminal.Screen().ToString();
  EXPECT_NE(screen.find("Refused to open " + lock.string()), std::string::npos) << screen;
  EXPECT_NE(screen.find("File access denied by DOS - check your system."), std::string::npos);
  // The refused link must still be there afterwards: the door may neither remove nor replace what
  // another account put in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(lock));
}

// Without an authoriser to run the order is charged later by hand and takes
// no request lock: the same link does not stand in its way.
TEST(CardDialogueRecordTest, ADeferredOrderDoesNotTryTheRequestLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another account";
  OrderNode node;
  node.ctx.config.ccBatch = "";
  const std::filesystem::path lock = node.node.path() / "REQUEST.DAT.LCK";
  std::filesystem::create_symlink("/tmp", lock);
  ASSERT_EQ(::lchown(lock.c_str(), 65534, 65534), 0);
  // Asks the check directly instead of running a dialogue. The link is set up as in the test
  // before, so the missing authoriser is what makes the difference.
  EXPECT_NO_THROW(RequireRecordable(node.ctx, Recording::Order));
}

}  // namespace
}  // namespace meridane
