/*
 * Runs UpgradeByCode against real files in a temporary directory and checks what the caller, the
 * sysop and the disk are left with. UpgradeCall builds one complete call: it writes the files,
 * fills the door's context and arms the error and carrier handlers; Run then feeds the answers and
 * expects DoorEnded. Most outcomes are rows of a table played on both user file forms, version 3
 * as text and version 4 as a binary record. The remaining tests cover hanging up and files that
 * cannot be used. Set up any fault after building the UpgradeCall and before Run, because the
 * constructor reads the user file.
 */
#include "upgrade/upgrade_by_code.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "core/door_exit.h"
#include "core/ready_to_record.h"
#include "hostdata/text_helpers.h"
#include "support/borrowed_port.h"
#include "support/fake_clock.h"
#include "support/host_files.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;
using testing::ScriptedPort;

constexpr std::string_view kFailedScreen = "FAILED SCREEN";
constexpr std::string_view kWelcomeScreen = "WELCOME SCREEN";
// Its length also places the carrier drop in the hang-up test, so it must match the door's line
// byte for byte.
constexpr std::string_view kChecking = "\r\n\r\n Checking your request ... please wait ... \r\n";
constexpr std::string_view kIncorrect =
    " Sorry, John, you have entered your upgrade code incorrectly.";
constexpr std::string_view kNotFound = " Sorry, John, your name was not found in the upgrade list.";
// "John" comes from the context's firstName, not from the user file, so a row whose record names
// PETER PAN is still addressed as John.
constexpr std::string_view kGranted =
    " Congratulations, John, you have been upgraded to GOLD level.";

// The version-3 user file: name, profile and the number entry 8.
std::string TextUserFile(std::string_view name, std::string_view profile) {
  std::string text = std::string(name) + "\r\n";
  for (int line = 2; line <= 11; ++line) {
    text += line == 8 ? "5" : "line " + std::to_string(line);
    text += "\r\n";
  }
  return text + std::string(profile) + "\r\nline 13\r\n";
}

// One call of the door that goes straight to the upgrade, in a node
// directory of its own: the caller types `keys`, the door ends.
class UpgradeCall {
 public:
  UpgradeCall(int version, std::string_view name, std::string_view profile,
              std::optional<std::string> list) {
    // Without a list no file is written, and List() then reads back as an empty string.
    if (list) dir_.Write("LISTS/MERIDANE.LST", *list);
    dir_.Write("TEXT/FAILED.TXT", std::string(kFailedScreen) + "\r\n");
    dir_.Write("TEXT/WELCOME.TXT", std::string(kWelcomeScreen) + "\r\n");
    userFile_ = version == 4 ? "USERREC.BIN" : "USERINFO.DAT";
    dir_.Write(userFile_, version == 4 ? testing::UserRecordImage({.name = std::string(name),
                                                                   .profile = std::string(profile)})
                                       : TextUserFile(name, profile));
    // The baseline is read back from disk, so later comparisons are between file bytes before and
    // after the call.
    userBefore_ = dir_.Read(userFile_);

    terminal_.AttachPort(std::make_unique<testing::BorrowedPort>(line_), 1);

    DoorConfig& config = ctx_.config;
    config.upgradeMode = true;
    config.listPath = "LISTS/";
    config.listFilePath = "LISTS/MERIDANE.LST";
    config.textPath = "TEXT/";
    config.screens.failed = "TEXT/FAILED.TXT";
    config.screens.welcome = "TEXT/WELCOME.TXT";
    // GOLD is in the access list as well, so the "already upgraded" row cannot be refused for lack
    // of access; it has to reach the check against upgradeSec.
    config.upgradeAccess = " NEW VISITOR GOLD ";
    // The blanks around the name belong to the setting only: the messages and the report show
    // "GOLD" without them.
    config.upgradeSec = " GOLD ";
    config.upgradeMin = 30;
    config.userFilePath = userFile_;
    ctx_.caller.firstName = "John";
    ctx_.host.version = version;
    // The record is loaded once here, after the user file is written and the version set. A test
    // that removes the file later therefore hits the write of the upgrade and not this read.
    ctx_.user = ReadUserRecord(files_, userFile_, version).record;
    ArmErrorTrap(ctx_);
    ArmCarrierLost(ctx_);
  }

  // Runs the upgrade with the caller answering each of `answers` in turn;
  // returns what the caller was sent.
  std::string Run(std::initializer_list<std::string_view> answers) {
    // The text ends in Enter, so if it were not discarded it would be taken as the code and every
    // scripted answer would shift by one.
    line_.Feed("typed ahead\r");  // discarded before the question
    for (std::string_view answer : answers) line_.Answer(std::string(answer));
    // Every way through the upgrade ends the door by exception: granted, refused, hung up or
    // trapped. A normal return is a failure.
    EXPECT_THROW(UpgradeByCode(ctx_), DoorEnded);
    return line_.Written();
  }

  ScriptedPort& Line() { return line_; }
  const ScopedTempDir& Dir() const { return dir_; }
  const std::string& UserBefore() const { return userBefore_; }
  std::string UserAfter() const { return dir_.Read(userFile_); }
  // Parses the file on disk, not the record held in the context, so it shows what was really
  // saved.
  UserRecord RecordAfter() const { return ParseUserRecord(UserAfter(), ctx_.host.version); }
  std::string List() const { return dir_.Read("LISTS/MERIDANE.LST"); }
  std::string Report() const { return dir_.Read("TEXT/MERIDANE.RPT"); }
  std::string Log() const { return dir_.Read("TEXT/MERIDANE.LOG"); }
  std::string SysopScreen() { return terminal_.Screen().ToString(); }

 private:
  // Declaration order is construction order: files_ needs dir_ and environment_, terminal_ needs
  // clock_, and ctx_ is built from the objects above it. Destruction runs the other way, so ctx_
  // goes first and the directory last.
  ScopedTempDir dir_;
  MapEnvironment environment_;
  DosFiles files_{dir_.str(), environment_};
  testing::FakeClock clock_;
  ScriptedPort line_;  // outlives the terminal, which owns the port on it
  Terminal terminal_{std::make_unique<LocalConsole>(), clock_};
  DoorContext ctx_{terminal_, files_, clock_, environment_};
  std::string userFile_;
  std::string userBefore_;
};

// The name the door gives its own account: the one the sysop would look up.
std::string AccountOfThisProcess() {
  const std::string line = UnusableFileLine("/");
  const std::string start = "The door's account ";
  // Keeps what stands between the fixed start and " cannot use ". The start is 19 characters long,
  // so for an account named "u1" the search finds position 21 and the length is 2.
  return line.substr(start.size(), line.find(" cannot use ") - start.size());
}

// An empty entry gives a bare line end: Lines({"", kGranted}) is a blank line followed by the
// message.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The caller's line is in mixed case with blanks around it, far down a long list, so it must be
// found whatever its case and position.
std::string ListOf150WithCallerOn120() {
  std::string list;
  for (int i = 1; i <= 150; ++i) {
    list += i == 120 ? " John Smith  abcd1234 \r\n" : "caller " + std::to_string(i) + " code\r\n";
  }
  return list;
}

// The list expected after the grant: 149 lines, all in upper case, because striking a line
// rewrites the others upper-cased.
std::string ListOf150Without120() {
  std::string list;
  for (int i = 1; i <= 150; ++i) {
    if (i != 120) list += "CALLER " + std::to_string(i) + " CODE\r\n";
  }
  return list;
}

// One row of the table. name and profile go into the user file, and typed is the code without its
// Enter, which the test adds. A row has no flag for a grant: the test finds that out by looking
// for kGranted in message.
struct Case {
  const char* what;
  std::optional<std::string> list;  // nothing: no list file
  const char* name;
  const char* profile;
  const char* typed;
  bool checked;                          // the checking line was shown
  std::string message;                   // the lines after it, before the screen
  std::optional<std::string> listAfter;  // nothing: unchanged
};

// Must stay above kCases, whose rows copy it while the file's globals are initialised in order.
// The caller comes second, so a grant has another line to preserve.
const std::string kList = Lines({"MARY JONES QQQQ1111", "JOHN SMITH ABCD1234"});

// The rows pin down whose line counts. For JOHN, "JOHN SMITH MAPLE7" belongs to a longer name and
// is passed over, while "JOHN OAK44" is his own. With two lines for one name only the first is
// used. A badly formed code such as "abc" or "abcd/1234" is refused before the checking line; "TH
// A" passes that test and fails later, as it is only a piece of the line. A grant strikes the used
// line, drops blank lines and keeps the order of the rest.
const Case kCases[] = {
    {"granted", kList, "JOHN SMITH", "NEW", "abcd1234", true, Lines({"", kGranted}),
     Lines({"MARY JONES QQQQ1111"})},
    {"lower case line with blanks, typed in lower case",
     "  mary jones qqqq1111  \r\n\r\n   john smith, abcd1234   \r\n last  line \r\n", "John Smith",
     "visitor", "  abcd1234 ", true, Lines({"", kGranted}),
     Lines({"MARY JONES QQQQ1111", "LAST  LINE"})},
    {"three characters", kList, "JOHN SMITH", "NEW", "abc", false, Lines({"", kIncorrect}),
     std::nullopt},
    {"a slash", kList, "JOHN SMITH", "NEW", "abcd/1234", false, Lines({"", kIncorrect}),
     std::nullopt},
    {"the surname, also in the caller's line", Lines({"JOHN SMITH SMITH"}), "JOHN SMITH", "NEW",
     "smith", true, Lines({"", kIncorrect}), std::nullopt},
    {"profile not in the access list", kList, "JOHN SMITH", "SYSOP", "ABCD1234", true,
     Lines({"", " Sorry, John, your current security level cannot be upgraded in",
            " the Coinvale Door at this time."}),
     std::nullopt},
    {"a profile that is only part of an access name", kList, "JOHN SMITH", "VISIT", "ABCD1234",
     true,
     Lines({"", " Sorry, John, your current security level cannot be upgraded in",
            " the Coinvale Door at this time."}),
     std::nullopt},
    {"already upgraded", kList, "JOHN SMITH", "GOLD", "ABCD1234", true,
     Lines({"", " Sorry, John, you have already been upgraded to GOLD level.",
            " No higher upgrade is available through the Coinvale Door."}),
     std::nullopt},
    {"two lines: only the first counts", Lines({"JOHN SMITH FIRST111", "JOHN SMITH SECOND22"}),
     "JOHN SMITH", "NEW", "SECOND22", true, Lines({"", kIncorrect}), std::nullopt},
    {"two lines: the first one's code", Lines({"JOHN SMITH FIRST111", "JOHN SMITH SECOND22"}),
     "JOHN SMITH", "NEW", "FIRST111", true, Lines({"", kGranted}), Lines({"JOHN SMITH SECOND22"})},
    {"a shorter name is not another caller's line", Lines({"JOHNNY WALKER WXYZ9876"}), "JOHN",
     "NEW", "WXYZ9876", true, Lines({"", kNotFound}), std::nullopt},
    {"another caller's surname", Lines({"JOHN SMITH MAPLE7"}), "JOHN", "NEW", "smith", true,
     Lines({"", kNotFound}), std::nullopt},
    {"another caller's code", Lines({"JOHN SMITH MAPLE7"}), "JOHN", "NEW", "maple7", true,
     Lines({"", kNotFound}), std::nullopt},
    {"the caller's own line after a longer name's", Lines({"JOHN SMITH MAPLE7", "JOHN OAK44"}),
     "JOHN", "NEW", "OAK44", true, Lines({"", kGranted}), Lines({"JOHN SMITH MAPLE7"})},
    {"a longer name's code on the caller's own line", Lines({"JOHN SMITH MAPLE7", "JOHN OAK44"}),
     "JOHN", "NEW", "MAPLE7", true, Lines({"", kIncorrect}), std::nullopt},
    {"a word of the caller's own name on the line", Lines({"JOHN SMITH OLD1 ABCD1234"}),
     "JOHN SMITH", "NEW", "OLD1", true, Lines({"", kNotFound}), std::nullopt},
    {"a piece of the line is not the code", kList, "JOHN SMITH", "NEW", "TH A", true,
     Lines({"", kIncorrect}), std::nullopt},
    {"no line for the caller", kList, "PETER PAN", "NEW", "ABCD1234", true, Lines({"", kNotFound}),
     std::nullopt},
    {"no list", std::nullopt, "JOHN SMITH", "NEW", "ABCD1234", true, Lines({"", kNotFound}),
     std::nullopt},
    {"no list, malformed code", std::nullopt, "JOHN SMITH", "NEW", "AB", false,
     Lines({"", kIncorrect}), std::nullopt},
    {"150 lines, the caller on line 120", ListOf150WithCallerOn120(), "JOHN SMITH", "NEW",
     "ABCD1234", true, Lines({"", kGranted}), ListOf150Without120()},
};

TEST(UpgradeByCodeTest, EveryPathOnBothHostForms) {
  for (int version : {3, 4}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
      UpgradeCall call(version, c.name, c.profile, c.list);
      // The Enter completes the code; the single blank is there for the pause after the closing
      // screen.
      const std::string said = call.Run({std::string(c.typed) + "\r", " "});

      // The prompt, the code shown back upper-cased, then the rest.
      const std::string expected = " Please enter your upgrade code: " + UpperCase(c.typed) +
                                   "\r\n" + (c.checked ? std::string(kChecking) : "") + c.message +
                                   "\r\n\r\n";
      const bool granted = c.message.find(kGranted) != std::string::npos;
      const std::string screen(granted ? kWelcomeScreen : kFailedScreen);
      // Stops here if the output is too short, because substr with a start beyond the end would
      // throw.
      ASSERT_GE(said.size(), expected.size());
      EXPECT_EQ(said.substr(0, expected.size()), expected);
      EXPECT_EQ(said.substr(expected.size(), screen.size()), screen);
      EXPECT_NE(said.find("  Returning to main menu."), std::string::npos);

      // When a row names no new list, the old one must be unchanged byte for byte, lower case and
      // blanks included.
      EXPECT_EQ(call.List(), c.listAfter ? *c.listAfter : c.list.value_or(""));
      if (!granted) {
        // A refusal leaves no trace: the user file is identical, and neither the report nor the
        // log gets an entry.
        EXPECT_EQ(call.UserAfter(), call.UserBefore());
        EXPECT_EQ(call.Report(), "");
        EXPECT_EQ(call.Log(), "");
        continue;
      }
      const UserRecord after = call.RecordAfter();
      EXPECT_EQ(after.Line(kProfileEntry), "GOLD");
      if (version == 3) {
        EXPECT_EQ(after.Line(8), "30");
        EXPECT_EQ(after.Line(13), "line 13");
      } else {
        EXPECT_EQ(static_cast<unsigned char>(after.raw[kUpgradeWordOffset]), 30);
        // Skips the two bytes of the upgrade word and compares the rest of the record, so the
        // grant may not disturb anything behind it.
        EXPECT_EQ(after.raw.substr(kUpgradeWordOffset + 2),
                  call.UserBefore().substr(kUpgradeWordOffset + 2, kUserRecordSize));
      }
      EXPECT_NE(call.Report().find("\r\n   User was upgraded to GOLD\r\n" + std::string(65, '=')),
                std::string::npos);
      EXPECT_NE(call.Log().find("\r\n   User was upgraded to GOLD\r\n"), std::string::npos);
    }
  }
}

// A profile must equal one whole blank-separated name. "VISIT" is only part of one and "NEW
// VISITOR" spans two, and the empty profile must not match the run of blanks in " NEW   VISITOR ".
// The last row shows that the outer blanks are not required.
TEST(UpgradeByCodeTest, ProfilesAreMatchedByWholeNames) {
  const struct {
    const char* list;
    const char* profile;
    bool listed;
  } cases[] = {
      {" NEW VISITOR ", "NEW", true},
      {" NEW VISITOR ", "VISITOR", true},
      {" NEW VISITOR ", "VISIT", false},
      {" NEW VISITOR ", "NEW VISITOR", false},
      {" NEW   VISITOR ", "", false},
      {" ", "", false},
      {"NEW", "NEW", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsProfileListed(c.list, c.profile), c.listed) << c.list << "/" << c.profile;
  }
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(UpgradeByCodeTest, HangingUpWhileTypingChangesNothingAndReportsTheAttempt) {
  UpgradeCall call(3, "JOHN SMITH", "NEW", kList);
  call.Run({"abcd"});  // no Enter: the caller is gone
  EXPECT_EQ(call.List(), kList);
  EXPECT_EQ(call.UserAfter(), call.UserBefore());
  const std::string report = call.Report();
  // Unlike a refusal, hanging up does leave an entry in the report, and exactly one.
  EXPECT_EQ(CountOf(report, "   User name from record: JOHN SMITH\r\n"), 1);
  EXPECT_EQ(report.find("upgraded"), std::string::npos);
  EXPECT_EQ(call.Log().find("upgraded"), std::string::npos);
}

TEST(UpgradeByCodeTest, HangingUpOnTheGoodNewsKeepsTheUpgradeAndOneEntry) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    UpgradeCall call(version, "JOHN SMITH", "NEW", kList);
    // The line drops right after the checking line: the first byte of the
    // congratulations is never sent.
    call.Line().DropCarrierAfterWritten(
        std::string_view(" Please enter your upgrade code: ").size() +
        std::string_view("ABCD1234\r\n").size() + kChecking.size());
    const std::string said = call.Run({"abcd1234\r"});
    EXPECT_EQ(said.find("Congratulations"), std::string::npos);
    // The struck line and the saved profile show that both files are changed before the caller
    // hears of it, so a lost line cannot leave a spent code without its upgrade.
    EXPECT_EQ(call.List(), Lines({"MARY JONES QQQQ1111"}));
    EXPECT_EQ(call.RecordAfter().Line(kProfileEntry), "GOLD");
    // Counted, not just searched for: ending the call on a lost carrier must not add a second
    // entry.
    EXPECT_EQ(CountOf(call.Report(), "   User was upgraded to GOLD\r\n"), 1);
    EXPECT_EQ(CountOf(call.Report(), "   User name from record: "), 1);
    EXPECT_EQ(CountOf(call.Log(), "   User was upgraded to GOLD\r\n"), 1);
  }
}

TEST(UpgradeByCodeTest, AListThatCannotBeReadEndsInTheErrorTrapBeforeTheCodeAndGrantsNothing) {
  UpgradeCall call(3, "JOHN SMITH", "NEW", std::nullopt);
  // A directory in place of the list cannot be read as a file. The call was built without a list,
  // which leaves the path free for it.
  std::filesystem::create_directories(call.Dir().path() / "LISTS" / "MERIDANE.LST");
  const std::string said = call.Run({"abcd1234\r", " "});
  EXPECT_EQ(said.find(kUpgradePrompt), std::string::npos);
  EXPECT_EQ(said.find(kFailedScreen), std::string::npos);
  EXPECT_EQ(said.find(kWelcomeScreen), std::string::npos);
  EXPECT_NE(said.find("  Returning to main menu."), std::string::npos);
  EXPECT_EQ(call.UserAfter(), call.UserBefore());
  // No transaction entry: the one entry says why none could be taken.
  EXPECT_NE(call.Report().find("ERROR: No upgrade could be taken."), std::string::npos);
  EXPECT_EQ(call.Report().find("upgraded to"), std::string::npos);
}

// A file the upgrade's record needs that cannot be had (here a directory
// where the file or its lock should be): the caller is told before the code
// is asked for, nothing changes, the sysop reads the file's name with the
// trap's lines, and the files that can still be written say why.
TEST(UpgradeByCodeTest, AFileTheRecordNeedsThatCannotBeHadIsFoundBeforeTheCodeIsAsked) {
  // The two flags tell which of the report and the log must still carry the explanation. A blocked
  // report, or a blocked lock for it, leaves only the log; a blocked list lock leaves both.
  struct Unusable {
    const char* file;
    bool reportWritten;
    bool logWritten;
  };
  for (const Unusable& c :
       {Unusable{"TEXT/MERIDANE.RPT", false, true}, Unusable{"TEXT/MERIDANE.RPT.LCK", false, true},
        Unusable{"TEXT/MERIDANE.LOG", true, false},
        Unusable{"LISTS/MERIDANE.LST.LCK", true, true}}) {
    SCOPED_TRACE(c.file);
    const std::string list = "JOHN SMITH abcd1234\r\n";
    UpgradeCall call(4, "JOHN SMITH", "NEW", list);
    // A directory cannot be opened for writing even by root, so the fault appears whatever account
    // runs the tests.
    std::filesystem::create_directories(call.Dir().path() / c.file);
    const std::string said = call.Run({"abcd1234\r", " "});
    EXPECT_EQ(said.find(kUpgradePrompt), std::string::npos);
    EXPECT_NE(said.find(std::string(kUpgradesUnavailableLine) + "\r\n"), std::string::npos);
    EXPECT_NE(said.find("  Returning to main menu."), std::string::npos);
    EXPECT_EQ(said.find(kGranted), std::string::npos);
    EXPECT_EQ(call.UserAfter(), call.UserBefore());
    // The list keeps its lower-case code, which shows that it was not even rewritten.
    EXPECT_EQ(call.List(), list);
    EXPECT_FALSE(call.Dir().Exists("MERIDANE.JNL"));
    const std::string screen = call.SysopScreen();
    EXPECT_NE(screen.find("File access denied by DOS - check your system."), std::string::npos);
    EXPECT_NE(screen.find("The door's account "), std::string::npos);
    // The entry names the file whole (the console's line is cut at its edge).
    const std::string why = "No upgrade could be taken. The door's account " +
                            AccountOfThisProcess() + " cannot use " +
                            (call.Dir().path() / c.file).string() + " (owner ";
    const auto holdsWhy = [&](const char* name) {
      const auto path = call.Dir().path() / "TEXT" / name;
      // In two of the cases the report or the log is itself the directory made above, so it holds
      // no text to search.
      if (std::filesystem::is_directory(path)) return false;
      std::ifstream in(path, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      return bytes.find(why) != std::string::npos;
    };
    // Compared in both directions: a file marked as not writable must also lack the explanation.
    EXPECT_EQ(c.reportWritten, holdsWhy("MERIDANE.RPT"));
    EXPECT_EQ(c.logWritten, holdsWhy("MERIDANE.LOG"));
  }
}

// The user file gone once the code is struck: the file services' line, and
// the journal keeps the entry that says the code was spent.
TEST(UpgradeByCodeTest, AUserFileThatCannotBeWrittenEndsWithItsEcodeAndTheCodeSpentIsJournaled) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    UpgradeCall call(version, "JOHN SMITH", "NEW", "JOHN SMITH abcd1234\r\n");
    // Removed only now, after the constructor has loaded the record, so the code is accepted and
    // struck before the write of the user file fails.
    std::filesystem::remove(call.Dir().path() / (version == 4 ? "USERREC.BIN" : "USERINFO.DAT"));
    if (version == 3) {
      // The text file is replaced beside itself: its directory must be writable.
      std::filesystem::create_directory(call.Dir().path() / "USERINFO.DAT");
    }
    const std::string said = call.Run({"abcd1234\r", " "});
    EXPECT_EQ(said.find(kGranted), std::string::npos);
    EXPECT_NE(call.SysopScreen().find(version == 4 ? "Ecode error: 258 ; 0  0"
                                                   : "Ecode error: 261 ; 0  0"),
              std::string::npos)
        << call.SysopScreen();
    // The caller's line was the only one, so striking it leaves an empty list. The empty report
    // below shows that no upgrade is recorded when the user file could not be written.
    EXPECT_EQ(call.List(), "");
    EXPECT_TRUE(call.Dir().Exists("MERIDANE.JNL"));
    EXPECT_EQ(call.Report(), "");
  }
}

}  // namespace
}  // namespace meridane
