// The welcome and the main menu, played as whole calls.
#include "core/main_menu.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/door_exit.h"
#include "support/door_call.h"

namespace meridane {
namespace {

using testing::DoorCall;

// The colour strings below are built from this one when the program starts, in the order they are
// defined here, so it has to stay above them.
const std::string kEsc = "\x1b";
const std::string kWhite = kEsc + "[1;37;40m";
const std::string kCyan = kEsc + "[1;36;40m";
const std::string kYellow = kEsc + "[1;33;40m";
const std::string kGreen = kEsc + "[1;32;40m";

// Records which function the menu led to.
struct Dispatch {
  // Empty until the order menu is entered, so an empty value at the end of a call means that no
  // order choice was carried out.
  std::optional<TransactionKind> order;
  bool upgrade = false;
  // Copied from the context only when the order menu is entered. False therefore also covers a
  // call that never got there, and the tests check the order kind alongside it.
  bool renewal = false;
  bool lapsed = false;
};

void Record(DoorCall& call, Dispatch& seen) {
  call.functions.runOrderMenu = [&seen](DoorContext& ctx, TransactionKind kind) {
    seen.order = kind;
    seen.renewal = ctx.isRenewal;
    seen.lapsed = ctx.isLapsed;
    DoorExit(ctx);
  };
  call.functions.upgradeByCode = [&seen](DoorContext& ctx) {
    seen.upgrade = true;
    DoorExit(ctx);
  };
}

TEST(MainMenuTest, ARenewingCallerSeesTheWholeMenuByteForByte) {
  DoorCall call;
  call.SetDropFile({{1, "COM1:"}, {20, "GR"}});
  // The key is sent in lower case, while the expected output echoes a capital X.
  testing::ScriptedPort& port = call.MakeRemote({"x"});
  call.Run();

  // The colour sequence is expected again on each coloured line, even when the line before had the
  // same colour, as with the cyan menu rows. The comparison covers the whole output, so one extra
  // blank, line end or sequence fails the test.
  const std::string menu = "\x0c" + kWhite + " Welcome, John, to the Coinvale Door\r\n\r\n" +  //
                           kCyan + " Version 4.26\r\n\r\n" +                                   //
                           kCyan + " Scripted caller\r\n\r\n\r\n" +                            //
                           "\r\n" + kYellow + " Which menu would you like to see? \r\n\r\n" +  //
                           kCyan + "    [R] - Menu of RENEWAL options\r\n\r\n" +               //
                           kCyan + "    [T] - Menu of other possible transactions\r\n\r\n" +   //
                           kCyan + "    [U] - Enter the upgrade code you received by mail\r\n\r\n" +
                           kCyan + "    [X] Return to the BBS Main Menu\r\n\r\n\r\n" +  //
                           kYellow + "                       Your choice: " +
                           "X"       // the key, upper-cased, echoed without a colour
                           "\x0c" +  // the screen is cleared before the choice is carried out
                           "\r\n" +
                           kGreen + "  Returning to main menu.\r\n\r\n" +
                           "\x1b[0m";  // the caller's own colours, as the line is handed back
  EXPECT_EQ(port.Written(), menu);
  // Exactly one close is wanted: zero would mean a port left open, two a second close on the way
  // out.
  EXPECT_EQ(port.closeCalls, 1);
  EXPECT_EQ(call.terminal->PortNumber(), 0);
  // This is a lower bound, so other pauses in a remote call may add to it.
  EXPECT_GE(call.clock.Slept(), std::chrono::seconds(1));  // the goodbye's pause
}

TEST(MainMenuTest, TheLocalScreenShowsTheSameLinesAndEnterLeaves) {
  DoorCall call;
  call.PressLocal("\r");
  call.Run();
  // Six line ends separate the version from the question, as in the remote output, but the row
  // that holds the scripted caller's line there is empty here. Colour sequences and blanks at line
  // ends are absent, and each line end is a plain newline.
  const std::string expected =
      " Welcome, John, to the Coinvale Door\n\n Version 4.26\n\n\n\n\n\n"
      " Which menu would you like to see?\n\n"
      "    [R] - Menu of RENEWAL options\n\n"
      "    [T] - Menu of other possible transactions\n\n"
      "    [U] - Enter the upgrade code you received by mail\n\n"
      "    [X] Return to the BBS Main Menu\n\n\n"
      "                       Your choice:\n"  // Enter: no echo, no clearing
      "  Returning to main menu.";
  // Only the beginning is compared, because the status rows follow further down the screen.
  EXPECT_EQ(call.Screen().substr(0, expected.size()), expected) << call.Screen();
  EXPECT_EQ(call.clock.Slept(), std::chrono::milliseconds(0));  // a local call ends at once
  // The status rows stay where they were drawn.
  EXPECT_NE(call.terminal->Screen().RowText(24).find("LOCAL MODE entered at 10:00:00"),
            std::string::npos);
}

TEST(MainMenuTest, EachKeyLeadsToItsFunction) {
  struct Case {
    const char* keys;
    // An empty kind means that the order menu must not be entered. The X row expects neither
    // function to be reached.
    std::optional<TransactionKind> order;
    bool upgrade;
  } cases[] = {
      {"r", TransactionKind::Subscription, false},
      {"T", TransactionKind::Extra, false},
      {"u", std::nullopt, true},
      {"X", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh call and record, so a choice seen in one cannot satisfy the next.
    DoorCall call;
    Dispatch seen;
    Record(call, seen);
    call.PressLocal(c.keys);
    call.Run();
    EXPECT_EQ(seen.order, c.order) << c.keys;
    EXPECT_EQ(seen.upgrade, c.upgrade) << c.keys;
    if (c.order) {
      // The kind reaches the order menu as an argument and is also kept in the context; both have
      // to agree.
      EXPECT_EQ(call.ctx->transaction.kind, c.order) << c.keys;
      EXPECT_TRUE(seen.renewal) << c.keys;
    }
  }
}

TEST(MainMenuTest, KeysOutsideTheMenuAreIgnored) {
  DoorCall call;
  Dispatch seen;
  Record(call, seen);
  // S is not offered to a renewing caller; a function key and digits are
  // not in the menu at all.
  for (const char* key : {"s", "S", "q", "1", "\0H", " ", "t"}) {
    // The function key is a zero byte followed by a second byte. Built from the pointer alone, the
    // string would stop at the zero and be empty, so the length is given: 2 for that key, 1 for
    // the others.
    call.PressLocal(std::string(key, key[0] == '\0' ? 2 : 1));
  }
  call.Run();
  EXPECT_EQ(seen.order, TransactionKind::Extra);
  // All seven presses must have been read. Had an earlier one ended the menu, the ones after it
  // would still be waiting.
  EXPECT_EQ(call.keyboard->Left(), 0u);
}

// The year has to outweigh month and day: on 22 December 2026, 01/05/30 is still running although
// its month and day are smaller and it sorts first as text. The rows also settle the century, with
// 99 read as 1999 and 30 as 2030.
TEST(MainMenuTest, TheRenewalTestComparesWholeDates) {
  struct Case {
    LocalDateTime today;
    const char* expiry;
    bool renewal;
  } cases[] = {
      {{1994, 6, 15, 12, 0, 0, 0}, "12/31/99", true},
      {{1994, 6, 15, 12, 0, 0, 0}, "01/15/94", false},
      {{2026, 12, 22, 12, 0, 0, 0}, "12/31/99", false},  // 1999, long gone
      {{2026, 12, 22, 12, 0, 0, 0}, "12/22/26", true},   // ends today: still running
      {{2026, 12, 22, 12, 0, 0, 0}, "12/21/26", false},
      {{2026, 12, 22, 12, 0, 0, 0}, "01/05/30", true},
      {{2026, 12, 22, 12, 0, 0, 0}, "", false},
  };
  for (const Case& c : cases) {
    DoorCall call;
    call.clock.Set(c.today);
    call.SetDropFile({{25, c.expiry}});
    Dispatch seen;
    Record(call, seen);
    // The key itself tests the decision, since a caller judged the wrong way is offered the other
    // letter and this press is ignored.
    call.PressLocal(c.renewal ? "R" : "S");
    call.Run();
    // Stops the test here because the two flags mean nothing if the order menu was not entered.
    ASSERT_EQ(seen.order, TransactionKind::Subscription) << c.expiry << call.Screen();
    EXPECT_EQ(seen.renewal, c.renewal) << c.expiry;
    // In these cases lapsed is the exact opposite of renewal, even for the empty expiry date.
    EXPECT_EQ(seen.lapsed, !c.renewal) << c.expiry;
  }
}

TEST(MainMenuTest, ALapsedSubscriberIsOfferedANewSubscription) {
  DoorCall call;
  call.SetDropFile({{25, "01/15/94"}});
  call.PressLocal("\r");
  call.Run();
  const std::string screen = call.Screen();
  EXPECT_NE(screen.find("\n\n Your subscription expired on 01/15/94\n"
                        " Your request will be processed as a new subscription.\n\n"
                        " Which menu would you like to see?\n\n"
                        "    [S] - Menu of NEW SUBSCRIPTION options\n"),
            std::string::npos)
      << screen;
  // The new subscription row replaces the renewal row; the two are not offered together.
  EXPECT_EQ(screen.find("[R]"), std::string::npos);
}

TEST(MainMenuTest, ACallerOutsideRenewSecSubscribesWithoutExpiryLines) {
  DoorCall call;
  testing::UserRecordFields user;
  user.profile = "NEWUSER";
  call.node.Write("USERREC.BIN", testing::UserRecordImage(user));
  Dispatch seen;
  Record(call, seen);
  call.PressLocal("s");
  call.Run();
  EXPECT_EQ(seen.order, TransactionKind::Subscription);
  // Neither flag is set here: a caller outside the renewal profiles is a third case, distinct from
  // both a running and a lapsed subscription.
  EXPECT_FALSE(seen.renewal);
  EXPECT_FALSE(seen.lapsed);
  EXPECT_EQ(call.Screen().find("expired"), std::string::npos);
}

TEST(MainMenuTest, TheMenuOffersOnlyWhatIsConfigured) {
  struct Case {
    const char* config;
    // Without ITEM lines neither [R] nor [S] appears, and without EXTRA lines [T] is missing.
    // Neither configuration offers [U].
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  } cases[] = {
      {"MODE=CREDIT\r\nTEXTPATH=TEXT\r\nITEM=5,Month\r\nNEWSUBSEC=MEMBER\r\nCARDLIST=2\r\n",
       {"[R]", "[X]"},
       {"[T]", "[U]", "[S]"}},
      {"MODE=CREDIT\r\nTEXTPATH=TEXT\r\nEXTRA=5,Credit\r\nCARDLIST=2\r\n",
       {"[T]", "[X]"},
       {"[R]", "[S]", "[U]"}},
  };
  for (const Case& c : cases) {
    DoorCall call;
    // The configurations end with a line end, so the appended setting starts on a line of its own.
    call.node.Write("MERIDANE.CFG", std::string(c.config) + "RENEWSEC=MEMBER\r\n");
    call.PressLocal("\r");
    call.Run();
    for (const char* text : c.shown) EXPECT_NE(call.Screen().find(text), std::string::npos) << text;
    for (const char* text : c.hidden)
      EXPECT_EQ(call.Screen().find(text), std::string::npos) << text;
  }
}

TEST(MainMenuTest, TheAccessCheckDecidesBetweenMenuUpgradeAndNothing) {
  struct Case {
    const char* config;
    bool notVerified;  // the line about verification is shown
    bool menu;
    bool upgrade;
    bool nothing;
  } cases[] = {
      // No CREDITACCESS=: everyone may order.
      {"MODE=BOTH\r\nTEXTPATH=TEXT\r\nLISTPATH=L\\\r\nUPGRADESEC=GOLD\r\nITEM=5,Month\r\nNEWSUBSEC="
       "MEMBER\r\nCARDLIST=2\r\n",
       false, true, false, false},
      // Not in the list, upgrades on: straight to the upgrade, no menu.
      {"MODE=BOTH\r\nTEXTPATH=TEXT\r\nLISTPATH=L\\\r\nUPGRADESEC=GOLD\r\nITEM=5,Month\r\nNEWSUBSEC="
       "MEMBER\r\nCARDLIST=2\r\n"
       "CREDITACCESS=GOLD\r\n",
       true, false, true, false},
      // Whole names only: MEMBER is not in MEMBERS.
      {"MODE=CREDIT\r\nTEXTPATH=TEXT\r\nITEM=5,Month\r\nNEWSUBSEC=MEMBER\r\nCARDLIST="
       "2\r\nCREDITACCESS=MEMBERS\r\n",
       true, false, false, true},
      {"MODE=UPGRADE\r\nTEXTPATH=TEXT\r\nLISTPATH=L\\\r\nUPGRADESEC=GOLD\r\n", false, false, true,
       false},
  };
  for (const Case& c : cases) {
    DoorCall call;
    call.node.Write("MERIDANE.CFG", c.config);
    Dispatch seen;
    Record(call, seen);
    // Enter leaves the menu in the case that shows one, so that call can finish.
    call.PressLocal("\r");
    call.Run();
    const std::string screen = call.Screen();
    // Comparing the search result with the flag checks both directions: the line must appear where
    // it is expected and be absent elsewhere.
    EXPECT_EQ(screen.find(kNotVerifiedLine) != std::string::npos, c.notVerified) << c.config;
    EXPECT_EQ(screen.find("Which menu") != std::string::npos, c.menu) << c.config;
    EXPECT_EQ(seen.upgrade, c.upgrade) << c.config;
    // With nothing to offer, the call still ends with the usual goodbye, directly below the
    // message.
    EXPECT_EQ(screen.find("\n No functions available at your access level.\n\n\n"
                          "  Returning to main menu.") != std::string::npos,
              c.nothing)
        << c.config << screen;
  }
}

// Names are separated by blanks only, so a comma belongs to the name and GOLD is not found in
// GOLD,X. An empty profile must never match, although two blanks with nothing between them do
// occur in the last list.
TEST(MainMenuTest, ProfileListsMatchWholeNames) {
  struct Case {
    const char* list;
    const char* profile;
    bool in;
  } cases[] = {
      {" RENEWED ", "NEW", false},
      {" A B ", "A", true},
      {" A B ", "B", true},
      {" AB ", "A", false},
      {" NEW VISITOR ", "VISITOR", true},
      {" GOLD,X ", "GOLD", false},
      {" NEW ", "", false},
      {"  ", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InProfileList(c.list, c.profile), c.in) << "'" << c.list << "' '" << c.profile << "'";
  }
}

TEST(MainMenuTest, TheRecordsProfileIsTakenInUpperCaseWithoutBlanks) {
  DoorCall call;
  testing::UserRecordFields user;
  user.profile = "member";
  user.expiryWord = 46750;
  call.node.Write("USERREC.BIN", testing::UserRecordImage(user));
  call.PressLocal("\r");
  call.Run();
  // A profile not recognised for renewal would be offered [S] instead, as NEWUSER is, so this row
  // shows that the lower-case name was matched.
  EXPECT_NE(call.Screen().find("[R] - Menu of RENEWAL options"), std::string::npos);
  EXPECT_EQ(call.Screen().find(kNotVerifiedLine), std::string::npos);
}

}  // namespace
}  // namespace meridane
