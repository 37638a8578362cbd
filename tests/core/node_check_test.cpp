// The node check (meridane --check) on real node directories: a good node
// passes, each kind of problem is found with its setting or file, several
// problems are all listed in start-up's order, and nothing in the node
// changes.
#include "core/node_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "door_call.h"

namespace meridane {

// Found by the test framework next to the type, so a failure shows the line.
void PrintTo(const NodeProblem& problem, std::ostream* out) {
  *out << NodeProblemLine(problem);
}

namespace {

using testing::DoorCall;

std::vector<NodeProblem> Check(DoorCall& node, std::string_view commandLine = "") {
  DosFiles files(node.node.str(), node.environment);
  return CheckNode(files, node.environment, node.clock, commandLine);
}

void Config(DoorCall& node, const std::string& text) {
  node.node.Write("MERIDANE.CFG", text);
}

void Remove(DoorCall& node, const char* name) {
  std::filesystem::remove(node.node.path() / name);
}

// A remote call on a port with its environment: COM1: in DOOR.SYS.
void Remote(DoorCall& node, std::map<std::string, std::string> environment) {
  node.SetDropFile({{1, "COM1:"}});
  for (auto& [name, value] : environment) node.environment.Set(name, value);
}

const std::string kFull = testing::kFullConfig;

TEST(NodeCheckTest, AGoodNodeHasNoProblem) {
  DoorCall local;
  EXPECT_EQ(Check(local), std::vector<NodeProblem>{});

  // A remote call on the handed-over connection, and one on a serial device.
  DoorCall handed;
  Config(handed, kFull + "FOSSIL=Y\r\n");
  Remote(handed, {{"WCPORTID", "1"}, {"WCIRQID", "0"}});
  EXPECT_EQ(Check(handed), std::vector<NodeProblem>{});

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  DoorCall serial;
  Remote(serial, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_COM1", ptsname(master)}});
  EXPECT_EQ(Check(serial), std::vector<NodeProblem>{});
  close(master);

  // Online authorisation with everything it needs.
  DoorCall online;
  online.node.Write("AUTH.SH", "#!/bin/sh\n");
  Config(online, kFull +
                     "CCBATCH=AUTH.SH REQUEST.DAT REPLY.DAT\r\nCCFORMAT=TELEPC\r\n"
                     "CCFILE=REQUEST.DAT\r\n");
  EXPECT_EQ(Check(online), std::vector<NodeProblem>{});
}

struct OneProblem {
  const char* name;
  std::function<void(DoorCall&)> arrange;
  NodeProblem expected;
  std::string commandLine = "";
};

void PrintTo(const OneProblem& c, std::ostream* out) {
  *out << c.name;
}

class NodeCheckOneProblemTest : public ::testing::TestWithParam<OneProblem> {};

TEST_P(NodeCheckOneProblemTest, IsFoundWithWhatItConcerns) {
  const OneProblem& c = GetParam();
  DoorCall node;
  c.arrange(node);
  EXPECT_EQ(Check(node, c.commandLine), std::vector<NodeProblem>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, NodeCheckOneProblemTest,
    ::testing::Values(
        OneProblem{"NoConfiguration",
                   [](DoorCall& n) { Remove(n, "MERIDANE.CFG"); },
                   {"MERIDANE.CFG", "Unable to locate MERIDANE.CFG file."}},
        // The name asked for, with the door's own message naming MERIDANE.CFG.
        OneProblem{"NamedConfigurationMissing",
                   [](DoorCall&) {},
                   {"NODE2.CFG", "Unable to locate MERIDANE.CFG file."},
                   "  node2.cfg "},
        OneProblem{"NoMode",
                   [](DoorCall& n) { Config(n, "MODE=ALL\r\nTEXTPATH=TEXT\r\n"); },
                   {"MODE=", "Config file doesn't include MODE information."}},
        OneProblem{"NoListPath",
                   [](DoorCall& n) { Config(n, "MODE=UPGRADE\r\nTEXTPATH=TEXT\r\n"); },
                   {"LISTPATH=", "Unable to parse MERIDANE.CFG file."}},
        OneProblem{"ScreenMissing",
                   [](DoorCall& n) { Remove(n, "TEXT/RENPEND.TXT"); },
                   {"TEXT\\RENPEND.TXT", "Unable to locate RENPEND.TXT file."}},
        OneProblem{"TwentyFirstExtra",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     for (int i = 0; i < 22; ++i) text += "EXTRA=5.00,More\r\n";
                     Config(n, text);
                   },
                   {"EXTRA=", "Too many ITEM/EXTRA entries in Config File."}},
        OneProblem{"MinimumBeyondSixteenBits",
                   [](DoorCall& n) { Config(n, kFull + "MINIMUM=40000\r\n"); },
                   {"MINIMUM=", "Error type: 6  has occurred."}},
        OneProblem{"BatchWithoutFormat",
                   [](DoorCall& n) {
                     n.node.Write("AUTH.SH", "#!/bin/sh\n");
                     Config(n, kFull + "CCBATCH=AUTH.SH\r\nCCFILE=REQUEST.DAT\r\n");
                   },
                   {"CCFORMAT=", "Unable to determine Credit Card data format."}},
        OneProblem{"BatchNamesNoFile",
                   [](DoorCall& n) { Config(n, kFull + "CCBATCH=NOSUCH.SH REQUEST.DAT\r\n"); },
                   {"CCBATCH=",
                    "No file matches the command: every card order would be left for the sysop "
                    "to charge."}},
        OneProblem{"BatchNamesADirectory",
                   [](DoorCall& n) {
                     Config(n, kFull + "CCBATCH=TEXT\r\nCCFORMAT=TELEPC\r\nCCFILE=REQUEST.DAT\r\n");
                   },
                   {"CCBATCH=", "The command names a directory, not a program."}},
        OneProblem{"BatchWithoutRequestFile",
                   [](DoorCall& n) {
                     n.node.Write("AUTH.SH", "#!/bin/sh\n");
                     Config(n, kFull + "CCBATCH=AUTH.SH\r\nCCFORMAT=TELEPC\r\n");
                   },
                   {"CCFILE=", "The authorisation program is run, but no request file is named."}},
        OneProblem{"NoCardAccepted",
                   [](DoorCall& n) { Config(n, kFull + "CARDLIST=89\r\n"); },
                   {"CARDLIST=", "Config file doesn't list accepted Credit Cards."}},
        OneProblem{"NoDropFile",
                   [](DoorCall& n) { Remove(n, "DOOR.SYS"); },
                   {"DOOR.SYS", "Unable to locate DOOR.SYS file."}},
        OneProblem{"NoHostConfig",
                   [](DoorCall& n) { Remove(n, "MAKEWILD.DAT"); },
                   {"MAKEWILD.DAT", "Unable to locate MAKEWILD.DAT in the DOS path."}},
        OneProblem{"UnsupportedHost",
                   [](DoorCall& n) {
                     testing::MakewildFields host;
                     host.versionText = "5.0";
                     n.node.Write("MAKEWILD.DAT", testing::MakewildImage(host));
                   },
                   {"MAKEWILD.DAT", "Unsupported MAKEWILD version: 5.0"}},
        OneProblem{"NoUserFile",
                   [](DoorCall& n) { Remove(n, "USERREC.BIN"); },
                   {"USERREC.BIN", "Unable to locate USERREC.BIN or USERINFO.DAT file."}},
        OneProblem{"LongNewSubscriptionProfile",
                   [](DoorCall& n) { Config(n, kFull + "NEWSUBSEC=LIFETIMEMEMBER\r\n"); },
                   {"NEWSUBSEC=", "Config file security profile is longer than 10 characters."}},
        OneProblem{"HandedConnectionWithoutPort",
                   [](DoorCall& n) {
                     Config(n, kFull + "FOSSIL=Y\r\n");
                     Remote(n, {{"WCPORTID", "0"}, {"WCIRQID", "0"}});
                   },
                   {"WCPORTID", "Unable to initialize FOSSIL port."}},
        OneProblem{
            "SerialPortZero",
            [](DoorCall& n) {
              Remote(n, {{"WCPORTID", "0"}, {"WCIRQID", "0"}});
            },
            {"WCPORTID", "Port number 0 opens no port: a remote caller would be sent nothing."}},
        OneProblem{"SerialDeviceMissing",
                   [](DoorCall& n) {
                     Remote(n, {{"WCPORTID", "2"},
                                {"WCIRQID", "0"},
                                {"MERIDANE_COM2", "/nonexistent/ttyUSB0"}});
                   },
                   {"MERIDANE_COM2",
                    "Unable to initialize COM port. (/nonexistent/ttyUSB0 does not exist)"}},
        // COMBASE replaces WCPORTID; a port above 4 needs its own variable.
        OneProblem{
            "PortWithoutDevice",
            [](DoorCall& n) {
              Remote(n, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"COMBASE", "760"}});
            },
            {"MERIDANE_COM760", "Unable to initialize COM port. (port 760 names no device)"}}),
    [](const ::testing::TestParamInfo<OneProblem>& param) { return param.param.name; });

TEST(NodeCheckTest, TheSysopsConsoleMustBeADevice) {
  DoorCall node;
  Config(node, kFull + "FOSSIL=Y\r\n");
  const std::string console = node.node.str() + "/DOOR.SYS";
  Remote(node, {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_CONSOLE", console}});
  EXPECT_EQ(Check(node),
            (std::vector<NodeProblem>{{"MERIDANE_CONSOLE", "The call cannot be shown there: " +
                                                               console + " is not a device"}}));
  // A local call is shown where the door runs; the variable is not used.
  node.SetDropFile({});
  EXPECT_EQ(Check(node), std::vector<NodeProblem>{});
}

TEST(NodeCheckTest, ListsEveryProblemInStartUpsOrder) {
  DoorCall node;
  node.node.Write("AUTH.SH", "#!/bin/sh\n");
  Config(node,
         "MODE=BOTH\r\n"
         "LISTPATH=.\r\n"
         "ITEM=OPEN,Gift\r\n"
         "CARDLIST=9\r\n"
         "CCBATCH=AUTH.SH\r\n"
         "UPGRADESEC=PLATINUMPLUS\r\n");
  Remove(node, "DOOR.SYS");
  const std::vector<NodeProblem> expected = {
      {"MINIMUM=", "Config file doesn't include MINIMUM for credit card."},
      {"MAXIMUM=", "Config file doesn't include MAXIMUM for credit card."},
      {"TEXTPATH=", "Unable to parse MERIDANE.CFG file."},
      // "LISTPATH=." is too short to count: the key needs two characters.
      {"LISTPATH=", "Unable to parse MERIDANE.CFG file."},
      {"CCFORMAT=", "Unable to determine Credit Card data format."},
      {"CARDLIST=", "Config file doesn't list accepted Credit Cards."},
      {"CCFILE=", "The authorisation program is run, but no request file is named."},
      {"CCREPLY=", "The authorisation program is run, but no reply file is named."},
      {"DOOR.SYS", "Unable to locate DOOR.SYS file."},
      {"UPGRADESEC=", "Config file security profile is longer than 10 characters."},
  };
  EXPECT_EQ(Check(node), expected);
}

TEST(NodeCheckTest, ListsEveryMissingScreenAndTheConnection) {
  DoorCall node;
  std::filesystem::remove_all(node.node.path() / "TEXT");
  std::filesystem::create_directory(node.node.path() / "TEXT");
  Config(node, kFull + "FOSSIL=Y\r\n");
  node.SetDropFile({{1, "COM1:"}});
  std::vector<NodeProblem> expected;
  for (const char* name : testing::kScreenNames) {
    expected.push_back(
        {std::string("TEXT\\") + name, "Unable to locate " + std::string(name) + " file."});
  }
  expected.push_back({"WCPORTID", "Environment variable WCPORTID is missing - SEE DOC"});
  expected.push_back({"WCIRQID", "Environment variable WCIRQID is missing - SEE DOC"});
  expected.push_back({"WCPORTID", "Unable to initialize FOSSIL port."});
  EXPECT_EQ(Check(node), expected);
}

// Every file of the node with its bytes.
std::map<std::string, std::string> Snapshot(const testing::ScopedTempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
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
  const auto before = Snapshot(node.node);
  EXPECT_FALSE(Check(node).empty());
  EXPECT_EQ(Snapshot(node.node), before);

  DoorCall good;
  const auto goodBefore = Snapshot(good.node);
  EXPECT_TRUE(Check(good).empty());
  EXPECT_EQ(Snapshot(good.node), goodBefore);
}

TEST(NodeCheckTest, ReportsOneLinePerProblemAndTheExitStatus) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ReportNodeCheck({{"MODE=", "Config file doesn't include MODE information."},
                             {"DOOR.SYS", "Unable to locate DOOR.SYS file."}},
                            out),
            1);
  std::rewind(out);
  char buffer[256] = {};
  const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, out);
  EXPECT_EQ(std::string(buffer, size),
            "MODE=: Config file doesn't include MODE information.\n"
            "DOOR.SYS: Unable to locate DOOR.SYS file.\n");
  std::fclose(out);

  std::FILE* empty = std::tmpfile();
  EXPECT_EQ(ReportNodeCheck({}, empty), 0);
  EXPECT_EQ(std::ftell(empty), 0);
  std::fclose(empty);
}

}  // namespace
}  // namespace meridane
