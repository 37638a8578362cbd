// The node check (meridane --check) on real node directories: a good node
// passes, each kind of problem the core checks is found with its setting or
// file, several problems are all listed in the order a call meets them (by
// the built door, with the checks main() hands in), and nothing in the node
// changes. The order's and the upgrade's own checks are tested beside them
// (tests/ordering/order_checks_test.cpp, tests/upgrade/upgrade_checks_test.cpp).
#include "core/node_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/transaction_journal.h"
#include "support/host_files.h"
#include "support/node_check_run.h"

namespace meridane {
namespace {

using namespace testing;

// Good nodes must come out with an empty list, or the broken cases below would prove little.
// Check() returns the core's problems as values, while CheckedByTheDoor() compares what the built
// door prints and its exit status. The four nodes cover a local call, a handed-over connection, a
// serial device and online authorisation, since each takes checks the others do not reach.
TEST(NodeCheckTest, AGoodNodeHasNoProblem) {
  GoodNode local;
  // A box drawn in CP437 is no UTF-8, though some of its byte pairs are.
  local.node.Write("TEXT/WELCOME.TXT", "\xDA\xC4\xC4\xBF\r\n\xB3 Hi \xB3\r\n\xC0\xC4\xB3\xD9\r\n");
  // In the screen just written, C4 BF and C4 B3 are well-formed two-byte UTF-8, but DA followed by
  // C4 is not. A test for UTF-8 that stopped at the first good pair would warn here, so the empty
  // list shows that the whole text is judged.
  EXPECT_EQ(Check(local), std::vector<NodeProblem>{});
  EXPECT_EQ(CheckedByTheDoor(local), CheckOutput{});

  // A remote call on the handed-over connection, and one on a serial device.
  GoodNode handed;
  Config(handed, kFull + "FOSSIL=Y\r\n");
  Remote(handed, {{"WCPORTID", "1"}, {"WCIRQID", "0"}});
  EXPECT_EQ(Check(handed), std::vector<NodeProblem>{});

  // A pseudo-terminal stands in for a serial port, so the test needs no hardware. O_NOCTTY keeps
  // it from becoming the test process's controlling terminal, and grantpt() and unlockpt() must
  // both succeed before the slave side can be opened.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  GoodNode serial;
  // Port 1 is looked up in MERIDANE_COM1, which is given the slave side's path. Without FOSSIL=Y
  // the call is taken as one on a serial device and not as a handed-over connection.
  Remote(serial, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_COM1", ptsname(master)}});
  EXPECT_EQ(Check(serial), std::vector<NodeProblem>{});
  // The master stays open until the check has run: closing it hangs up the slave, and the path in
  // MERIDANE_COM1 would no longer name a usable device.
  close(master);

  GoodNode online;
  WriteAuthoriser(online);
  // The file that CCREJECT= names has to exist before the door runs, as this node is expected to
  // give no output at all.
  online.node.Write("BADCARDS.LST", "4111111111111111\r\n");
  Config(online, kOnline + "CCREJECT=BADCARDS.LST\r\n");
  EXPECT_EQ(CheckedByTheDoor(online), CheckOutput{});
}

// Names of the zone database and POSIX rules, as the C library reads them.
TEST(NodeCheckTest, AKnownTimeZoneIsNoMistake) {
  // These need no zone file, because the C library reads them as POSIX rules. The sign counts
  // westward: <+0330>-3:30 is three and a half hours ahead of UTC. In the last one, M3.5.0 and
  // M10.5.0/3 are the last Sundays of March and October, the second at 3 o'clock.
  std::vector<std::string> zones = {"", "EST5EDT", "UTC0", "<+0330>-3:30",
                                    "CET-1CEST,M3.5.0,M10.5.0/3"};
  for (const char* name : {"Europe/London", ":America/New_York", "UTC"}) {
    // A leading colon is legal in TZ but is no part of the file's name: ":America/New_York" is
    // looked for as America/New_York.
    const std::string file = std::string(name).substr(name[0] == ':' ? 1 : 0);
    // A machine without the zone database, or with a reduced one, would rightly get a warning for
    // these names, so they are tried just where their file is installed. The whole value, colon
    // included, goes into TZ.
    if (std::filesystem::exists("/usr/share/zoneinfo/" + file)) zones.push_back(name);
  }
  for (const std::string& zone : zones) {
    GoodNode node;
    node.environment.Set("TZ", zone);
    EXPECT_EQ(Check(node), std::vector<NodeProblem>{}) << zone;
  }
}

// A FIFO where a call means a regular file (a screen, the journal, the drop
// file, the configuration) would hold the door's open: --check names it as a
// problem in the very words the door's refusal of it uses.
TEST(NodeCheckTest, AFifoWhereAFileIsMeantIsNamedInTheDoorsWords) {
  for (const char* name : {"TEXT/SUBINFO.TXT", "MERIDANE.JNL", "DOOR.SYS", "MERIDANE.CFG"}) {
    SCOPED_TRACE(name);
    GoodNode node;
    const std::filesystem::path path = node.node.path() / name;
    // mkfifo() fails if the name is taken, so the good node's own file goes first. A good node has
    // no MERIDANE.JNL; remove() then returns false without throwing, and the same line serves each
    // of the names.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    MapEnvironment environment;
    const DosFiles files(node.node.str(), environment);
    // The test reads the FIFO through DosFiles itself to get the refusal text, so the expected
    // words come from the code a call uses and not from a copy kept here. The read must come back
    // with an error; one that waited for a writer would hang the test.
    ASSERT_NE(files.ReadFile(path.string()).error, 0);
    std::string refused = files.RefusedFile();
    ASSERT_TRUE(refused.starts_with(path.string() + ": not a regular file (a FIFO); fix: "))
        << refused;
    // The door's output is compared with {node} in place of the temporary directory, so the
    // refusal is brought to the same form. The path can occur more than once, in the message and
    // in its fix. The loop ends because the replacement does not contain the path.
    for (std::size_t at; (at = refused.find(node.node.str())) != std::string::npos;) {
      refused.replace(at, node.node.str().size(), "{node}");
    }
    const CheckOutput check = CheckedByTheDoor(node);
    EXPECT_EQ(check.status, 1) << check.text;
    // A search is used instead of a full comparison: the DOS name that follows differs from file
    // to file, and other lines may stand around this one. The text searched for stops at the
    // opening of the DOS name for that reason.
    EXPECT_NE(check.text.find("trust: Refused to open " + refused + " (DOS name "),
              std::string::npos)
        << check.text;
  }
}

// Lock files made by another account (a stranger on the machine): the trust
// rule refuses both, its plain file and its link, and names them with the fix.
TEST(NodeCheckTest, ALockFileOfAnotherAccountIsNamed) {
  // Giving a file to another account takes root's rights on Linux. Without them chown() would fail
  // and the test would say nothing about the check, so it is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another account";
  // The expected text prints the names that belong to this number, nobody for the user and nogroup
  // for the group. It therefore depends on the machine's account database giving those names to
  // 65534.
  constexpr uid_t kStranger = 65534;
  GoodNode node;
  // The report's default place is beside the screens.
  const std::filesystem::path lock = node.node.path() / "TEXT" / "MERIDANE.RPT.LCK";
  node.node.Write("TEXT/MERIDANE.RPT.LCK", "");
  ASSERT_EQ(::chown(lock.c_str(), kStranger, kStranger), 0);
  const std::filesystem::path link = node.node.path() / "MERIDANE.LST.LCK";
  std::filesystem::create_symlink("/tmp", link);
  // lchown() changes the link itself. A plain chown() would follow it and hand the machine's real
  // /tmp to the other account, and the link would stay root's, so there would be nothing for the
  // check to refuse.
  ASSERT_EQ(::lchown(link.c_str(), kStranger, kStranger), 0);
  // Both files are named twice: first by the trust rule with the exact fix, then by the setting
  // that leads to them, with what a call would suffer. The link is a problem because the door will
  // not follow it; the plain file gets a warning, since it could just be held locked. The problem
  // makes the status 1.
  EXPECT_EQ(
      CheckedByTheDoor(node),
      (CheckOutput{"trust: Refused to open {node}/MERIDANE.LST.LCK: a symbolic link of another "
                   "account (nobody, uid 65534); fix: remove the link (rm "
                   "'{node}/MERIDANE.LST.LCK') (DOS name \".\\MERIDANE.LST.LCK\", Linux path "
                   "\"{node}/MERIDANE.LST.LCK\")\n"
                   "trust: Refused to open {node}/TEXT/MERIDANE.RPT.LCK: file owned by nobody "
                   "(uid 65534), group nogroup, mode 0644, not the door's account (root) or root; "
                   "fix: chown root '{node}/TEXT/MERIDANE.RPT.LCK' (or replace it) (DOS name "
                   "\"TEXT\\MERIDANE.RPT.LCK\", Linux path \"{node}/TEXT/MERIDANE.RPT.LCK\")\n"
                   "LISTPATH=: The lock file is another account's symbolic link, which the door "
                   "refuses to follow: every call that needs the lock would end in the error trap. "
                   "Remove it. (DOS name \".\\MERIDANE.LST.LCK\", Linux path "
                   "\"{node}/MERIDANE.LST.LCK\")\n"
                   "warning: REPORT=: The lock file belongs to another account, which could hold "
                   "it and keep every node waiting for it; remove it, and the door makes its own, "
                   "for its account alone. (DOS name \"TEXT\\MERIDANE.RPT.LCK\", Linux path "
                   "\"{node}/TEXT/MERIDANE.RPT.LCK\")\n",
                   1}));
}

// Each BrokenNode holds a name, a function that damages a good node, the expected text and the
// expected status. Two further fields follow where needed: the configuration name given to the
// check, and whether warnings count as in a strict run. A case that leaves the status out expects
// 1, so cases with nothing but warnings state their 0.
class NodeCheckBrokenNodeTest : public ::testing::TestWithParam<BrokenNode> {};

// The whole output is compared, not searched, so an additional problem caused by the damage fails
// the case too. To keep a case readable, its function should break one thing and leave the rest of
// the node good.
TEST_P(NodeCheckBrokenNodeTest, PrintsWhatACallWouldMeet) {
  const BrokenNode& c = GetParam();
  EXPECT_EQ(PrintedForBrokenNode(c), (CheckOutput{c.output, c.status}));
}

// The name of a case becomes part of the test's name through the function at the end, so it must
// be unique and made of letters and digits, as googletest demands. Expected texts write {node} for
// the temporary directory, which differs from run to run.
INSTANTIATE_TEST_SUITE_P(
    EachMistake, NodeCheckBrokenNodeTest,
    ::testing::Values(
        // What start-up stops at.
        BrokenNode{"NoConfiguration", [](DoorCall& n) { Remove(n, "MERIDANE.CFG"); },
                   "MERIDANE.CFG: Unable to locate MERIDANE.CFG file. It was looked for as named "
                   "and along PATH. (DOS name \"MERIDANE.CFG\", Linux path "
                   "\"{node}/MERIDANE.CFG\")\n"},
        // The name asked for, with the door's own message naming MERIDANE.CFG.
        BrokenNode{"NamedConfigurationMissing", [](DoorCall&) {},
                   "NOPE.CFG: Unable to locate MERIDANE.CFG file. It was looked for as named and "
                   "along PATH. (DOS name \"NOPE.CFG\", Linux path \"{node}/NOPE.CFG\")\n",
                   1, "  nope.cfg "},
        BrokenNode{"NoMode", [](DoorCall& n) { Config(n, "MODE=ALL\r\nTEXTPATH=TEXT\r\n"); },
                   "warning: MODE=: the value \"ALL\" is too short to count: MODE= needs at least "
                   "4 characters (line 1 of MERIDANE.CFG)\n"
                   "MODE=: Config file doesn't include MODE information.\n"},
        BrokenNode{
            "NoListPath",
            [](DoorCall& n) { Config(n, "MODE=UPGRADE\r\nTEXTPATH=TEXT\r\nUPGRADESEC=GOLD\r\n"); },
            "LISTPATH=: Unable to parse MERIDANE.CFG file.\n"},
        BrokenNode{"ScreenMissing", [](DoorCall& n) { Remove(n, "TEXT/RENPEND.TXT"); },
                   "TEXTPATH=: Unable to locate RENPEND.TXT file. (DOS name "
                   "\"TEXT\\RENPEND.TXT\", Linux path \"{node}/TEXT/RENPEND.TXT\")\n"},
        // Said once, not once per screen; the default report and log are
        // there too.
        BrokenNode{"TextDirectoryMissing", [](DoorCall& n) { Remove(n, "TEXT"); },
                   "TEXTPATH=: The directory does not exist. (DOS name \"TEXT\\\", Linux path "
                   "\"{node}/TEXT\")\n"},
        BrokenNode{"TwentyFirstExtra",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     // More entries than the limit are added, yet the expected text has the
                     // message once: entries past the first one refused do not repeat it.
                     for (int i = 0; i < 22; ++i) text += "EXTRA=5.00,More\r\n";
                     Config(n, text);
                   },
                   "EXTRA=: Too many ITEM/EXTRA entries in Config File.\n"},
        BrokenNode{"MinimumBeyondSixteenBits",
                   [](DoorCall& n) { Config(n, kFull + "MINIMUM=40000\r\n"); },
                   "MINIMUM=: Error type: 6  has occurred.\n"},
        BrokenNode{"NoCardAccepted", [](DoorCall& n) { Config(n, kFull + "CARDLIST=89\r\n"); },
                   "warning: CARDLIST=: given again after line 11: the later value counts (line "
                   "13 of MERIDANE.CFG)\n"
                   "CARDLIST=: Config file doesn't list accepted Credit Cards.\n"},
        BrokenNode{"NoUpgradeProfile",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     // The 17 characters are the 11 of the key with its equals sign, the 4 of GOLD
                     // and CR LF, so the line goes without leaving a blank one. If kFull no longer
                     // held this line, find() would give npos and erase() would throw.
                     text.erase(text.find("UPGRADESEC=GOLD\r\n"), 17);
                     Config(n, text);
                   },
                   "UPGRADESEC=: Config file doesn't include UPGRADESEC information.\n"},
        BrokenNode{"UpgradeProfileMisspelt",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     // Just the key is replaced, and its value GOLD stays. The node then gets two
                     // lines for one slip: a warning that names the likely key, and the problem
                     // that the real key is missing, which is what makes the status 1.
                     text.replace(text.find("UPGRADESEC="), 11, "UPGRADSEC=");
                     Config(n, text);
                   },
                   "warning: UPGRADSEC=: unknown key; did you mean UPGRADESEC=? (line 8 of "
                   "MERIDANE.CFG)\n"
                   "UPGRADESEC=: Config file doesn't include UPGRADESEC information.\n"},
        BrokenNode{"NoNewSubscriberProfile",
                   [](DoorCall& n) { Config(n, kFull + "NEWSUBSEC= \r\n"); },
                   "warning: NEWSUBSEC=: given again after line 6: the later value counts (line "
                   "13 of MERIDANE.CFG)\n"
                   "NEWSUBSEC=: Config file doesn't include NEWSUBSEC information.\n"},
        BrokenNode{"LongNewSubscriptionProfile",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     // The value is changed in place, because a second NEWSUBSEC= at the end would
                     // add a "given again" warning, as in the case above. LIFETIMEMEMBER has 14
                     // characters against the limit of 10.
                     text.replace(text.find("NEWSUBSEC=MEMBER"), 16, "NEWSUBSEC=LIFETIMEMEMBER");
                     Config(n, text);
                   },
                   "NEWSUBSEC=: Config file security profile is longer than 10 characters.\n"},
        BrokenNode{"NoDropFile", [](DoorCall& n) { Remove(n, "DOOR.SYS"); },
                   "DOOR.SYS: Unable to locate DOOR.SYS file.\n"},
        BrokenNode{"NoHostConfig", [](DoorCall& n) { Remove(n, "MAKEWILD.DAT"); },
                   "MAKEWILD.DAT: Unable to locate MAKEWILD.DAT in the DOS path.\n"},
        BrokenNode{"UnsupportedHost",
                   [](DoorCall& n) {
                     testing::MakewildFields host;
                     // The other fields keep the defaults of a supported host, so the version text
                     // is the one thing the check can object to.
                     host.versionText = "5.0";
                     n.node.Write("MAKEWILD.DAT", testing::MakewildImage(host));
                   },
                   "MAKEWILD.DAT: Unsupported MAKEWILD version: 5.0\n"},
        BrokenNode{"NoUserFile", [](DoorCall& n) { Remove(n, "USERREC.BIN"); },
                   "USERREC.BIN: Unable to locate USERREC.BIN or USERINFO.DAT file.\n"},
        // A BBS writing a short DOOR.SYS: the expiration date is line 25.
        BrokenNode{"DropFileOfTwentyLines",
                   [](DoorCall& n) {
                     n.node.Write("DOOR.SYS",
                                  testing::DropFileText(testing::LocalCallerLines(), 20));
                   },
                   "DOOR.SYS: The drop file has 20 lines; the caller's subscription expiration "
                   "date is line 25, read as empty: a renewing member would be treated as a new "
                   "subscriber. Set the BBS to write the full DOOR.SYS.\n"},
        BrokenNode{"DropFileOfTwentyLinesWithoutRenewals",
                   [](DoorCall& n) {
                     // The same short drop file without RENEWSEC=: no renewal can go wrong through
                     // the empty date, so the finding drops to a warning and the status to 0. The
                     // 17 characters are the 9 of the key with its equals sign, the 6 of MEMBER
                     // and CR LF.
                     std::string text = kFull;
                     text.erase(text.find("RENEWSEC=MEMBER\r\n"), 17);
                     Config(n, text);
                     n.node.Write("DOOR.SYS",
                                  testing::DropFileText(testing::LocalCallerLines(), 20));
                   },
                   "warning: DOOR.SYS: The drop file has 20 lines; the caller's subscription "
                   "expiration date is line 25, read as empty. Set the BBS to write the full "
                   "DOOR.SYS.\n",
                   0},
        BrokenNode{"NoMinutesLeft",
                   [](DoorCall& n) {
                     Config(n, kFull + "FOSSIL=Y\r\n");
                     Remote(n, {{"WCPORTID", "1"}, {"WCIRQID", "0"}});
                     n.SetDropFile({{1, "COM1:"}, {19, "0"}});
                   },
                   "warning: DOOR.SYS: Line 19 gives the caller 0 minutes left: the door sets no "
                   "time limit, and the call is not ended when the caller's time runs out.\n",
                   0},
        BrokenNode{
            "UserFileCut",
            [](DoorCall& n) { std::filesystem::resize_file(n.node.path() / "USERREC.BIN", 100); },
            "USERREC.BIN: The user file holds 100 bytes, less than one 670-byte record: "
            "the caller's name and profile would read as empty, and an order or upgrade "
            "would write an entry with no caller.\n"},
        BrokenNode{"BatchWithoutFormat",
                   [](DoorCall& n) {
                     WriteAuthoriser(n);
                     Config(n, kFull + "CCBATCH=AUTH.SH\r\nCCFILE=REQUEST.DAT\r\n");
                   },
                   "CCFORMAT=: Unable to determine Credit Card data format.\n"},
        BrokenNode{"BatchKeyMisspelt",
                   [](DoorCall& n) {
                     WriteAuthoriser(n);
                     // A misspelt optional key leaves a node that can still take calls, so the
                     // warning stands alone and the status is 0. Compare UPGRADSEC= above, where
                     // the key that goes missing is itself required.
                     Config(n, kFull +
                                   "CCBACTH=AUTH.SH REQUEST.DAT REPLY.DAT\r\nCCFORMAT=TELEPC\r\n"
                                   "CCFILE=REQUEST.DAT\r\n");
                   },
                   "warning: CCBACTH=: unknown key; did you mean CCBATCH=? (line 13 of "
                   "MERIDANE.CFG)\n",
                   0},
        BrokenNode{"BatchKeyWithABlank",
                   [](DoorCall& n) {
                     WriteAuthoriser(n);
                     // The key is found in lower case and shown in capitals with its blank. This
                     // case runs strictly, so a warning by itself gives status 1.
                     Config(n, kFull +
                                   "ccbatch = AUTH.SH REQUEST.DAT REPLY.DAT\r\nCCFORMAT=TELEPC\r\n"
                                   "CCFILE=REQUEST.DAT\r\n");
                   },
                   "warning: CCBATCH =: blanks before \"=\": the line is ignored; write CCBATCH= "
                   "(line 13 of MERIDANE.CFG)\n",
                   1, "", true},
        BrokenNode{"JournalWaiting",
                   [](DoorCall& n) {
                     // JournalBytes() writes a journal the door can read back, so the next start
                     // can finish the entries and a warning is enough. The next case has a first
                     // line and nothing after it; that journal cannot be followed, and the finding
                     // becomes a problem.
                     TransactionJournal journal;
                     journal.reportPath = n.node.str() + "/TEXT/MERIDANE.RPT";
                     journal.logPath = n.node.str() + "/TEXT/MERIDANE.LOG";
                     n.node.Write("MERIDANE.JNL", JournalBytes(journal));
                   },
                   "warning: MERIDANE.JNL: An order or upgrade stopped before its report and log "
                   "entries were written: the next start of the door writes them. (DOS name "
                   "\"MERIDANE.JNL\", Linux path \"{node}/MERIDANE.JNL\")\n",
                   0},
        BrokenNode{"UnreadableJournalWaiting",
                   [](DoorCall& n) { n.node.Write("MERIDANE.JNL", "MERIDANE JOURNAL 1\r\n"); },
                   "MERIDANE.JNL: The journal of an order or upgrade that stopped cannot be read: "
                   "the next start of the door keeps it aside and follows none of it. Its order "
                   "or upgrade may have changed the user file or the list without its report and "
                   "log entries. (DOS name \"MERIDANE.JNL\", Linux path \"{node}/MERIDANE.JNL\")\n",
                   1},
        BrokenNode{
            "UnreadableJournalKeptAside",
            [](DoorCall& n) {
              // There is no MERIDANE.JNL here, just the copy kept aside, so it must be found by
              // the start of its name. The output shows the pattern with an asterisk and not the
              // name itself, which keeps the expected text independent of the ending.
              n.node.Write("MERIDANE.JNL.UNREADABLE-20261222-100000", "MERIDANE JOURNAL 1\r\n");
            },
            "MERIDANE.JNL: A journal that could not be read is kept aside: its "
            "order or upgrade may have changed the user file or the list without its "
            "report and log entries. Look at it, then remove it. (DOS name "
            "\"MERIDANE.JNL.UNREADABLE-*\", Linux path \"{node}/MERIDANE.JNL.UNREADABLE-*\")\n",
            1},
        BrokenNode{"ReplyNoEntryCopied",
                   [](DoorCall& n) {
                     Online(n);
                     // The reply lies there before any order has run, so no entry can have copied
                     // it. It is a warning because the next online order deals with the file by
                     // itself.
                     n.node.Write("REPLY.DAT", "APPROVED 123456\r\n");
                   },
                   "warning: CCREPLY=: An authoriser's reply that no entry has copied is there: "
                   "the card may have been charged; the next online order keeps it aside and "
                   "reports it. (DOS name \"REPLY.DAT\", Linux path \"{node}/REPLY.DAT\")\n",
                   0},
        BrokenNode{"ReportDirectoryMissing",
                   [](DoorCall& n) {
                     // The report and the log share the missing directory, and it is said once,
                     // under REPORT=, the first of the two that a call reaches.
                     Config(n,
                            kFull + "REPORT=LOGS\\MERIDANE.RPT\r\nLOGFILE=LOGS\\MERIDANE.LOG\r\n");
                   },
                   "REPORT=: The directory does not exist. (DOS name \"LOGS\\\", Linux path "
                   "\"{node}/LOGS\")\n"},
        BrokenNode{"ReportAndLogNotWritable",
                   [](DoorCall& n) {
                     // Nothing here changes permission bits: the directory and the file are made
                     // in the ordinary way. The refusal has to come from the answer
                     // PrintedForBrokenNode() gives on what the account may write, so the names
                     // READONLY and LOG.RO matter.
                     std::filesystem::create_directory(n.node.path() / "READONLY");
                     n.node.Write("LOG.RO", "");
                     Config(n, kFull + "REPORT=READONLY\\MERIDANE.RPT\r\nLOGFILE=LOG.RO\r\n");
                   },
                   "REPORT=: The door's account cannot write the report. (DOS name "
                   "\"READONLY\\MERIDANE.RPT\", Linux path \"{node}/READONLY/MERIDANE.RPT\")\n"
                   "LOGFILE=: The door's account cannot write the log. (DOS name \"LOG.RO\", "
                   "Linux path \"{node}/LOG.RO\")\n"},
        // The report is written under a lock file made beside it.
        BrokenNode{"ReportsLockCannotBeMade",
                   [](DoorCall& n) {
                     // Unlike in the case before, the report already exists, so the finding moves
                     // on from the report to the lock file that would have to be made beside it.
                     n.node.Write("READONLY/MERIDANE.RPT", "");
                     Config(n, kFull + "REPORT=READONLY\\MERIDANE.RPT\r\n");
                   },
                   "REPORT=: The door's account cannot make the lock file of the report, which "
                   "every call takes before writing it: give it to the door's account, or remove "
                   "it and let the door make its own. (DOS name "
                   "\"READONLY\\MERIDANE.RPT.LCK\", Linux path "
                   "\"{node}/READONLY/MERIDANE.RPT.LCK\")\n"},

        BrokenNode{"ReportAndLogOneFile",
                   [](DoorCall& n) {
                     // Both settings lead to one path, and the finding is put under LOGFILE=, the
                     // later of the two, as the report by itself is in order.
                     Config(n, kFull + "REPORT=MERIDANE.RPT\r\nLOGFILE=MERIDANE.RPT\r\n");
                   },
                   "LOGFILE=: The log is the report: every order would be entered in it twice, "
                   "and meridane-sysop pending would list each twice, to be charged twice. (DOS "
                   "name \"MERIDANE.RPT\", Linux path \"{node}/MERIDANE.RPT\")\n"},
        BrokenNode{"ScreenInUtf8",
                   [](DoorCall& n) {
                     // The byte is counted from 0: "Welcome back!" and CR LF fill bytes 0 to 14,
                     // "Caf" fills 15 to 17, and the first byte of the accented letter is byte 18.
                     n.node.Write("TEXT/RENEW.TXT",
                                  "Welcome back!\r\nCaf\xC3\xA9 \xE2\x94\x80\r\n");
                   },
                   "warning: TEXTPATH=: The screen is saved as UTF-8 (its first such character "
                   "at byte 18), and the door sends screens as CP437: CP437 callers would see "
                   "wrong characters, UTF-8 callers them encoded twice. Save it as CP437. (DOS "
                   "name \"TEXT\\RENEW.TXT\", Linux path \"{node}/TEXT/RENEW.TXT\")\n",
                   0},
        BrokenNode{"ScreenUnreadable",
                   [](DoorCall& n) {
                     // The file stays in its place without any permission, which separates this
                     // finding from a missing screen. Being found is not enough; the door's
                     // account must also be able to read it.
                     std::filesystem::permissions(n.node.path() / "TEXT" / "ORDER.TXT",
                                                  std::filesystem::perms::none);
                   },
                   "TEXTPATH=: The door's account cannot read the screen: a call that is to show "
                   "it ends there. (DOS name \"TEXT\\ORDER.TXT\", Linux path "
                   "\"{node}/TEXT/ORDER.TXT\")\n"},
        BrokenNode{"TimeZoneMisspelt", [](DoorCall& n) { n.environment.Set("TZ", "Europe/Londn"); },
                   "warning: TZ: \"Europe/Londn\" names no time zone (no file of that name in the "
                   "zone database, and no TZ rule such as EST5EDT): dates and times would be "
                   "UTC.\n",
                   0},
        BrokenNode{
            "ConsoleTheDoorCannotOpen",
            [](DoorCall& n) {
              Config(n, kFull + "FOSSIL=Y\r\n");
              // /dev/full is a device, so it passes the test that TheSysopsConsoleMustBeADevice
              // makes an ordinary file fail. What remains is the failure to open it, a warning
              // because the caller is served all the same.
              Remote(n, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_CONSOLE", "/dev/full"}});
            },
            "warning: MERIDANE_CONSOLE: The door's account cannot open /dev/full: the call "
            "would go on without being shown there.\n",
            0},
        BrokenNode{"ConsoleOfAnUnknownTerminal",
                   [](DoorCall& n) {
                     Config(n, kFull + "FOSSIL=Y\r\n");
                     // Here the device is not at fault, so the finding goes to TERM and names the
                     // console just to say where nothing would be shown.
                     Remote(n, {{"WCPORTID", "1"},
                                {"WCIRQID", "0"},
                                {"MERIDANE_CONSOLE", "/dev/null"},
                                {"TERM", "xtrem"}});
                   },
                   "warning: TERM: The terminal database cannot draw on a terminal of type "
                   "\"xtrem\": the call would go on without being shown on /dev/null.\n",
                   0},

        // The door's settings in the environment, passed over when not understood.
        BrokenNode{"SettingsTheDoorPassesOver",
                   [](DoorCall& n) {
                     // Each value fails for its own reason: a unit after the number, an unknown
                     // character set, a number that must be above 0. The character set is printed
                     // in capitals, as it is compared, while the others are quoted as they were
                     // set.
                     n.environment.Set("MERIDANE_IDLE", "5m");
                     n.environment.Set("MERIDANE_CHARSET", "latin1");
                     n.environment.Set("MERIDANE_STALL", "0");
                     n.environment.Set("MERIDANE_CCBATCH_LIMIT", "10m");
                   },
                   "warning: MERIDANE_IDLE: \"5m\" is not whole minutes: the default, 5 minutes, "
                   "is used.\n"
                   "warning: MERIDANE_CHARSET: \"LATIN1\" is none of CP437, UTF-8 and AUTO: CP437 "
                   "is used.\n"
                   "warning: MERIDANE_STALL: \"0\" is not a number of seconds above 0: the default "
                   "is used.\n"
                   "warning: MERIDANE_CCBATCH_LIMIT: \"10m\" is not a number of seconds above 0: "
                   "the default is used.\n",
                   0},
        BrokenNode{"SettingsTheDoorUnderstands",
                   [](DoorCall& n) {
                     // The counterpart of the case above: blanks around a number and small letters
                     // are accepted, and 0 is valid for MERIDANE_IDLE though not for
                     // MERIDANE_STALL. The case runs strictly, so a stray warning would show in
                     // the status as well as in the text.
                     n.environment.Set("MERIDANE_IDLE", " 0 ");
                     n.environment.Set("MERIDANE_CHARSET", "utf-8");
                     n.environment.Set("MERIDANE_STALL", "90");
                     n.environment.Set("MERIDANE_CCBATCH_LIMIT", "1200");
                   },
                   "", 0, "", true},

        // A remote node checked without the wrapper's environment.
        BrokenNode{"RemoteWithoutTheWrappersEnvironment",
                   [](DoorCall& n) {
                     Config(n, kFull + "FOSSIL=Y\r\n");
                     n.SetDropFile({{1, "COM1:"}, {19, "60"}});
                   },
                   "WCPORTID: Environment variable WCPORTID is missing. A remote call gets it from "
                   "the wrapper that starts the door: check the node with the wrapper's "
                   "environment, for example WCPORTID=1 WCIRQID=0 meridane --check\n"
                   "warning: WCIRQID: Environment variable WCIRQID is missing: the wrapper that "
                   "starts the door sets WCIRQID=0.\n"},
        BrokenNode{"HandedConnectionWithoutPort",
                   [](DoorCall& n) {
                     Config(n, kFull + "FOSSIL=Y\r\n");
                     // Port 0 gets a different message with FOSSIL=Y than without it: here the
                     // door's own words at start-up, in the next case a sentence on what the
                     // caller would see.
                     Remote(n, {{"WCPORTID", "0"}, {"WCIRQID", "0"}});
                   },
                   "WCPORTID: Unable to initialize FOSSIL port.\n"},
        BrokenNode{"SerialPortZero",
                   [](DoorCall& n) {
                     Remote(n, {{"WCPORTID", "0"}, {"WCIRQID", "0"}});
                   },
                   "WCPORTID: Port number 0 opens no port: a remote caller would be sent "
                   "nothing.\n"},
        BrokenNode{"SerialDeviceMissing",
                   [](DoorCall& n) {
                     // The port number picks the variable, so WCPORTID=2 leads to MERIDANE_COM2,
                     // and the finding is put under that variable and not under WCPORTID.
                     Remote(n, {{"WCPORTID", "2"},
                                {"WCIRQID", "0"},
                                {"MERIDANE_COM2", "/nonexistent/ttyUSB0"}});
                   },
                   "MERIDANE_COM2: Unable to initialize COM port. (/nonexistent/ttyUSB0 does not "
                   "exist)\n"},
        // COMBASE replaces WCPORTID; a port above 4 needs its own variable.
        BrokenNode{"PortWithoutDevice",
                   [](DoorCall& n) {
                     Remote(n, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"COMBASE", "760"}});
                   },
                   "MERIDANE_COM760: Unable to initialize COM port. (port 760 names no device)\n"}),
    [](const ::testing::TestParamInfo<BrokenNode>& param) { return param.param.name; });

TEST(NodeCheckTest, TheUserFileMustBeWritable) {
  GoodNode node;
  NodeCheckOptions options;
  // The test answers the question of write access itself, so the result does not depend on the
  // account that runs it; root could write the file whatever its mode. The path compared is the
  // full Linux path, not the DOS name.
  options.mayWrite = [&](const std::string& path) {
    return path != node.node.str() + "/USERREC.BIN";
  };
  const std::vector<NodeProblem> problems = Check(node, "", options);
  ASSERT_EQ(problems.size(), 1u);
  // The last 12 characters are the backslash and the 11 of USERREC.BIN. The directory before them
  // is left out of the comparison. A subject shorter than that would make substr() throw.
  EXPECT_EQ(problems[0].subject.substr(problems[0].subject.size() - 12), "\\USERREC.BIN");
  EXPECT_EQ(problems[0].message, "The door's account cannot write the user file.");
}

// The dialogues' checks come between what start-up meets and the files the
// endings write, as a call meets them.
TEST(NodeCheckTest, ChecksFromAboveTheCoreRunBeforeTheEndingsFiles) {
  GoodNode node;
  NodeCheckOptions options;
  // A check handed in sees the facts the core has gathered and adds to the same findings. It looks
  // at haveConfig and haveUser first because a broken node may have neither, and here its warning
  // also proves that both were read by the time it ran.
  options.moreChecks.push_back([](const NodeFacts& facts, NodeFindings& findings) {
    if (facts.haveConfig && facts.haveUser) findings.Warning("JOURNAL", "a test's own check");
  });
  Remove(node, "TEXT/ORDER.TXT");
  const std::vector<NodeProblem> problems = Check(node, "", options);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(NodeProblemLine(problems[1]), "warning: JOURNAL: a test's own check");

  // The same options are used again, so the handed-in check still runs. With the missing screen
  // before it and the user file after it, its place in the middle is fixed from both sides.
  options.mayWrite = [&](const std::string& path) {
    return path != node.node.str() + "/USERREC.BIN";
  };
  const std::vector<NodeProblem> withUserFile = Check(node, "", options);
  ASSERT_EQ(withUserFile.size(), 3u);
  EXPECT_EQ(NodeProblemLine(withUserFile[1]), "warning: JOURNAL: a test's own check");
  EXPECT_EQ(withUserFile[2].message, "The door's account cannot write the user file.");
}

TEST(NodeCheckTest, TheSysopsConsoleMustBeADevice) {
  GoodNode node;
  Config(node, kFull + "FOSSIL=Y\r\n");
  // DOOR.SYS is taken because it surely exists and is an ordinary file, so the finding cannot be
  // that the path is missing.
  const std::string console = node.node.str() + "/DOOR.SYS";
  Remote(node, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_CONSOLE", console}});
  EXPECT_EQ(Printed(node, Check(node), false),
            (CheckOutput{"MERIDANE_CONSOLE: The call cannot be shown there: {node}/DOOR.SYS is "
                         "not a device\n",
                         1}));
  // A local call is shown where the door runs; the variable is not used.
  node.SetDropFile({});
  // Remote()'s variables are still set at this point; the drop file alone has gone back to a local
  // caller, and that is enough for the console to be left unchecked.
  EXPECT_EQ(Check(node), std::vector<NodeProblem>{});
}

// One mistake can lead to several lines. The LISTPATH= that is too short is ignored and then
// counts as missing; an open ITEM= needs a MINIMUM= and a MAXIMUM=; the absent MAXIMUM= reads as
// $0.00 and is met again by the order's check. PLATINUMPLUS has 12 characters where 10 are
// allowed. No screen is listed, as there is no TEXTPATH= to look in.
TEST(NodeCheckTest, ListsEveryProblemInTheOrderACallMeetsThem) {
  GoodNode node;
  WriteAuthoriser(node);
  Config(node,
         "MODE=BOTH\r\n"
         "LISTPATH=.\r\n"
         "ITEM=OPEN,Gift\r\n"
         "CARDLIST=9\r\n"
         "CCBATCH=AUTH.SH\r\n"
         "UPGRADESEC=PLATINUMPLUS\r\n");
  Remove(node, "DOOR.SYS");
  EXPECT_EQ(
      CheckedByTheDoor(node),
      (CheckOutput{// "LISTPATH=." is too short to count: the key needs two characters.
                   "warning: LISTPATH=: the value \".\" is too short to count: LISTPATH= needs at "
                   "least 2 characters (line 2 of MERIDANE.CFG)\n"
                   "MINIMUM=: Config file doesn't include MINIMUM for credit card.\n"
                   "MAXIMUM=: Config file doesn't include MAXIMUM for credit card.\n"
                   "TEXTPATH=: Unable to parse MERIDANE.CFG file.\n"
                   "LISTPATH=: Unable to parse MERIDANE.CFG file.\n"
                   "NEWSUBSEC=: Config file doesn't include NEWSUBSEC information.\n"
                   "CCFORMAT=: Unable to determine Credit Card data format.\n"
                   "CARDLIST=: Config file doesn't list accepted Credit Cards.\n"
                   "DOOR.SYS: Unable to locate DOOR.SYS file.\n"
                   "UPGRADESEC=: Config file security profile is longer than 10 characters.\n"
                   "MAXIMUM=: The $0.00 maximum leaves no amount a caller could type.\n"
                   "CCFILE=: The authorisation program is run, but no request file is named.\n"
                   "CCREPLY=: The authorisation program is run, but no reply file is named.\n",
                   1}));
}

// The built door checks the upgrade list after the order's steps and
// before the report, as main() hands the checks in.
TEST(NodeCheckTest, TheDoorChecksTheDialoguesBeforeTheEndingsFiles) {
  GoodNode node;
  Remove(node, "MERIDANE.LST");
  // One mistake for each stage: the order's limits ($5.00 above $2.00), the upgrade list removed
  // above, and the report's missing directory. Moving one of these checks changes the order of the
  // lines and fails the test.
  Config(node, kFull + "ITEM=OPEN,Gift\r\nMINIMUM=5\r\nMAXIMUM=2\r\nREPORT=LOGS\\MERIDANE.RPT\r\n");
  EXPECT_EQ(
      CheckedByTheDoor(node),
      (CheckOutput{"MAXIMUM=: The $2.00 maximum is below the $5.00 minimum: no amount a caller "
                   "types could be accepted.\n"
                   "LISTPATH=: Unable to locate MERIDANE.LST: every upgrade code would be refused "
                   "(\"your name was not found in the upgrade list\"). (DOS name "
                   "\".\\MERIDANE.LST\", Linux path \"{node}/MERIDANE.LST\")\n"
                   "REPORT=: The directory does not exist. (DOS name \"LOGS\\\", Linux path "
                   "\"{node}/LOGS\")\n",
                   1}));
}

TEST(NodeCheckTest, ListsEveryMissingScreenAndTheConnection) {
  GoodNode node;
  std::filesystem::remove_all(node.node.path() / "TEXT");
  // The directory is made again, empty. Were it missing, the check would say so once and name no
  // screen, as in TextDirectoryMissing; the default report and log also need it to be there.
  std::filesystem::create_directory(node.node.path() / "TEXT");
  Config(node, kFull + "FOSSIL=Y\r\n");
  Remote(node, {{"WCPORTID", "0"}, {"WCIRQID", "0"}});
  std::string expected;
  // The expected lines follow the order of kScreenNames, so the check has to go through the
  // screens in that same order, and a screen added to the table is covered without a change here.
  for (const char* name : testing::kScreenNames) {
    expected += "TEXTPATH=: Unable to locate " + std::string(name) + " file. (DOS name \"TEXT\\" +
                name + "\", Linux path \"{node}/TEXT/" + name + "\")\n";
  }
  expected += "WCPORTID: Unable to initialize FOSSIL port.\n";
  EXPECT_EQ(Printed(node, Check(node), false), (CheckOutput{expected, 1}));
}

// Every file of the node with its bytes.
std::map<std::string, std::string> Snapshot(const testing::ScopedTempDir& dir) {
  std::map<std::string, std::string> files;
  // The directory iterator promises no order, so the entries go into a map, which sorts them by
  // their relative name. Two snapshots are then equal when the same names hold the same bytes.
  // Times and permissions are not compared.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
    // Directories are entered too, with a fixed text for their contents, so that an empty
    // directory left behind by the check would be noticed.
    files[name] = entry.is_regular_file() ? dir.Read(name) : "(directory)";
  }
  return files;
}

TEST(NodeCheckTest, ChangesNothingInTheNode) {
  // Problems that start-up would write into the report and the log, in a
  // node whose text path holds the default report and log.
  DoorCall node;
  Config(node, "MODE=BOTH\r\nTEXTPATH=TEXT\r\nLISTPATH=.\r\n");
  Remove(node, "DOOR.SYS");
  node.node.Write("REQUEST.DAT", "4111111111111111,0796,25.00\r\n");
  // The snapshot comes after the last change the test makes itself, so a difference can come just
  // from the door's run. The status 1 expected next shows that the check did meet problems, and
  // the comparison is not about a run that had nothing to report.
  const auto before = Snapshot(node.node);
  EXPECT_EQ(CheckedByTheDoor(node).status, 1);
  EXPECT_EQ(Snapshot(node.node), before);

  // A good node is tried as well because its check gets past the points where the broken one has
  // nothing to look at, down to the report, the log and their lock files, none of which may be
  // left behind.
  GoodNode good;
  const auto goodBefore = Snapshot(good.node);
  EXPECT_EQ(CheckedByTheDoor(good), CheckOutput{});
  EXPECT_EQ(Snapshot(good.node), goodBefore);
}

TEST(NodeCheckTest, WarningsCountOnlyWhenStrict) {
  GoodNode node;
  // The first two fields are the subject and the message. The two empty ones are the DOS name and
  // the Linux path, which is why no bracket follows the message in the printed line, and the last
  // field marks the problem as a warning.
  const std::vector<NodeProblem> warning = {{"CCBACTH=", "unknown key", "", "", true}};
  EXPECT_EQ(Printed(node, warning, false), (CheckOutput{"warning: CCBACTH=: unknown key\n", 0}));
  // A strict run changes the status and not the text, so the line still says "warning:". With no
  // problems at all, strictness makes no difference and the status stays 0.
  EXPECT_EQ(Printed(node, warning, true), (CheckOutput{"warning: CCBACTH=: unknown key\n", 1}));
  EXPECT_EQ(Printed(node, {}, true), (CheckOutput{"", 0}));
}

}  // namespace
}  // namespace meridane
