// The configuration reader and its checks, on literal files.
#include "core/config_reader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace meridane {
namespace {

// A reported problem fails the test without ending it, and the configuration is returned as far as
// it was filled. Use this only for text that should parse; tests of failing text call ParseConfig
// themselves.
DoorConfig Parse(std::string_view text) {
  DoorConfig config;
  const StartProblem problem = ParseConfig(text, config);
  EXPECT_TRUE(problem.Ok()) << problem.fatalMessage << problem.trapError;
  return config;
}

// The length rule works on the whole line: MODE=ALL has eight characters and is passed over, while
// MODE=NONE has nine. Both leave modeGiven false, so a line that names no known mode counts as no
// mode at all.
TEST(ConfigReaderTest, KeysNeedColumnOneAndALongEnoughLine) {
  struct Case {
    const char* line;
    bool credit;
    bool upgrade;
    bool given;
  } cases[] = {
      {"mode=both", true, true, true},      // keys are case-blind
      {"MODE=NONE", false, false, false},   // long enough, names no mode
      {"MODE=ALL", false, false, false},    // eight characters: too short to match
      {" MODE=BOTH", false, false, false},  // not in column 1
      {"MODE=CREDIT", true, false, true},        {"MODE=UPGRADE", false, true, true},
      {"MODE=CREDIT+UPGRADE", true, true, true},
  };
  for (const Case& c : cases) {
    const DoorConfig config = Parse(c.line);
    EXPECT_EQ(config.creditMode, c.credit) << c.line;
    EXPECT_EQ(config.upgradeMode, c.upgrade) << c.line;
    EXPECT_EQ(config.modeGiven, c.given) << c.line;
  }
}

// Each mode line can only switch a mode on. MODE=NONE in the middle doesn't clear the credit mode
// set before it.
TEST(ConfigReaderTest, ModeLinesAddUp) {
  const DoorConfig config = Parse("MODE=CREDIT\r\nMODE=NONE\r\nMODE=UPGRADE\r\n");
  EXPECT_TRUE(config.creditMode);
  EXPECT_TRUE(config.upgradeMode);
}

// The mode is 0 when nothing usable is given, 1 for NO and 2 for YES. FOSSIL=Y gives 2 whether it
// stands before or after CTSCHECK=NO, so the outcome can't depend on the order of these two keys.
TEST(ConfigReaderTest, FlowControlFromCtsCheckAndFossil) {
  struct Case {
    const char* text;
    int mode;
    bool fossil;
  } cases[] = {
      {"", 0, false},
      {"CTSCHECK=Y", 0, false},  // ten characters: ignored
      {"CTSCHECK=YES", 2, false},
      {"CTSCHECK=NO ", 1, false},
      {"CTSCHECK=NO \nFOSSIL=Y", 2, true},
      {"FOSSIL=Y\nCTSCHECK=NO ", 2, true},
      {"CTSCHECK=NO \nCTSCHECK=YES", 1, false},  // the first one counts
      {"FOSSIL=N", 0, false},
      {"fossil=yes", 2, true},
  };
  for (const Case& c : cases) {
    const DoorConfig config = Parse(c.text);
    EXPECT_EQ(config.ctsCheckMode, c.mode) << c.text;
    EXPECT_EQ(config.useFossil, c.fossil) << c.text;
  }
}

// All these values are upper-cased, but the trimming differs by key. The two paths keep their
// blanks, while the report path and the minutes lose them at both ends. Access lists are trimmed,
// have commas turned into blanks and get one blank at each end: "new, visitor" becomes " NEW
// VISITOR ", with two blanks inside because the comma already had one after it.
TEST(ConfigReaderTest, ValuesAreUpperCasedAndTrimmedAsEachKeySays) {
  const DoorConfig config = Parse(
      "TextPath=c:\\text  \r\n"
      "LISTPATH= /srv/lists\r\n"
      "UPGRADEACCESS=  new, visitor  \r\n"
      "UPGRADESEC= gold,x \r\n"
      "NEWSUBSEC=member\r\n"
      "CREDITACCESS=A,B\r\n"
      "RENEWSEC=A B\r\n"
      "UPGRADEMIN= 7.9 \r\n"
      "NEWSUBMIN=30\r\n"
      "REPORT= c:\\door\\sales.rpt \r\n"
      "LOGFILE=sales.log\r\n"
      "CCFILE=req.dat\r\n"
      "CCBATCH=auth.bat\r\n"
      "CCREJECT=bad.lst\r\n"
      "CCFORMAT=telepc\r\n"
      "CARDLIST=2,3\r\n"
      "CCREPLY=reply.dat\r\n");
  EXPECT_EQ(config.textPath, "C:\\TEXT  ");  // the rest, not trimmed
  EXPECT_EQ(config.listPath, " /SRV/LISTS");
  EXPECT_EQ(config.upgradeAccess, " NEW  VISITOR ");
  EXPECT_EQ(config.upgradeSec, " GOLD,X ");  // commas kept in a single profile
  EXPECT_EQ(config.newSubSec, " MEMBER ");
  EXPECT_EQ(config.creditAccess, " A B ");
  // A comma and a blank separate names equally well, so A,B and A B end as the same text.
  EXPECT_EQ(config.creditAccess, config.renewSec);
  // The minutes are still text after parsing, with the fraction kept. The whole numbers are read
  // from upgradeMin and newSubMin after validation.
  EXPECT_EQ(config.upgradeMinText, "7.9");
  EXPECT_EQ(config.newSubMinText, "30");
  EXPECT_EQ(config.reportPath, "C:\\DOOR\\SALES.RPT");
  EXPECT_EQ(config.logPath, "SALES.LOG");
  EXPECT_EQ(config.ccFile, "REQ.DAT");
  EXPECT_EQ(config.ccBatch, "AUTH.BAT");
  EXPECT_EQ(config.ccReject, "BAD.LST");
  EXPECT_EQ(config.ccFormat, "TELEPC");
  EXPECT_EQ(config.cardList, "2,3");
  EXPECT_EQ(config.ccReply, "REPLY.DAT");
}

// The last TEXTPATH= counts, unlike CTSCHECK=, where the first does. The misspelt key between them
// neither sets a path nor stops the reading.
TEST(ConfigReaderTest, LaterTextKeysWinAndUnknownLinesAreIgnored) {
  const DoorConfig config =
      Parse("; a comment\nTEXTPATH=C:\\ONE\nTEXPATH=C:\\MISSPELT\n\nTEXTPATH=C:\\TWO\nCCFILE=\n");
  EXPECT_EQ(config.textPath, "C:\\TWO");
  EXPECT_EQ(config.ccFile, "");
}

// A half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where rounding halves up
// would give 13 and 14. Text that doesn't start as a number, such as $5, gives 0 without a problem
// being reported.
TEST(ConfigReaderTest, AmountsRoundHalvesToEven) {
  struct Case {
    const char* line;
    int minimum;
  } cases[] = {
      {"MINIMUM=12.5", 12}, {"MINIMUM=13.5", 14}, {"MINIMUM= 10", 10},
      {"MINIMUM=$5", 0},    {"MINIMUM=-3", -3},   {"MINIMUM=32767", 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.line).minimumAmount, c.minimum) << c.line;
  // The second amount replaces the first, though it is the smaller one.
  EXPECT_EQ(Parse("MAXIMUM=500\nMAXIMUM=250").maximumAmount, 250);
}

// The range is that of a signed 16-bit number, so 32768 is the first positive value to fail. The
// problem arrives as trapError with an empty fatalMessage, which keeps it apart from the
// configuration messages. 1E9 shows that exponents are read.
TEST(ConfigReaderTest, AnAmountBeyondSixteenBitsGoesToTheErrorTrap) {
  for (const char* text : {"MINIMUM=32768", "MAXIMUM=-40000", "MAXIMUM=1E9"}) {
    DoorConfig config;
    const StartProblem problem = ParseConfig(text, config);
    EXPECT_EQ(problem.trapError, kOverflowError) << text;
    EXPECT_TRUE(problem.fatalMessage.empty()) << text;
  }
}

// Entry text is trimmed but keeps its case, unlike the other values. The indented line and the
// empty ITEM= add no entry, so two of the four item lines count.
TEST(ConfigReaderTest, CatalogueEntriesKeepTheirTextAndCounts) {
  const DoorConfig config = Parse(
      "ITEM=  30.00,One year,365  \r\n"
      "item=open,Donation\r\n"
      "  ITEM=25.00,Indented\r\n"
      "ITEM=\r\n"
      "EXTRA=OPEN,Add to your account SUBSCRIPTION BALANCE\r\n");
  // Asserted before the entries are looked at, since the checks below rely on both being filled.
  ASSERT_EQ(config.itemCount, 2);
  EXPECT_EQ(config.itemEntries[0].text, "30.00,One year,365");
  EXPECT_EQ(config.itemEntries[1].text, "open,Donation");  // case as written
  EXPECT_TRUE(config.hasItems);
  ASSERT_EQ(config.extraCount, 1);
  EXPECT_TRUE(config.hasExtras);
  // The search for OPEN is case-sensitive: the item written as "open" doesn't set the flag, as the
  // last check shows with that item alone.
  EXPECT_TRUE(config.hasOpenEntry);  // from the capital OPEN of the extra
  EXPECT_FALSE(Parse("ITEM=open,Donation").hasOpenEntry);
}

// The limit holds for each list separately, so 20 items and 20 extras fit together. With both
// lists full, one more line of either kind goes over.
TEST(ConfigReaderTest, TwentyEntriesPerListAreAcceptedAndTheTwentyFirstStops) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) {
    twenty += "ITEM=" + std::to_string(i) + ",Item\r\nEXTRA=" + std::to_string(i) + ",Extra\r\n";
  }
  const DoorConfig config = Parse(twenty);
  EXPECT_EQ(config.itemCount, 20);
  EXPECT_EQ(config.extraCount, 20);

  for (const char* more : {"ITEM=1,One more\r\n", "EXTRA=1,One more\r\n"}) {
    DoorConfig over;
    // The stop comes at once, before the overflowing MINIMUM= after it.
    const StartProblem problem = ParseConfig(twenty + more + "MINIMUM=99999\r\n", over);
    EXPECT_EQ(problem.fatalMessage, " Too many ITEM/EXTRA entries in Config File.") << more;
  }
}

// A complete configuration for both modes, and a node in which every screen
// exists unless a test removes it.
struct ValidationCase {
  std::string config;
  std::set<std::string> missing;
};

class ConfigValidationTest : public ::testing::Test {
 protected:
  // Ends in a line break so that tests can append further lines. An appended CARDLIST= replaces
  // the one here, because the later value counts.
  static constexpr const char* kBoth =
      "MODE=BOTH\nTEXTPATH=C:\\TEXT\nLISTPATH=C:\\LIST\\\nUPGRADESEC=GOLD\nNEWSUBSEC=MEMBER\n"
      "ITEM=30,One year,365\nEXTRA=10,Netmail,0 NETMAIL BALANCE\nCARDLIST=23\n";

  // Parses and then validates, returning the first problem from either step. The lambda takes the
  // place of the disk: a file exists unless its name is in `missing`, and each name asked for is
  // noted in order. Names in `missing` need the full upper-case path, since that is how the
  // configuration holds them.
  StartProblem Validate(std::string_view text, const std::set<std::string>& missing = {}) {
    // Starting afresh matters because modes and catalogue entries add up; a second call in the
    // same test would otherwise inherit those of the first.
    config_ = DoorConfig{};
    const StartProblem read = ParseConfig(text, config_);
    if (!read.Ok()) return read;
    asked_.clear();
    return ValidateConfig(config_, [&](std::string_view name) {
      asked_.emplace_back(name);
      return !missing.contains(std::string(name));
    });
  }

  // Holds the outcome of the latest Validate call, including the paths and codes that validation
  // fills in.
  DoorConfig config_;
  // File names in the order validation asked for them; cleared only when the parse succeeded.
  std::vector<std::string> asked_;
};

TEST_F(ConfigValidationTest, ACompleteConfigurationPassesAndCompletesItsPaths) {
  ASSERT_TRUE(Validate(kBoth).Ok());
  EXPECT_EQ(config_.textPath, "C:\\TEXT\\");
  EXPECT_EQ(config_.listPath, "C:\\LIST\\");  // already ends in one
  EXPECT_EQ(config_.listFilePath, "C:\\LIST\\MERIDANE.LST");
  EXPECT_EQ(config_.screens.ordPend, "C:\\TEXT\\ORDPEND.TXT");
  // A digit in CARDLIST= is the index it switches on, so 23 sets places 2 and 3.
  const AcceptedCards visaAndMasterCard = {false, false, true, true, false, false, false, false};
  EXPECT_EQ(config_.acceptedCards, visaAndMasterCard);
  // The lambda would confirm any file here, but kBoth names no CCREJECT= list.
  EXPECT_FALSE(config_.rejectListPresent);
  EXPECT_EQ(config_.ccFormatCode, 0);
  // A host path ending in its own separator gets no second one.
  ASSERT_TRUE(Validate("MODE=UPGRADE\nTEXTPATH=/srv/text/\nLISTPATH=/srv\nUPGRADESEC=GOLD\n").Ok());
  EXPECT_EQ(config_.textPath, "/SRV/TEXT/");
  // The separator added is a backslash even after a path written with forward slashes.
  EXPECT_EQ(config_.listFilePath, "/SRV\\MERIDANE.LST");
}

// Where a case has two faults, the message shows which check comes first. Taking away both
// WELCOME.TXT and FAILED.TXT reports WELCOME.TXT, and the next cases chain on in the same way
// through SUBINFO.TXT and NEWSUB.TXT to ORDER.TXT. The card lists 89 and 0,8 fail because none of
// 0, 8 and 9 counts as a card.
TEST_F(ConfigValidationTest, EveryFailureInItsOrder) {
  const std::string both = kBoth;
  const std::string credit = "MODE=CREDIT\nTEXTPATH=C:\\TEXT\nCARDLIST=2\n";
  struct Case {
    std::string text;
    std::set<std::string> missing;
    std::string message;
  } cases[] = {
      {"TEXTPATH=C:\\TEXT\n", {}, " Config file doesn't include MODE information."},
      {"MODE=NONE\nTEXTPATH=C:\\TEXT\n", {}, " Config file doesn't include MODE information."},
      // An OPEN entry needs both bounds, in either mode, before anything else.
      {"MODE=UPGRADE\nITEM=OPEN,Gift\n",
       {},
       " Config file doesn't include MINIMUM for credit card."},
      {"MODE=UPGRADE\nITEM=OPEN,Gift\nMINIMUM=5\n",
       {},
       " Config file doesn't include MAXIMUM for credit card."},
      {"MODE=UPGRADE\nLISTPATH=C:\\L\n", {}, " Unable to parse MERIDANE.CFG file."},
      {"MODE=UPGRADE\nTEXTPATH=C:\\T\n", {}, " Unable to parse MERIDANE.CFG file."},
      // An upgrade or a new subscription needs the profile it gives.
      {"MODE=UPGRADE\nTEXTPATH=C:\\T\nLISTPATH=C:\\L\n",
       {},
       " Config file doesn't include UPGRADESEC information."},
      {"MODE=UPGRADE\nTEXTPATH=C:\\T\nLISTPATH=C:\\L\nUPGRADESEC= \n",
       {},
       " Config file doesn't include UPGRADESEC information."},
      {"MODE=CREDIT\nTEXTPATH=C:\\T\nITEM=5,Month\nCARDLIST=2\n",
       {},
       " Config file doesn't include NEWSUBSEC information."},
      {both,
       {"C:\\TEXT\\WELCOME.TXT", "C:\\TEXT\\FAILED.TXT"},
       " Unable to locate WELCOME.TXT file."},
      {both,
       {"C:\\TEXT\\FAILED.TXT", "C:\\TEXT\\SUBINFO.TXT"},
       " Unable to locate FAILED.TXT file."},
      {both,
       {"C:\\TEXT\\SUBINFO.TXT", "C:\\TEXT\\NEWSUB.TXT"},
       " Unable to locate SUBINFO.TXT file."},
      {both, {"C:\\TEXT\\BADCARD.TXT"}, " Unable to locate BADCARD.TXT file."},
      {both, {"C:\\TEXT\\EXPCARD.TXT"}, " Unable to locate EXPCARD.TXT file."},
      {both, {"C:\\TEXT\\NEWSUB.TXT", "C:\\TEXT\\ORDER.TXT"}, " Unable to locate NEWSUB.TXT file."},
      {both, {"C:\\TEXT\\RENEW.TXT"}, " Unable to locate RENEW.TXT file."},
      {both, {"C:\\TEXT\\NEWPEND.TXT"}, " Unable to locate NEWPEND.TXT file."},
      {both, {"C:\\TEXT\\RENPEND.TXT"}, " Unable to locate RENPEND.TXT file."},
      {both, {"C:\\TEXT\\ORDINFO.TXT"}, " Unable to locate ORDINFO.TXT file."},
      {both, {"C:\\TEXT\\ORDER.TXT"}, " Unable to locate ORDER.TXT file."},
      {both, {"C:\\TEXT\\ORDPEND.TXT"}, " Unable to locate ORDPEND.TXT file."},
      {credit, {}, " Config file doesn't include ITEM/EXTRA information."},
      {both + "CCBATCH=C:\\AUTH.BAT\n", {}, " Unable to determine Credit Card data format."},
      {both + "CCBATCH=C:\\AUTH.BAT\nCCFORMAT=OTHER\n",
       {},
       " Unable to determine Credit Card data format."},
      {both + "CARDLIST=89\n", {}, " Config file doesn't list accepted Credit Cards."},
      {both + "CARDLIST=0,8\n", {}, " Config file doesn't list accepted Credit Cards."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Validate(c.text, c.missing).fatalMessage, c.message) << c.text;
  }
}

TEST_F(ConfigValidationTest, EachModeChecksOnlyItsOwnFiles) {
  // Upgrade only: no catalogue, cards or ordering screens are needed.
  ASSERT_TRUE(Validate("MODE=UPGRADE\nTEXTPATH=C:\\T\nLISTPATH=C:\\L\nUPGRADESEC=GOLD\n",
                       {"C:\\T\\SUBINFO.TXT", "C:\\T\\NEWSUB.TXT"})
                  .Ok());
  // Comparing the whole list proves more than a pass would: no other file was even asked for.
  EXPECT_EQ(asked_, (std::vector<std::string>{"C:\\T\\WELCOME.TXT", "C:\\T\\FAILED.TXT"}));
  // Credit only: no list path and no upgrade screens; extras only need their own.
  ASSERT_TRUE(Validate("MODE=CREDIT\nTEXTPATH=C:\\T\nEXTRA=5,Gift\nCARDLIST=1\n",
                       {"C:\\T\\WELCOME.TXT", "C:\\T\\NEWSUB.TXT"})
                  .Ok());
  // Without the upgrade mode the list file's name stays empty, so code that uses it must belong to
  // that mode.
  EXPECT_EQ(config_.listFilePath, "");
}

// The same batch file and unknown format stop the start when the file exists, as in the test
// above. Here the file is missing, so the format is passed over and its code stays 0; TELEPC with
// the file present gives 1.
TEST_F(ConfigValidationTest, BatchFileDecidesWhetherTheFormatIsChecked) {
  const std::string both = kBoth;
  // No batch file: any format (or none) is fine.
  ASSERT_TRUE(Validate(both + "CCBATCH=C:\\AUTH.BAT\nCCFORMAT=OTHER\n", {"C:\\AUTH.BAT"}).Ok());
  EXPECT_EQ(config_.ccFormatCode, 0);
  // A batch file with its arguments is found by its first word.
  ASSERT_TRUE(
      Validate(both + "CCBATCH=C:\\AUTH.BAT -Q\nCCFORMAT=TELEPC\nCCREJECT=C:\\BAD.LST\n").Ok());
  EXPECT_EQ(config_.ccFormatCode, 1);
  EXPECT_TRUE(config_.rejectListPresent);
}

// Rounding goes towards the lower number, not towards zero: -2.5 gives -3. The length is tested on
// the text, so 9999 passes with four characters and 12345 becomes 0 instead of overflowing.
TEST_F(ConfigValidationTest, MinutesTextsAreRoundedDownAndLongOnesCountAsNone) {
  struct Case {
    const char* value;
    int minutes;
  } cases[] = {{"7.9", 7}, {"12345", 0}, {"9999", 9999}, {"", 0}, {"-2.5", -3}};
  for (const Case& c : cases) {
    ASSERT_TRUE(
        Validate(std::string(kBoth) + "UPGRADEMIN=" + c.value + "\nNEWSUBMIN=" + c.value + "\n")
            .Ok());
    EXPECT_EQ(config_.upgradeMin, c.minutes) << c.value;
    EXPECT_EQ(config_.newSubMin, c.minutes) << c.value;
  }
  // Four characters can still be too large for the field.
  EXPECT_EQ(Validate(std::string(kBoth) + "UPGRADEMIN=9E99\n").trapError, kOverflowError);
}

}  // namespace
}  // namespace meridane

namespace meridane {
namespace {

// Line numbers count from 1 and include comment lines. Only lines whose effect differs from their
// look are reported: repeated modes, further items, an empty CCREJECT= and the rounded 12.5 stay
// silent. Keys and values are quoted in upper case, so ctscheck=yes is listed as CTSCHECK=.
TEST(ConfigLineWarningsTest, LinesStartUpPassesOverOrReadsOtherwiseThanTheyLook) {
  const std::string text =
      "; a comment = with an equals sign\r\n"  // 1: not a key
      "MODE=CREDIT\r\n"                        // 2
      "MODE=UPGRADE\r\n"                       // 3: modes add up
      "  TEXTPATH=TEXT\r\n"                    // 4
      "XYZZY=1\r\n"                            // 5: nothing near it
      "CTSCHECK=NO\r\n"                        // 6
      "ctscheck=yes\r\n"                       // 7
      "CCREJECT=\r\n"                          // 8: an empty value says none
      "ITEM=5,Month\r\n"                       // 9
      "ITEM=6,Other\r\n"                       // 10: entries add up
      "MINIMUM=12.5\r\n"                       // 11: a number, rounded
      "NEWSUBMIN=60 minutes\r\n"               // 12
      "UPGRADEMIN=12345\r\n"                   // 13
      "=\r\n";                                 // 14
  // The order is part of the check: warnings come by line number, and the repeated key also names
  // the line whose value counts.
  const std::vector<ConfigLineWarning> expected = {
      {4, "TEXTPATH=", "blanks before the key: the line is ignored; write TEXTPATH= in column 1"},
      {5, "XYZZY=", "unknown key"},
      {7, "CTSCHECK=", "given again after line 6: the first value counts"},
      {12, "NEWSUBMIN=", "\"60 MINUTES\" is longer than 4 characters and counts as 0"},
      {13, "UPGRADEMIN=", "\"12345\" is longer than 4 characters and counts as 0"},
  };
  EXPECT_EQ(FindConfigLineWarnings(text), expected);
  // 6OO is written with two letters O. At three characters it passes the length rule, but reading
  // stops at the first letter and leaves 6; $5 stops at once and leaves 0.
  EXPECT_EQ(FindConfigLineWarnings("NEWSUBMIN=6OO\r\nMINIMUM=$5\r\n"),
            (std::vector<ConfigLineWarning>{{1, "NEWSUBMIN=", "\"6OO\" is read as 6"},
                                            {2, "MINIMUM=", "\"$5\" is read as 0"}}));
}

}  // namespace
}  // namespace meridane
