// Card data. Whatever becomes of an order (accepted, deferred, declined,
// listed as bad, cut short by a hang-up, answered by an authoriser that
// repeats the request in its reply), the full card number is only in a report
// entry of an order the sysop must still charge ("NOT PROCESSED"): never in
// the log, another report entry, standard error or any other file the call
// leaves. The report and the request file are the owner's alone (0600), also
// under a umask that would give them to everyone and when a later call writes
// them again, and a symbolic link planted at the request file's name is
// replaced, never written through.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/call_checker.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

struct CardCase {
  const char* name;
  const char* status;  // the report's result word
  bool online = true;
  const char* authoriser = nullptr;  // the authoriser's body, when not the approving one
  bool listed = false;               // the card is in the bad-card list
  bool hangUpAtExpiry = false;       // the caller hangs up after typing the number
};

void PrintTo(const CardCase& test, std::ostream* out) {
  *out << test.name;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class CardNumberTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardNumberTest, TheFullNumberIsOnlyWhereTheSysopMustChargeIt) {
  const CardCase& test = GetParam();
  testing::ScopedTempDir board;
  NodeOptions options;
  options.online = test.online;
  if (test.authoriser != nullptr) options.authoriser = test.authoriser;
  if (test.listed) options.extraConfig = "CCREJECT=BADCARDS.LST\r\n";
  const Node node(board.path() / "NODE1", options);
  if (test.listed) node.Write("BADCARDS.LST", "4111-1111-1111-1111  stolen 12/95\r\n");

  Launch launch = node.RemoteCall();
  ChildProgram door(launch);
  if (test.hangUpAtExpiry) {
    std::size_t from = 0;
    for (const Step& step : OrderCall()) {
      ASSERT_TRUE(door.WaitFor(step.prompt, milliseconds(60000), from)) << door.Screen();
      from = door.Screen().find(step.prompt, from) + step.prompt.size();
      if (step.prompt == "Expiration date [MM/YY]: ") break;
      door.Type(step.subscriptionMenu ? "S" : step.keys);
    }
    door.CloseTyping();
    ASSERT_TRUE(door.Wait(milliseconds(60000)));
  } else {
    const CallResult call = PlayCall(door, OrderCall());
    ASSERT_TRUE(call.EndedWell()) << call.Describe();
  }

  const std::string report = node.Read("MERIDANE.RPT");
  ASSERT_NE(report.find("   Transaction result: " + std::string(test.status) + "\r\n"),
            std::string::npos)
      << report;
  const EntryParse entries = ParseEntries(report);
  ASSERT_TRUE(entries.fault.empty()) << entries.fault;
  for (const Entry& entry : entries.entries) {
    std::string text;
    for (const std::string& line : entry.lines) text += line + "\n";
    if (text.find(kCardNumber) == std::string::npos) continue;
    EXPECT_NE(text.find("   Transaction result: NOT PROCESSED\n"), std::string::npos)
        << "the full number in a report entry the sysop need not charge:\n"
        << text;
  }
  for (const auto& file : std::filesystem::recursive_directory_iterator(node.directory())) {
    const std::string name = file.path().filename().string();
    if (!file.is_regular_file() || name == "MERIDANE.RPT" || name == "BADCARDS.LST") continue;
    EXPECT_EQ(Count(ReadFile(file.path()), kCardNumber), 0u) << "the full number in " << name;
  }
  EXPECT_EQ(Count(ReadFile(launch.errorFile), kCardNumber), 0u)
      << "the full number on standard error";
  EXPECT_NE(node.Read("MERIDANE.LOG").find(std::string("************") + std::string(kCardTail)),
            std::string::npos)
      << "the log names the card by its last digits";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CardNumberTest,
    ::testing::Values(
        CardCase{"Accepted", "ACCEPTED"}, CardCase{"Deferred", "NOT PROCESSED", false},
        CardCase{"Declined", "REJECTED", true,
                 "rm -f REQUEST.DAT\nprintf 'NOT APPROVED 05\\r\\n' > REPLY.DAT\n"},
        CardCase{"Listed", "FOUND IN BAD CARD LIST", true, nullptr, true},
        CardCase{"HungUpAfterTheNumber", "INVALID CARD", true, nullptr, false, true},
        // An authoriser that repeats the request line in its reply, which the
        // door copies into the report and the log.
        CardCase{"RepliedWithTheNumber", "ACCEPTED", true,
                 "line=$(head -n 1 REQUEST.DAT | tr -d '\\r')\nrm -f REQUEST.DAT\n"
                 "printf 'APPROVED 123456\\r\\nREQUEST %s\\r\\n' \"$line\" > REPLY.DAT\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The authoriser's view of the request file: its mode, and whether it is a
// link, copied into the reply and so into the report.
constexpr const char* kInspectingAuthoriser =
    "info=\"REQUEST MODE $(stat -c %a REQUEST.DAT)\"\n"
    "[ -L REQUEST.DAT ] && info=\"$info LINK\"\n"
    "rm -f REQUEST.DAT\n"
    "printf 'APPROVED 123456\\r\\n%s\\r\\n' \"$info\" > REPLY.DAT\n";

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(CardFilesTest, TheReportAndTheRequestAreTheOwnersAloneCallAfterCall) {
  testing::ScopedTempDir board;
  NodeOptions options;
  options.authoriser = kInspectingAuthoriser;
  const Node node(board.path() / "NODE1", options);
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    Launch launch = node.RemoteCall();
    launch.umask = 0;  // a sysop's umask that would give every new file to everyone
    ChildProgram door(launch);
    const CallResult result = PlayCall(door, OrderCall());
    ASSERT_TRUE(result.EndedWell()) << result.Describe();
    EXPECT_EQ(ModeOf(node.directory() / "MERIDANE.RPT"), 0600u);
    EXPECT_EQ(Count(node.Read("MERIDANE.RPT"), "REQUEST MODE 600\r\n"),
              static_cast<std::size_t>(call))
        << node.Read("MERIDANE.RPT");
  }
}

TEST(CardFilesTest, ALinkPlantedAtTheRequestNameIsReplacedNotFollowed) {
  testing::ScopedTempDir board;
  NodeOptions options;
  options.authoriser = kInspectingAuthoriser;
  const Node node(board.path() / "NODE1", options);
  // Where another user of the machine would like the card numbers to go.
  const std::filesystem::path planted = board.path() / "PLANTED.TXT";
  std::filesystem::create_symlink(planted, node.directory() / "REQUEST.DAT");

  ChildProgram door(node.RemoteCall());
  const CallResult call = PlayCall(door, OrderCall());
  ASSERT_TRUE(call.EndedWell()) << call.Describe();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(planted)))
      << "the request was written through the link";
  const std::string report = node.Read("MERIDANE.RPT");
  EXPECT_NE(report.find("REQUEST MODE 600\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("LINK"), std::string::npos) << "the authoriser found the link";
  EXPECT_NE(report.find("   Transaction result: ACCEPTED\r\n"), std::string::npos) << report;
}

// Another account of the machine plants a link at the report, to be handed
// the card numbers: the door does not follow it, and the call ends through
// the error trap with the file named for the sysop.
TEST(CardFilesTest, AnotherAccountsLinkAtTheReportEndsTheCallThroughTheErrorTrap) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another account's link needs root";
  testing::ScopedTempDir board;
  std::filesystem::permissions(board.path(), std::filesystem::perms(0755));
  const Node node(board.path() / "NODE1", NodeOptions{});
  std::filesystem::permissions(node.directory(), std::filesystem::perms(01777));
  const std::filesystem::path victim = board.path() / "VICTIM.TXT";
  WriteFile(victim, "someone else's file\n");
  const std::string at = (node.directory() / "MERIDANE.RPT").string();
  const pid_t planter = ::fork();
  if (planter == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::symlink(victim.c_str(), at.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(planter, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const Launch launch = node.RemoteCall();
  ChildProgram door(launch);
  const CallResult call = PlayCall(door, OrderCall());
  ASSERT_TRUE(call.EndedWell()) << call.Describe();
  EXPECT_EQ(ReadFile(victim), "someone else's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(at));
  const std::string sysop = ReadFile(launch.errorFile);
  EXPECT_NE(sysop.find("Refused to open " + at + ": a symbolic link of another account"),
            std::string::npos)
      << sysop;
  EXPECT_NE(sysop.find("File access denied by DOS - check your system."), std::string::npos)
      << sysop;
  EXPECT_EQ(call.screen.find("File access denied"), std::string::npos);
}

}  // namespace
}  // namespace meridane::testing
