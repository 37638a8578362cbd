// Whole starts in a node directory: every way start-up can stop, where the
// configuration is found, and the files start-up reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "core/door_exit.h"
#include "core/journal_recovery.h"
#include "core/start_up.h"
#include "core/transaction_journal.h"
#include "order_rules/report_format.h"
#include "order_rules/transaction_report.h"
#include "support/door_call.h"

namespace meridane {
namespace {

using testing::DoorCall;

// The entry a fatal error leaves when it happens on the fixed test clock.
std::string FatalEntry(std::string_view user, std::string_view message) {
  return "12-22-2026 at 10:00:00 User: " + std::string(user) +
         "\r\nERROR: " + std::string(message) + "\r\n\r\n";
}

struct FatalCase {
  const char* name;
  std::function<void(DoorCall&)> arrange;
  std::string message;
  bool userRead;       // the user file had been read: its name is in the entry
  bool entriesInText;  // the entries go to the default files beside the screens
  std::string commandLine = "";
};

void PrintTo(const FatalCase& c, std::ostream* out) {
  *out << c.name;
}

class FatalStartTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalStartTest, StopsWithItsMessageOnTheLocalScreenAndInTheReportAndLog) {
  const FatalCase& c = GetParam();
  DoorCall call;
  c.arrange(call);
  call.Run(c.commandLine);

  const std::string screen = call.Screen();
  // An empty line, the message, an empty line, then the goodbye.
  EXPECT_NE(screen.find("\n\n" + c.message + "\n\n\n  Returning to main menu."), std::string::npos)
      << screen;
  const std::string entry = FatalEntry(c.userRead ? "JOHN SMITH" : "", c.message);
  EXPECT_EQ(c.entriesInText ? call.TextReport() : call.Report(), entry);
  EXPECT_EQ(c.entriesInText ? call.TextLog() : call.Log(), entry);
  // Nothing reached a caller: the menu never came.
  EXPECT_EQ(screen.find("Which menu"), std::string::npos);
}

void Config(DoorCall& call, std::string text) {
  call.node.Write("MERIDANE.CFG", text);
}

void Remove(DoorCall& call, const char* name) {
  std::filesystem::remove(call.node.path() / name);
}

const std::string kBoth = testing::kFullConfig;

INSTANTIATE_TEST_SUITE_P(
    EveryCondition, FatalStartTest,
    ::testing::Values(
        FatalCase{"NoConfiguration", [](DoorCall& c) { Remove(c, "MERIDANE.CFG"); },
                  " Unable to locate MERIDANE.CFG file.", false, false},
        // The message names MERIDANE.CFG whatever name was asked for.
        FatalCase{"NamedConfigurationMissing", [](DoorCall&) {},
                  " Unable to locate MERIDANE.CFG file.", false, false, "  c:\\bbs\\door.cfg  "},
        // The text path read so far is a directory even before it is checked.
        FatalCase{"NoMode", [](DoorCall& c) { Config(c, "TEXTPATH=TEXT\r\n"); },
                  " Config file doesn't include MODE information.", false, true},
        FatalCase{"ModeTooShort", [](DoorCall& c) { Config(c, "MODE=ALL\r\nTEXTPATH=TEXT\r\n"); },
                  " Config file doesn't include MODE information.", false, true},
        FatalCase{"NoTextPath", [](DoorCall& c) { Config(c, "MODE=UPGRADE\r\nLISTPATH=LIST\r\n"); },
                  " Unable to parse MERIDANE.CFG file.", false, false},
        FatalCase{"NoListPath", [](DoorCall& c) { Config(c, "MODE=UPGRADE\r\nTEXTPATH=TEXT\r\n"); },
                  " Unable to parse MERIDANE.CFG file.", false, true},
        // An upgrade would strike the caller's code and give nothing; a new
        // subscriber would pay and keep the old profile.
        FatalCase{"UpgradesWithoutTheirProfile",
                  [](DoorCall& c) {
                    Config(c, "MODE=UPGRADE\r\nTEXTPATH=TEXT\r\nLISTPATH=.\\\r\nUPGRADESEC= \r\n");
                  },
                  " Config file doesn't include UPGRADESEC information.", false, true},
        FatalCase{"SubscriptionsWithoutTheirProfile",
                  [](DoorCall& c) {
                    Config(c, "MODE=CREDIT\r\nTEXTPATH=TEXT\r\nITEM=5,Month,31\r\nCARDLIST=2\r\n");
                  },
                  " Config file doesn't include NEWSUBSEC information.", false, true},
        FatalCase{"OpenWithoutMinimum",
                  [](DoorCall& c) { Config(c, kBoth + "EXTRA=OPEN,Gift\r\nMAXIMUM=50\r\n"); },
                  " Config file doesn't include MINIMUM for credit card.", false, true},
        FatalCase{"OpenWithoutMaximum",
                  [](DoorCall& c) { Config(c, kBoth + "EXTRA=OPEN,Gift\r\nMINIMUM=5\r\n"); },
                  " Config file doesn't include MAXIMUM for credit card.", false, true},
        FatalCase{"ScreenMissing", [](DoorCall& c) { Remove(c, "TEXT/RENPEND.TXT"); },
                  " Unable to locate RENPEND.TXT file.", false, true},
        FatalCase{"CreditWithoutEntries",
                  [](DoorCall& c) { Config(c, "MODE=CREDIT\r\nTEXTPATH=TEXT\r\nCARDLIST=2\r\n"); },
                  " Config file doesn't include ITEM/EXTRA information.", false, true},
        FatalCase{"BatchWithoutFormat",
                  [](DoorCall& c) {
                    c.node.Write("AUTH.SH", "#!/bin/sh\n");
                    Config(c, kBoth + "CCBATCH=AUTH.SH\r\n");
                  },
                  " Unable to determine Credit Card data format.", false, true},
        FatalCase{"NoCardAccepted", [](DoorCall& c) { Config(c, kBoth + "CARDLIST=89\r\n"); },
                  " Config file doesn't list accepted Credit Cards.", false, true},
        FatalCase{"TwentyFirstItem",
                  [](DoorCall& c) {
                    std::string text = kBoth;
                    for (int i = 0; i < 20; ++i) text += "ITEM=5.00,More\r\n";
                    Config(c, text);
                  },
                  " Too many ITEM/EXTRA entries in Config File.", false, true},
        FatalCase{"NoDropFile", [](DoorCall& c) { Remove(c, "DOOR.SYS"); },
                  " Unable to locate DOOR.SYS file.", false, true},
        FatalCase{"NoUserFile", [](DoorCall& c) { Remove(c, "USERREC.BIN"); },
                  " Unable to locate USERREC.BIN or USERINFO.DAT file.", false, true},
        // A profile the version-4 record cannot hold.
        FatalCase{"LongUpgradeProfile",
                  [](DoorCall& c) { Config(c, kBoth + "UPGRADESEC=PLATINUMPLUS\r\n"); },
                  " Config file security profile is longer than 10 characters.", true, true},
        FatalCase{"LongNewSubscriptionProfile",
                  [](DoorCall& c) { Config(c, kBoth + "NEWSUBSEC=LIFETIMEMEMBER\r\n"); },
                  " Config file security profile is longer than 10 characters.", true, true},
        // The handed-over connection with no port number: the open fails.
        FatalCase{"FossilOpenFails",
                  [](DoorCall& c) {
                    Config(c, kBoth + "FOSSIL=Y\r\n");
                    c.SetDropFile({{1, "COM1:"}});
                  },
                  " Unable to initialize FOSSIL port.", true, true},
        FatalCase{"SerialDeviceMissing",
                  [](DoorCall& c) {
                    c.SetDropFile({{1, "COM1:"}});
                    c.environment.Set("WCPORTID", "1");
                    c.environment.Set("WCIRQID", "4");
                    c.environment.Set("MERIDANE_COM1", (c.node.path() / "no-such-tty").string());
                  },
                  " Unable to initialize COM port.", true, true}),
    [](const ::testing::TestParamInfo<FatalCase>& param) { return param.param.name; });

TEST(StartUpTest, LongProfilesAreRefusedOnlyWhereTheRecordWouldHoldThem) {
  // NONE leaves the record alone, and a version-3 file has no fixed field.
  DoorCall none;
  none.node.Write("MERIDANE.CFG", kBoth + "NEWSUBSEC=NONE\r\nUPGRADESEC=0123456789\r\n");
  none.PressLocal("\r");
  none.Run();
  EXPECT_NE(none.Screen().find("Which menu"), std::string::npos) << none.Screen();

  DoorCall v3;
  v3.node.Write("MERIDANE.CFG", kBoth + "UPGRADESEC=PLATINUMPLUS\r\n");
  testing::MakewildFields host;
  host.version = 3;
  host.versionText = "3.55";
  v3.node.Write("MAKEWILD.DAT", testing::MakewildImage(host));
  std::filesystem::remove(v3.node.path() / "USERREC.BIN");
  v3.node.Write("USERINFO.DAT",
                "JOHN SMITH\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\nMEMBER\r\n");
  v3.PressLocal("\r");
  v3.Run();
  EXPECT_NE(v3.Screen().find("Which menu"), std::string::npos) << v3.Screen();
  EXPECT_EQ(v3.ctx->config.userFilePath.substr(v3.ctx->config.userFilePath.size() - 13),
            "\\USERINFO.DAT");
}

TEST(StartUpTest, TheConfigurationIsFoundAlongPath) {
  struct Case {
    const char* name;
    std::function<std::string(DoorCall&, const std::filesystem::path&)> path;
    std::function<std::string(const std::filesystem::path&)> expected;
  } cases[] = {
      {"host directory",
       [](DoorCall&, const std::filesystem::path& dir) { return "/nowhere:" + dir.string(); },
       [](const std::filesystem::path& dir) {
         std::string upper = dir.string();
         for (char& ch : upper)
           ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return upper + "/MERIDANE.CFG";
       }},
      {"DOS directory on a mapped drive",
       [](DoorCall& c, const std::filesystem::path& dir) {
         c.environment.Set("MERIDANE_DRIVE_D", dir.parent_path().string());
         return "d:\\" + dir.filename().string();
       },
       [](const std::filesystem::path& dir) {
         std::string name = dir.filename().string();
         for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return "D:\\" + name + "\\MERIDANE.CFG";
       }},
      {"DOS directory without a drive takes the current one",
       [](DoorCall& c, const std::filesystem::path& dir) {
         c.environment.Set("MERIDANE_DRIVE_C", dir.parent_path().string());
         return "\\" + dir.filename().string() + "\\";
       },
       [](const std::filesystem::path& dir) {
         std::string name = dir.filename().string();
         for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return "C:\\" + name + "\\MERIDANE.CFG";
       }},
  };
  for (const Case& c : cases) {
    DoorCall call;
    testing::ScopedTempDir elsewhere;
    elsewhere.Write("MERIDANE.CFG", call.node.Read("MERIDANE.CFG"));
    std::filesystem::remove(call.node.path() / "MERIDANE.CFG");
    call.environment.Set("PATH", c.path(call, elsewhere.path()));
    call.PressLocal("\r");
    call.Run();
    EXPECT_EQ(call.ctx->config.configPath, c.expected(elsewhere.path())) << c.name;
    EXPECT_NE(call.Screen().find("Which menu"), std::string::npos) << c.name << call.Screen();
  }
}

TEST(StartUpTest, TheCommandLineNamesTheConfiguration) {
  DoorCall call;
  call.node.Write("DOOR.CFG", call.node.Read("MERIDANE.CFG"));
  std::filesystem::remove(call.node.path() / "MERIDANE.CFG");
  call.PressLocal("\r");
  call.Run("  door.cfg  ");
  EXPECT_EQ(call.ctx->config.configPath, "DOOR.CFG");
  EXPECT_NE(call.Screen().find("Which menu"), std::string::npos) << call.Screen();

  // A DOS name, blanks around it, on a mapped drive.
  DoorCall dos;
  testing::ScopedTempDir drive;
  drive.Write("bbs/door.cfg", dos.node.Read("MERIDANE.CFG"));
  dos.environment.Set("MERIDANE_DRIVE_D", drive.str());
  dos.PressLocal("\r");
  dos.Run("  d:\\bbs\\door.cfg  ");
  EXPECT_EQ(dos.ctx->config.configPath, "D:\\BBS\\DOOR.CFG");
  EXPECT_NE(dos.Screen().find("Which menu"), std::string::npos) << dos.Screen();
}

TEST(StartUpTest, TheUserFilePathIsTheDosNameOfTheNodeDirectory) {
  DoorCall call;
  call.environment.Set("MERIDANE_DRIVE_C", call.node.path().parent_path().string());
  call.PressLocal("\r");
  call.Run();
  EXPECT_EQ(call.ctx->config.userFilePath,
            "C:\\" + call.node.path().filename().string() + "\\USERREC.BIN");
  EXPECT_EQ(call.ctx->user.Line(1), "JOHN SMITH");

  // In the root of a drive there is no directory between.
  DoorCall root;
  root.environment.Set("MERIDANE_DRIVE_E", root.node.str());
  root.PressLocal("\r");
  root.Run();
  EXPECT_EQ(root.ctx->config.userFilePath, "E:\\USERREC.BIN");
}

TEST(StartUpTest, ErrorsThatAreNotConfigurationProblemsGoToTheErrorTrap) {
  struct Case {
    const char* name;
    std::function<void(DoorCall&)> arrange;
    std::vector<std::string> lines;  // on the local screen, in order, before the goodbye
  } cases[] = {
      {"a number too large for 16 bits",
       [](DoorCall& c) { c.node.Write("MERIDANE.CFG", kBoth + "MINIMUM=40000\r\n"); },
       {"", "Error type: 6  has occurred."}},
      {"a drop-file number too large for its field",
       [](DoorCall& c) {
         c.SetDropFile({{3, "99999"}});
       },
       {"", "Error type: 6  has occurred."}},
      {"no MAKEWILD.DAT",
       [](DoorCall& c) { Remove(c, "MAKEWILD.DAT"); },
       {"Unable to locate MAKEWILD.DAT in the DOS path."}},
      {"an unsupported host",
       [](DoorCall& c) {
         testing::MakewildFields host;
         host.versionText = "5.0";
         c.node.Write("MAKEWILD.DAT", testing::MakewildImage(host));
       },
       {"Unsupported MAKEWILD version: 5.0"}},
      {"a configuration that cannot be read",
       [](DoorCall& c) {
         Remove(c, "MERIDANE.CFG");
         std::filesystem::create_directory(c.node.path() / "MERIDANE.CFG");
       },
       {"File access denied by DOS - check your system.", "", "Error type: 70  has occurred."}},
  };
  for (const Case& c : cases) {
    DoorCall call;
    c.arrange(call);
    call.Run();
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    expected += "\n  Returning to main menu.";
    EXPECT_NE(call.Screen().find(expected), std::string::npos) << c.name << "\n" << call.Screen();
    // The error trap writes nothing to the report or the log.
    EXPECT_FALSE(call.node.Exists("MERIDANE.RPT")) << c.name;
    EXPECT_FALSE(call.node.Exists("TEXT/MERIDANE.RPT")) << c.name;
    EXPECT_GE(call.clock.Slept(), std::chrono::seconds(2)) << c.name;  // the three-second pause
  }
}

// What a door stopped in mid-order left is finished by the next start before
// anything of its call, into the files its configuration names; a start whose
// configuration stops it cannot tell those, and leaves the journal as it is
// for the next. The hidden new files of its replacements go, those of a
// running door stay.
TEST(StartUpTest, TheNextStartFinishesAStoppedTransactionFirstAndRemovesItsLeftovers) {
  // A journal of the node's order, naming its report and log.
  const auto journalOf = [](const DoorCall& call) {
    TransactionJournal journal;
    journal.reportPath = (call.node.path() / "TEXT/MERIDANE.RPT").string();
    journal.reportEntry =
        "12-22-2026 at 09:59:00\r\n   an order\r\n" + std::string(65, '=') + "\r\n";
    journal.logPath = (call.node.path() / "TEXT/MERIDANE.LOG").string();
    journal.logEntry = journal.reportEntry;
    return JournalBytes(journal);
  };
  DoorCall call;
  std::filesystem::remove(call.node.path() / "MERIDANE.CFG");
  call.node.Write("MERIDANE.JNL", journalOf(call));
  call.Run();
  EXPECT_EQ(call.node.Read("MERIDANE.JNL"), journalOf(call));
  EXPECT_EQ(call.TextReport().find("an order"), std::string::npos) << call.TextReport();
  EXPECT_NE(call.Report().find("ERROR: "), std::string::npos);

  DoorCall again;
  again.node.Write("MERIDANE.JNL", journalOf(again));
  again.PressLocal("\r");
  again.Run();
  EXPECT_FALSE(again.node.Exists("MERIDANE.JNL"));
  const std::string report = again.TextReport();
  EXPECT_EQ(report.find("12-22-2026 at 09:59:00\r\n   an order\r\n" + std::string(kRecoveredLine)),
            0u)
      << report;

  DoorCall next;
  const std::string live = ".MERIDANE.LST." + std::to_string(::getpid()) + ".1";
  next.node.Write(".MERIDANE.LST.999999999.1", "half a list");
  next.node.Write(live, "a list being written");
  next.node.Write(".USERREC.BIN.999999999.2", "half a record");
  next.PressLocal("\r");
  next.Run();
  EXPECT_FALSE(next.node.Exists(".MERIDANE.LST.999999999.1"));
  EXPECT_FALSE(next.node.Exists(".USERREC.BIN.999999999.2"));
  EXPECT_TRUE(next.node.Exists(live));

  // One beside the request holds a card number: it goes even when the start
  // stops soon after the configuration.
  DoorCall stopped;
  stopped.node.Write("MERIDANE.CFG", std::string(testing::kFullConfig) + "CCFILE=REQUEST.DAT\r\n");
  std::filesystem::remove(stopped.node.path() / "DOOR.SYS");
  stopped.node.Write(".REQUEST.DAT.999999999.4", "4111111111111111,0796,25.00\r\n");
  stopped.Run();
  EXPECT_FALSE(stopped.node.Exists(".REQUEST.DAT.999999999.4"));
}

// A journal that is not one is kept aside, and the sysop is told where: on
// the sysop's side at once, and in the report and the log once the
// configuration names them. The call then goes on.
TEST(StartUpTest, AJournalThatCannotBeReadIsKeptAsideAndTheSysopTold) {
  DoorCall call;
  call.node.Write("MERIDANE.JNL", "MERIDANE JOURNAL 1\r\nREPORT 9");
  call.PressLocal("\r");
  call.Run();
  const std::string kept = (call.node.path() / "MERIDANE.JNL.UNREADABLE-20261222-100000").string();
  EXPECT_FALSE(call.node.Exists("MERIDANE.JNL"));
  EXPECT_EQ(call.node.Read("MERIDANE.JNL.UNREADABLE-20261222-100000"),
            "MERIDANE JOURNAL 1\r\nREPORT 9");
  // Long enough for the sysop to read the line before the welcome.
  EXPECT_GE(call.clock.Slept(), std::chrono::seconds(3));
  // First in both files, dated when it is written (after the pause).
  const std::string entry = UnreadableJournalEntry(call.clock.Now(), kept);
  const std::string body = entry.substr(entry.find("\r\n"));
  for (const std::string& file : {call.TextReport(), call.TextLog()}) {
    EXPECT_TRUE(file.starts_with("12-22-2026 at 10:00:0")) << file;
    EXPECT_EQ(file.find(body), std::string("12-22-2026 at 10:00:00").size()) << file;
  }
  // The call goes on.
  EXPECT_NE(call.Screen().find("Which menu"), std::string::npos) << call.Screen();
}

// A whole journal naming another report than the node's (planted by a
// program of the door's account) is kept aside under a name of its own and
// followed nowhere; the report and the log say where it is kept and why
// (the sysop's side says the same before the welcome: door_account_test).
// The call goes on.
TEST(StartUpTest, AJournalNamingAnotherReportIsKeptAsideAndTheSysopTold) {
  DoorCall call;
  testing::ScopedTempDir home;
  const std::string profile = (home.path() / ".profile").string();
  home.Write(".profile", "# the account's own\n");
  TransactionJournal journal;
  journal.reportPath = profile;
  journal.reportEntry = "ssh-ed25519 AAAA attacker\n";
  journal.logPath = (call.node.path() / "TEXT/MERIDANE.LOG").string();
  journal.logEntry = journal.reportEntry;
  call.node.Write("MERIDANE.JNL", JournalBytes(journal));
  call.PressLocal("\r");
  call.Run();
  EXPECT_EQ(home.Read(".profile"), "# the account's own\n");
  EXPECT_FALSE(call.node.Exists("MERIDANE.JNL"));
  const std::string kept = (call.node.path() / "MERIDANE.JNL.MISMATCHED-20261222-100000").string();
  EXPECT_EQ(call.node.Read("MERIDANE.JNL.MISMATCHED-20261222-100000"), JournalBytes(journal));
  const std::string why = "the report " + profile + ", where the configuration names " +
                          (call.node.path() / "TEXT/MERIDANE.RPT").string();
  for (const std::string& file : {call.TextReport(), call.TextLog()}) {
    EXPECT_EQ(file.find("attacker"), std::string::npos) << file;
    EXPECT_NE(file.find(std::string(kMismatchedJournalLabel) + kept + ":\r\n   " + why + "\r\n"),
              std::string::npos)
        << file;
  }
  EXPECT_NE(call.Screen().find("Which menu"), std::string::npos) << call.Screen();
}

}  // namespace
}  // namespace meridane
