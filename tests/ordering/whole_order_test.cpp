// A whole call down the ordering road: from start-up and the main menu
// through the order menu, the card, the authoriser and the record change to
// the closing screen and the exit, as the caller's line carries it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/door_exit.h"
#include "hostdata/user_record.h"
#include "ordering/order_menu.h"
#include "ordering/order_node.h"
#include "support/door_call.h"

namespace meridane {
namespace {

using testing::DoorCall;

// Strings at namespace scope are built in the order they are defined within one source file, so
// this one must stay above the colour strings that begin with it.
const std::string kEsc = "\x1b";
// Each of these is an ANSI colour sequence: bold, a foreground, then black background (40). The
// foregrounds are 37 white, 36 cyan, 33 yellow, 32 green and 31 red.
const std::string W = kEsc + "[1;37;40m";
const std::string C = kEsc + "[1;36;40m";
const std::string Y = kEsc + "[1;33;40m";
const std::string G = kEsc + "[1;32;40m";
const std::string R = kEsc + "[1;31;40m";

TEST(WholeOrderTest, ARenewalPaidOnlineByteForByteOnTheCallersSide) {
  DoorCall call;
  // The order settings are appended to the shared configuration. CCFILE must be REQUEST.DAT,
  // because the authoriser script reads and removes that fixed name.
  call.node.Write("MERIDANE.CFG", std::string(testing::kFullConfig) +
                                      "CCBATCH=AUTH.SH\r\n"
                                      "CCFILE=REQUEST.DAT\r\n"
                                      "CCFORMAT=TELEPC\r\n");
  // The configuration says AUTH.SH but the script is stored as auth.sh, so on a case-sensitive
  // file system the order is approved only if the door finds the file whatever its case.
  const auto script = call.node.Write("auth.sh", testing::kAuthoriserScript);
  ::chmod(script.c_str(), 0700);
  // With no answer.1 beside it, the script falls back to this file and copies it to REPLY.DAT.
  call.node.Write("answer", "APPROVED 123456\r\n");
  call.SetDropFile({{1, "COM1:"}, {20, "GR"}});
  call.functions.runOrderMenu = RunOrderMenu;
  testing::ScriptedPort& line = call.MakeRemote();
  // One answer per question, in the order the door asks. Menu keys, the confirmation and the two
  // any-key pauses are single characters; typed fields end in a carriage return, and the lone one
  // leaves the optional address line blank. Adding or dropping an entry shifts every later answer
  // onto the wrong question.
  for (const char* answer :
       {"r", " ", "1\r", "y", "4111 1111 1111 1111\r", "12/27\r", "John Q Smith\r", "12 Main St\r",
        "\r", "Springfield IL 62701\r", "217-555-0100\r", " "}) {
    line.Answer(answer);
  }
  call.Run();

  // The menu title is 30 characters long, so 25 spaces centre it on an 80-column line: (80 - 30) /
  // 2. The rule below it has the same indent and length.
  const std::string indent(25, ' ');
  // Echoes are part of the expected text and differ by field: the keys r and y come back in
  // capitals, the cardholder's name is capitalised, and the card number and address appear as
  // typed.
  const std::string expected =
      // The welcome and the main menu.
      "\f" + W + " Welcome, John, to the Coinvale Door\r\n\r\n" + C + " Version 4.26\r\n\r\n" + C +
      " Scripted caller\r\n\r\n\r\n" + "\r\n" + Y + " Which menu would you like to see? \r\n\r\n" +
      C + "    [R] - Menu of RENEWAL options\r\n\r\n" + C +
      "    [T] - Menu of other possible transactions\r\n\r\n" + C +
      "    [U] - Enter the upgrade code you received by mail\r\n\r\n" + C +
      "    [X] Return to the BBS Main Menu\r\n\r\n\r\n" + Y +
      "                       Your choice: " + "R\f" +
      // The information screen.
      "\f\r\n" + C + "SUBINFO.TXT text\r\n\r\n\r\n" + Y + std::string(kAnyKeyLine) +
      // The order menu.
      "\f\r\n" + W + indent + "Coinvale BBS Subscription Menu\r\n" + R + indent +
      std::string(30, '\xCD') + "\r\n\r\n" + Y + "Credit cards accepted here:\r\n" + C +
      "Visa Card                 MasterCard                \r\n\r\n" + W +
      " Available transactions: \r\n\r\n" + Y + " Choice  Amount     Description\r\n" + R + " " +
      std::string(6, '\xCD') + "  " + std::string(6, '\xCD') + "     " + std::string(45, '\xCD') +
      "\r\n" + C + "    1:   $30.00    One year subscription\r\n\r\n" + Y +
      " Enter your choice or [0] to quit: 1\r\n" +
      // The confirmation.
      "\r\n\r\n" + Y + "You've chosen # 1: One year subscription\r\n" + Y +
      "The price is $30.00\r\n\r\n" + W + "Is this correct? [Y/N]: Y" +
      // The card.
      "\r\n\f\r\n" + Y + "Enter credit card # : 4111 1111 1111 1111\r\n\r\n" + Y +
      "Expiration date [MM/YY]: 12/27\r\n\f\r\n" + G +
      "Please enter the name of the credit card user as it appears on card.\r\n\r\n" + Y +
      "Cardholder name: JOHN Q SMITH\r\n\r\n\r\n" + G +
      "Please enter your mailing address.    Put your street address\r\n" + G +
      "on the first line, and your apartment or rural route on the\r\n" + G +
      "second line.  Leave it blank if you don't need to use it.\r\n\r\n" + G +
      "The THIRD line is for your City, State, and ZIPcode.\r\n\r\n" + Y +
      "Address  line 1: 12 Main St\r\n\r\n" + Y + "Optional line 2: \r\n\r\n" + Y +
      "City, State, ZIP: Springfield IL 62701\r\n\r\n" + Y +
      "Telephone (voice) [###-###-####]: 217-555-0100\r\n\r\n" +
      // Authorisation.
      "\f\r\n" + G + " Your Visa Card is now being processed -- \r\n" + G +
      " This might take up to two minutes ... please wait!\r\n\r\n" + C +
      " Dialing for approval ... Attempt #" + C + " 1...\r\n" +
      // The closing screen and the goodbye.
      "\r\n" + C + "RENEW.TXT text\r\n\r\n\r\n" + Y + std::string(kAnyKeyLine) + "\r\n" + G +
      "  Returning to main menu.\r\n\r\n" + kEsc + "[0m";
  // The whole stream is compared, so one extra colour code or blank line anywhere on the road
  // fails here.
  EXPECT_EQ(line.Written(), expected);

  // The spaces typed in the card number are gone, 12/27 has become 1227 and the price has no
  // dollar sign. The script appends to this file, so a single line also shows that it ran once.
  EXPECT_EQ(call.node.Read("requests"), "4111111111111111,1227,30.00\r\n");
  // The script creates the reply and never removes it, so its absence means the door took it away.
  EXPECT_FALSE(call.node.Exists("REPLY.DAT"));
  // A renewal counts from the stored date (12/31/27; 2028 has a 29 February).
  EXPECT_EQ(ReadUserRecord(*call.files, "USERREC.BIN", 4).record.expiryDay, 46750 + 365);
  const std::string report = call.TextReport();
  // One search for the joined text also fixes the order of these lines. The 16-digit number shows
  // as twelve stars and 1111, since an accepted order needs no further charging.
  EXPECT_NE(report.find("                  Status: RENEWAL, previous exp. date: 12/31/27\r\n"
                        "     New expiration date: 12/30/28\r\n"
                        "   Choice # 1: One year subscription\r\n"
                        "   Amount charged: $30.00\r\n"
                        "   Transaction result: ACCEPTED\r\n"
                        "   Card Used: Visa Card ************1111,  Exp: 12/27\r\n"
                        "   Authorization response: APPROVED 123456\r\n\r\n"),
            std::string::npos)
      << report;
}

// A 19-digit card of the newer MasterCard series, online and deferred: the
// request line and the report's card line keep their layout, the number whole
// where the sysop must charge it and masked to its last four elsewhere.
TEST(WholeOrderTest, ANineteenDigitCardKeepsTheRequestAndReportLayouts) {
  // Both passes use the same configuration and answers; only the presence of the authoriser script
  // differs.
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "deferred");
    DoorCall call;
    call.node.Write("MERIDANE.CFG", std::string(testing::kFullConfig) +
                                        "CCBATCH=AUTH.SH\r\n"
                                        "CCFILE=REQUEST.DAT\r\n"
                                        "CCFORMAT=TELEPC\r\n");
    // Without the script, CCBATCH names a program that isn't there, and the door is expected to
    // defer the order instead of failing.
    if (online) {
      const auto script = call.node.Write("auth.sh", testing::kAuthoriserScript);
      ::chmod(script.c_str(), 0700);
    }
    // Written in both passes but read only by the script, so it has no effect on the deferred one.
    call.node.Write("answer", "APPROVED 123456\r\n");
    call.SetDropFile({{1, "COM1:"}});
    call.functions.runOrderMenu = RunOrderMenu;
    testing::ScriptedPort& line = call.MakeRemote();
    // The number is typed in groups of 4-4-4-4-3. Its last four digits, 4566, therefore straddle
    // the final two groups.
    for (const char* answer :
         {"r", " ", "1\r", "y", "2221 0000 0000 1234 566\r", "12/27\r", "John Q Smith\r",
          "12 Main St\r", "\r", "Springfield IL 62701\r", "217-555-0100\r", " "}) {
      line.Answer(answer);
    }
    call.Run();

    const std::string report = call.TextReport();
    if (online) {
      // All 19 digits must reach the request, with nothing cut to the usual 16.
      EXPECT_EQ(call.node.Read("requests"), "2221000000001234566,1227,30.00\r\n");
      EXPECT_NE(line.Written().find(" Your MasterCard is now being processed -- \r\n"),
                std::string::npos);
      // Fifteen stars and four digits keep the masked number as long as the real one.
      EXPECT_NE(report.find("   Transaction result: ACCEPTED\r\n"
                            "   Card Used: MasterCard ***************4566,  Exp: 12/27\r\n"),
                std::string::npos)
          << report;
    } else {
      // Only the script creates this file, so its absence shows that no authorisation ran.
      EXPECT_FALSE(call.node.Exists("requests"));
      EXPECT_NE(line.Written().find(" Your MasterCard will be processed later -- \r\n"),
                std::string::npos);
      EXPECT_NE(report.find("   Transaction result: NOT PROCESSED\r\n"
                            "   Card Used: MasterCard 2221000000001234566,  Exp: 12/27\r\n"),
                std::string::npos)
          << report;
    }
    // Checked in both passes: the log masks the number even when the report has to carry it whole.
    EXPECT_NE(call.TextLog().find("   Card Used: MasterCard ***************4566,  Exp: 12/27\r\n"),
              std::string::npos)
        << call.TextLog();
  }
}

}  // namespace
}  // namespace meridane
