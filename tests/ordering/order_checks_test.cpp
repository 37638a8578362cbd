// The checks a card order hands to `meridane --check`, on real node
// directories: each kind of problem it would meet is found with its setting
// or file, as the check prints it.
#include "ordering/order_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/node_check_run.h"

namespace meridane {
namespace {

using namespace testing;

TEST(OrderChecksTest, AGoodOnlineNodeHasNoProblem) {
  GoodNode online;
  WriteAuthoriser(online);
  // CCREJECT= names this list, so it has to be there: without it the run reports the problem of
  // the BadCardListMissing row.
  online.node.Write("BADCARDS.LST", "4111111111111111\r\n");
  Config(online, kOnline + "CCREJECT=BADCARDS.LST\r\n");
  NodeCheckOptions options;
  // CheckOrderSteps joins the run through moreChecks. The whole result is compared with an empty
  // vector, so a problem found by another check of the same run fails the test too.
  options.moreChecks = {CheckOrderSteps};
  EXPECT_EQ(Check(online, "", options), std::vector<NodeProblem>{});
}

// A row gives a test name, a change to the node, the exact text printed and the status. Rows that
// print only warnings give status 0 themselves; rows with a real problem rely on BrokenNode's
// default.
class OrderChecksBrokenNodeTest : public ::testing::TestWithParam<BrokenNode> {};

TEST_P(OrderChecksBrokenNodeTest, PrintsWhatACallWouldMeet) {
  const BrokenNode& c = GetParam();
  EXPECT_EQ(PrintedForBrokenNode(c, {CheckOrderSteps}), (CheckOutput{c.output, c.status}));
}

// The mistakes are built on the shared kFull and kOnline settings or on Online(), so a change to
// those can alter what the rows print. Each name becomes part of a googletest name: it has to be
// unique here and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachMistake, OrderChecksBrokenNodeTest,
    ::testing::Values(

        // What a later step of a call would fail on.
        BrokenNode{"PriceTheMenuRefuses",
                   [](DoorCall& n) { Config(n, kFull + "ITEM=17.5,Half a year,182\r\n"); },
                   "ITEM=: The price of entry 2 \"17.5,Half a year,182\" is not dollars with two "
                   "decimals: the menu would end the call with \"Config file doesn't include "
                   "ITEM/EXTRA information.\"\n"},
        // The description ends at the comma: "best value,365" is not days.
        BrokenNode{
            "CommaInDescription",
            [](DoorCall& n) { Config(n, kFull + "ITEM=30.00,One year, best value,365\r\n"); },
            "warning: ITEM=: The description of entry 2 \"30.00,One year, best value,365\" "
            "ends at its second comma: the caller would see \"One year\" and get 0 days "
            "for $30.00. A description cannot hold a comma.\n",
            0},
        BrokenNode{"EntryNotListed", [](DoorCall& n) { Config(n, kFull + "EXTRA=5.00\r\n"); },
                   "warning: EXTRA=: The menu does not list entry 2 \"5.00\": it needs a "
                   "description after a comma.\n",
                   0},
        BrokenNode{"MaximumBelowMinimum",
                   [](DoorCall& n) {
                     // "2OO" is the digit 2 and two letters O. Reading stops at the first letter
                     // and gives 2, which draws the warning; $2.00 is then below the $5.00
                     // minimum, which draws the problem. The 15 in the expected text counts lines
                     // of the settings, so a line added to kFull moves it.
                     Config(n, kFull + "EXTRA=OPEN,Gift\r\nMINIMUM=5\r\nMAXIMUM=2OO\r\n");
                   },
                   "warning: MAXIMUM=: \"2OO\" is read as 2 (line 15 of MERIDANE.CFG)\n"
                   "MAXIMUM=: The $2.00 maximum is below the $5.00 minimum: no amount a caller "
                   "types could be accepted.\n"},
        BrokenNode{"BatchNamesNoFile",
                   [](DoorCall& n) { Config(n, kFull + "CCBATCH=NOSUCH.SH REQUEST.DAT\r\n"); },
                   "CCBATCH=: No file matches the command: every card order would be left for the "
                   "sysop to charge. (DOS name \"NOSUCH.SH\", Linux path \"{node}/NOSUCH.SH\")\n"},
        BrokenNode{"BatchNamesADirectory",
                   [](DoorCall& n) {
                     // TEXT is a directory of the node, so the command does match something,
                     // unlike NOSUCH.SH above, and gets a message of its own.
                     Config(n, kFull + "CCBATCH=TEXT\r\nCCFORMAT=TELEPC\r\nCCFILE=REQUEST.DAT\r\n");
                   },
                   "CCBATCH=: The command names a directory, not a program. Every card order "
                   "would be left for the sysop to charge. (DOS name \"TEXT\", Linux path "
                   "\"{node}/TEXT\")\n"},
        BrokenNode{"BatchSavedWithDosLineEnds",
                   [](DoorCall& n) {
                     Online(n);
                     // Online has already put an AUTH.SH in the node, so this one has to be
                     // written after it. Linux takes the carriage return as part of the
                     // interpreter's name and looks for "/bin/sh\r".
                     WriteAuthoriser(n, "#!/bin/sh\r\nexit 0\r\n");
                   },
                   "CCBATCH=: The program's \"#!\" line ends in a carriage return (the script "
                   "was saved with DOS line ends): the system cannot start it. Every card order "
                   "would be left for the sysop to charge. (DOS name \"AUTH.SH\", Linux path "
                   "\"{node}/AUTH.SH\")\n"},
        BrokenNode{"BatchNotExecutable",
                   [](DoorCall& n) {
                     Online(n);
                     // Mode 0644 has no execute bit for anyone, which stops even root from
                     // starting the program. Online has to come first: changing the mode of a
                     // missing file throws.
                     std::filesystem::permissions(n.node.path() / "AUTH.SH",
                                                  std::filesystem::perms(0644));
                   },
                   "CCBATCH=: The program is not executable: the door's account may not run it "
                   "(its execute permission is not set). Every card order would be left for the "
                   "sysop to charge. (DOS name \"AUTH.SH\", Linux path \"{node}/AUTH.SH\")\n"},
        BrokenNode{"BatchInterpreterMissing",
                   [](DoorCall& n) {
                     Online(n);
                     WriteAuthoriser(n, "#!/usr/bin/no-such-python3\nprint()\n");
                   },
                   "CCBATCH=: The interpreter /usr/bin/no-such-python3 that the program's \"#!\" "
                   "line names is not there. Every card order would be left for the sysop to "
                   "charge. (DOS name \"AUTH.SH\", Linux path \"{node}/AUTH.SH\")\n"},
        BrokenNode{"BatchWithoutRequestFile",
                   [](DoorCall& n) {
                     // The program is written so that the command passes its own checks and the
                     // missing CCFILE= is the one thing left to print.
                     WriteAuthoriser(n);
                     Config(n, kFull + "CCBATCH=AUTH.SH\r\nCCFORMAT=TELEPC\r\n");
                   },
                   "CCFILE=: The authorisation program is run, but no request file is named.\n"},
        BrokenNode{"ReplyIsTheRequest",
                   [](DoorCall& n) {
                     std::string text = kOnline;
                     // 17 is the length of "CCREPLY=REPLY.DAT" (8 + 9). If kOnline stopped holding
                     // that text, find would give npos and replace would throw.
                     text.replace(text.find("CCREPLY=REPLY.DAT"), 17, "CCREPLY=REQUEST.DAT");
                     WriteAuthoriser(n);
                     Config(n, text);
                   },
                   "CCREPLY=: The reply file is the request file: the door would read its own "
                   "request, with the full card number, as the authoriser's answer. (DOS name "
                   "\"REQUEST.DAT\", Linux path \"{node}/REQUEST.DAT\")\n"},
        BrokenNode{"RequestFileLeftOver",
                   [](DoorCall& n) {
                     Online(n);
                     // The leftover file does not stop an order, so it is a warning and the status
                     // stays 0.
                     n.node.Write("REQUEST.DAT", "4111111111111111,0796,25.00\r\n");
                   },
                   "warning: CCFILE=: A request file is there from an earlier order: the next "
                   "online order keeps it aside for the sysop and goes on; see whether that "
                   "earlier order was charged. (DOS name \"REQUEST.DAT\", Linux path "
                   "\"{node}/REQUEST.DAT\")\n",
                   0},
        BrokenNode{
            "BadCardListMissing", [](DoorCall& n) { Online(n, "CCREJECT=BADCARDS.LST\r\n"); },
            "CCREJECT=: Unable to locate the bad-card list: cards would not be checked "
            "against it. (DOS name \"BADCARDS.LST\", Linux path \"{node}/BADCARDS.LST\")\n"}),
    [](const ::testing::TestParamInfo<BrokenNode>& param) { return param.param.name; });

}  // namespace
}  // namespace meridane
