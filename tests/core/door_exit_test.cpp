// The door's endings, each reached the way a call reaches it.
#include "core/door_exit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/transaction_log.h"
#include "support/door_call.h"

namespace meridane {
namespace {

using testing::DoorCall;

// Runs whole simulated calls and checks how each one ends: by an error, a lost carrier, used-up
// minutes, an idle caller or the ordinary exit. A test first scripts the input and puts a stub in
// place of the order menu or the upgrade, then calls Run() once, and afterwards reads the screen,
// the port, the clock and the files in the node directory. The stubs bring about the ending from
// inside the call, so a failure placed after a step means that this step must not return. The last
// tests follow the report and log entries that an ending leaves behind.
std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  // The search resumes one character after a hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// As long as the rule line of an entry, so Count finds it once for each entry. A shorter string
// would match several times within a single rule.
const std::string kRule(65, '=');

::testing::AssertionResult StartsWith(const std::string& text, std::string_view start) {
  if (text.starts_with(start)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen begins otherwise:\n" << text;
}

TEST(ErrorExitTest, AScreenDeletedDuringTheCallShowsError53) {
  DoorCall call;
  // R at the menu leads here. The screen file is deleted only now, so the start of the call is not
  // disturbed and the failure comes from showing the screen.
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    std::filesystem::remove(ctx.files.Resolve(ctx.config.screens.subInfo));
    ctx.terminal.ShowTextFile(ctx.files, ctx.config.screens.subInfo);
    FAIL() << "the error trap returned";
  };
  call.PressLocal("R");
  call.Run();
  EXPECT_NE(call.Screen().find("File not found - check your configuration.\n"
                               "\n"
                               "Error type: 53  has occurred.\n"
                               "\n"
                               "  Returning to main menu."),
            std::string::npos)
      << call.Screen();
  // The trap shows either an error type or an Ecode line. This error has a type, so no Ecode line
  // may appear.
  EXPECT_EQ(call.Screen().find("Ecode"), std::string::npos);
  // No key follows the R, so the pause runs its full length.
  EXPECT_GE(call.clock.Slept(), std::chrono::seconds(2));
  EXPECT_LE(call.clock.Slept(), std::chrono::seconds(3));
}

TEST(ErrorExitTest, ALocalKeyCutsThePauseShort) {
  DoorCall call;
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    // Clears what the menu left, so that the trap's text starts at the top and StartsWith can
    // compare from the first character.
    ctx.terminal.Screen().ClearAll();
    ErrorExit(ctx, 61, 0);
  };
  call.PressLocal("R");
  // Queued before the call runs and not used by the menu, so it is still waiting when the trap
  // pauses. The pause then takes one second instead of the two to three it takes without a key.
  call.PressLocal(" ");
  call.Run();
  EXPECT_EQ(call.clock.Slept(), std::chrono::seconds(1));
  EXPECT_TRUE(StartsWith(call.Screen(),
                         "Your disk is full - check your system.\n\n"
                         "Error type: 61  has occurred.\n\n  Returning to main menu."));
}

TEST(ErrorExitTest, AFailingFileServiceShowsItsNumberAndTwoZeros) {
  DoorCall call;
  call.functions.upgradeByCode = [](DoorContext& ctx) {
    ctx.terminal.Screen().ClearAll();
    // The first number is the error type, the second the file service's number. With a type of 0
    // the trap leaves out the type line and shows 259 in the Ecode line.
    ErrorExit(ctx, 0, 259);
  };
  call.PressLocal("U");
  call.Run();
  // The screen starts with an empty line, where a typed error would have its message.
  EXPECT_TRUE(
      StartsWith(call.Screen(), "\nEcode error: 259 ; 0  0\n\n\n  Returning to main menu."));
  EXPECT_EQ(call.Screen().find("Error type"), std::string::npos);
}

TEST(ErrorExitTest, TheLinesOfTheTrap) {
  EXPECT_EQ(ErrorTypeLine(53), "Error type: 53  has occurred.");
  // A number that is not negative has a blank where the minus sign would stand, so 53 gives "type:
  // 53" and -2 gives "type:-2".
  EXPECT_EQ(ErrorTypeLine(-2), "Error type:-2  has occurred.");
  // The line itself ends in a blank, which the screen text compared in the test above does not
  // show.
  EXPECT_EQ(EcodeLine(259), "Ecode error: 259 ; 0  0 ");
  EXPECT_EQ(ErrorMessage(76), "Path not found - check your configuration.");
  // A number without a message of its own gives an empty text, not an error.
  EXPECT_EQ(ErrorMessage(62), "");
}

TEST(CarrierLostTest, AtTheMenuTheCallEndsWithoutAReport) {
  DoorCall call;
  testing::ScriptedPort& port = call.MakeRemote();  // hangs up at the first question
  call.Run();
  // Exactly one close: the ending must neither leave the port open nor close it a second time.
  EXPECT_EQ(port.closeCalls, 1);
  // With the port number back at 0 the terminal goes on locally, which is why the goodbye below is
  // on the screen but not in what the port was sent.
  EXPECT_EQ(call.terminal->PortNumber(), 0);
  EXPECT_NE(call.Screen().find("Your choice:\n"
                               " Carrier lost ... returning to main menu.\n"
                               "\n"
                               "\n"
                               "  Returning to main menu."),
            std::string::npos)
      << call.Screen();
  // The goodbye is for the sysop alone now, and there is no pause.
  EXPECT_EQ(port.Written().find("Returning"), std::string::npos);
  EXPECT_EQ(call.clock.Slept(), std::chrono::milliseconds(0));
  // No order had begun at the menu, so there is nothing to report.
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.RPT"));
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.LOG"));
}

TEST(CarrierLostTest, DuringAnOrderTheOrderIsReportedAsFarAsItGot) {
  DoorCall call;
  // The script answers the menu only. The next read finds it used up, and the port hangs up.
  call.MakeRemote({"R"});
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    ctx.transaction.card.cardholderName = "JOHN Q SMITH";
    // Drops input still waiting, so that nothing left over can answer GetLine in the caller's
    // place.
    ctx.terminal.PurgeInput();
    ctx.terminal.GetLine();  // the caller hangs up here
  };
  call.Run();
  const std::string report = call.TextReport();
  EXPECT_NE(report.find("   User name from record: JOHN SMITH\r\n"
                        "   Name from credit card: JOHN Q SMITH\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("                  Status: RENEWAL, previous exp. date: 12/31/27\r\n"),
            std::string::npos);
  // The stub sets no outcome, and an entry with its outcome untouched reads as an invalid card.
  EXPECT_NE(report.find("   Transaction result: INVALID CARD\r\n"), std::string::npos);
  EXPECT_EQ(Count(call.TextLog(), kRule), 1u);
  // The report holds card data: its owner alone may read it.
  struct stat info {};
  // An assertion that stops the test, since the mode below means nothing if the file could not be
  // examined.
  ASSERT_EQ(stat((call.node.path() / "TEXT/MERIDANE.RPT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CarrierLostTest, ATransactionAlreadyReportedIsNotReportedAgain) {
  DoorCall call;
  call.MakeRemote({"T"});
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    ctx.transaction.outcome.notProcessed = true;
    ctx.transaction.outcome.cardValid = true;
    // The order reports itself first. The hang-up in the pause then takes the call through its
    // ending, which must see that the entry exists and add no second one to either file.
    WriteTransactionReport(ctx);
    ctx.terminal.AnyKeyPause();  // the closing screen's pause: the caller hangs up
  };
  call.Run();
  EXPECT_EQ(Count(call.TextReport(), kRule), 1u);
  EXPECT_EQ(Count(call.TextLog(), kRule), 1u);
  EXPECT_NE(call.TextReport().find("Status: Extra Transaction"), std::string::npos);
}

TEST(CarrierLostTest, AHangUpFoundWhileTheEntryIsWrittenDoesNotLoseIt) {
  DoorCall call;
  testing::ScriptedPort& port = call.MakeRemote({"T"});
  call.functions.runOrderMenu = [&port](DoorContext& ctx, TransactionKind) {
    ctx.transaction.outcome.notProcessed = true;
    ctx.transaction.outcome.cardValid = true;
    // The carrier goes at a flush inside WriteTransactionReport. The hang-up may end the call only
    // after both the report and the log have their entry, so the failure below must not be
    // reached.
    port.DropCarrierAtNextFlush();
    WriteTransactionReport(ctx);
    ADD_FAILURE() << "the hang-up ends the call once the entry is written";
  };
  call.Run();
  EXPECT_EQ(Count(call.TextReport(), kRule), 1u);
  EXPECT_EQ(Count(call.TextLog(), kRule), 1u);
}

TEST(InputEndedTest, ALocalCallWhoseKeyboardHasEndedEndsInsteadOfWaitingForEver) {
  DoorCall call;
  call.EndLocalInput();  // like standard input at its end
  call.Run();
  // A local call has no carrier, but ended input takes the same way out and shows the same text.
  EXPECT_NE(call.Screen().find("Your choice:\n"
                               " Carrier lost ... returning to main menu.\n"
                               "\n"
                               "\n"
                               "  Returning to main menu."),
            std::string::npos)
      << call.Screen();
}

TEST(TimeLimitTest, TheCallEndsWhenTheCallersMinutesAreUsedUp) {
  DoorCall call;
  call.environment.Set("MERIDANE_IDLE", "0");  // the idle limit would warn first
  call.SetDropFile({{19, "5"}});
  call.Run();  // nobody presses a key
  EXPECT_NE(call.Screen().find("Your choice:\n"
                               " Sorry, John - your time has expired for this call.\n"
                               "\n"
                               "  Returning to main menu."),
            std::string::npos)
      << call.Screen();
  // The clock started at zero, so the call ended exactly when the five minutes were used up and
  // not at some later check.
  EXPECT_EQ(call.clock.Monotonic(), std::chrono::minutes(5));
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.RPT"));
}

TEST(TimeLimitTest, AKeyBeforeTheEndStillCountsAndAnOrderUnderWayIsReportedFirst) {
  DoorCall call;
  call.SetDropFile({{19, "5"}, {20, "GR"}});
  testing::ScriptedPort& port = call.MakeRemote({"r"});
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    ctx.transaction.card.cardholderName = "JOHN Q SMITH";
    // The loop has no exit of its own: the time limit has to break out of GetKey.
    for (;;) ctx.terminal.GetKey();  // waits until the time is up
  };
  // Keeps the line up when the script is used up. Otherwise the call would end as a lost carrier
  // before the time ran out.
  port.SetHangUpWhenExhausted(false);
  call.Run();
  EXPECT_NE(call.TextReport().find("Name from credit card: JOHN Q SMITH"), std::string::npos);
  const std::string sent = port.Written();
  EXPECT_NE(sent.find("\r\n\x1b[1;33;40m Sorry, John - your time has expired for this call.\r\n"
                      "\r\n\x1b[1;32;40m  Returning to main menu.\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(port.closeCalls, 1);
}

// A caller who stops answering in the middle of an order: the same entry as a
// hang-up at that point, after the warning and the closing line.
TEST(IdleLimitTest, ACallerWhoWalksAwayIsHungUpAsIfTheLineHadDropped) {
  // Index 0 keeps the report of the idle pass, index 1 that of the hang-up.
  std::string reports[2];
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "idle" : "hang-up");
    DoorCall call;
    call.environment.Set("MERIDANE_IDLE", "2");
    testing::ScriptedPort& port = call.MakeRemote({"r"});
    call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
      ctx.transaction.card.cardholderName = "JOHN Q SMITH";
      ctx.terminal.PurgeInput();
      ctx.terminal.GetLine();
      ADD_FAILURE() << "nobody answers";
    };
    // The only difference in the setup: the idle pass keeps the line open, the other drops it at
    // the unanswered question.
    port.SetHangUpWhenExhausted(!idle);
    call.Run();
    const std::string sent = port.Written();
    const std::string closing = "\r\n No key for 2 minutes - the call ends.\r\n";
    // Compared with the flag, so one line checks that the closing is sent to an idle caller and is
    // not sent after a hang-up.
    EXPECT_EQ(sent.find(closing) != std::string::npos, idle) << sent;
    if (idle) {
      EXPECT_EQ(Count(sent, kIdleWarningLine), 1u);
      EXPECT_NE(sent.find("\r\n" + std::string(kIdleWarningLine) + "\r\n" + closing),
                std::string::npos)
          << sent;
      // The warning falls within the two minutes and does not extend them.
      EXPECT_EQ(call.clock.Monotonic(), std::chrono::minutes(2));
    }
    EXPECT_EQ(port.closeCalls, 1);
    // The sysop's screen names the end for what it was.
    const std::string screen = call.Screen();
    EXPECT_EQ(screen.find(" Carrier lost ... returning to main menu.") != std::string::npos, !idle)
        << screen;
    EXPECT_EQ(screen.find(" Caller idle too long ... returning to main menu.") != std::string::npos,
              idle)
        << screen;
    // Keeps the report from its first line end on. If there is none, find gives npos and min
    // brings it down to the size, so substr returns an empty string instead of throwing.
    std::string report = call.TextReport();
    // The entry's first line holds the time.
    reports[idle ? 0 : 1] = report.substr(std::min(report.size(), report.find("\r\n")));
    EXPECT_NE(report.find("   Name from credit card: JOHN Q SMITH\r\n"), std::string::npos);
  }
  // Apart from the time the entries are the same, so the report does not tell an idle caller from
  // a dropped line. The name checked in each pass keeps two empty reports from passing as equal.
  EXPECT_EQ(reports[0], reports[1]);
}

TEST(DoorExitTest, ARemoteCallPausesAndClosesThePortALocalOneDoesNeither) {
  DoorCall remote;
  testing::ScriptedPort& port = remote.MakeRemote({"X"});
  remote.Run();
  EXPECT_EQ(port.closeCalls, 1);
  EXPECT_GE(remote.clock.Slept(), std::chrono::seconds(1));
  EXPECT_LE(remote.clock.Slept(), std::chrono::seconds(2));

  DoorCall local;
  local.PressLocal("X");
  local.Run();
  EXPECT_EQ(local.clock.Slept(), std::chrono::milliseconds(0));
  // Either way the local screen is whole again, light grey on black.
  const ConsoleModel& screen = local.terminal->Screen();
  // Rows 1 to 25 are the full height, so no smaller scrolling window is left over from the call.
  EXPECT_EQ(screen.WindowFirst(), 1);
  EXPECT_EQ(screen.WindowLast(), 25);
  EXPECT_EQ(screen.Attribute(), 0x07);
}

// A card order stub that leaves its reply file and reports.
void ReplyOrder(DoorCall& call, bool ownReply) {
  // Two lines, to show how the entry treats a reply that goes on after its first line.
  call.node.Write("REPLY.DAT", "approved 123456\r\nAuth OK\r\n");
  call.functions.runOrderMenu = [ownReply](DoorContext& ctx, TransactionKind) {
    ctx.transaction.outcome.accepted = true;
    // Tells the report whether the reply file belongs to this order. Only then is it copied and
    // deleted.
    ctx.transaction.ownReplyReadable = ownReply;
    WriteTransactionReport(ctx);
    DoorExit(ctx);
  };
  call.PressLocal("R");
  call.Run();
}

TEST(TransactionLogTest, TheOrdersOwnReplyIsCopiedIntoBothEntriesAndDeleted) {
  DoorCall call;
  ReplyOrder(call, true);
  // The first line follows the label, the next one is set off by a bar, and an empty line closes
  // the reply.
  const std::string response = "   Authorization response: approved 123456\r\n   | Auth OK\r\n\r\n";
  EXPECT_NE(call.TextReport().find(response), std::string::npos) << call.TextReport();
  EXPECT_NE(call.TextLog().find(response), std::string::npos) << call.TextLog();
  EXPECT_FALSE(call.node.Exists("REPLY.DAT"));
  // The defaults were stored back.
  EXPECT_EQ(call.ctx->config.reportPath, "TEXT\\MERIDANE.RPT");
  EXPECT_EQ(call.ctx->config.logPath, "TEXT\\MERIDANE.LOG");
}

TEST(TransactionLogTest, AReplyOfAnotherRequestIsLeftAlone) {
  DoorCall call;
  ReplyOrder(call, false);
  EXPECT_EQ(call.TextReport().find("Authorization response"), std::string::npos);
  // The file stays for the request it belongs to.
  EXPECT_TRUE(call.node.Exists("REPLY.DAT"));
}

TEST(TransactionLogTest, AReportThatCannotBeWrittenEndsInTheErrorTrap) {
  DoorCall call;
  // The last line names a directory that does not exist, so opening the report fails with error
  // 76.
  call.node.Write("MERIDANE.CFG",
                  std::string(testing::kFullConfig) + "REPORT=NO\\SUCH\\DIR\\SALES.RPT\r\n");
  call.functions.runOrderMenu = [](DoorContext& ctx, TransactionKind) {
    ctx.terminal.Screen().ClearAll();
    WriteTransactionReport(ctx);
    FAIL() << "the report was written";
  };
  call.PressLocal("R");
  call.Run();
  EXPECT_TRUE(StartsWith(call.Screen(),
                         "Path not found - check your configuration.\n\n"
                         "Error type: 76  has occurred.\n\n  Returning to main menu."));
  // The report comes first, and its failure ends the call before the log is touched.
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.LOG"));
}

TEST(TransactionLogTest, NothingIsWrittenBeforeATransactionStarts) {
  DoorCall call;
  call.functions.upgradeByCode = [](DoorContext& ctx) {
    WriteTransactionReport(ctx);  // the upgrade has not set its kind yet
    DoorExit(ctx);
  };
  call.PressLocal("U");
  call.Run();
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.RPT"));
  EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.LOG"));
}

}  // namespace
}  // namespace meridane
