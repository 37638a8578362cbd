// The door killed (SIGKILL) while its authoriser runs: by a shell-script
// authoriser that kills its door before it answers, or once its reply is
// written. The next start on the node writes the order's entries from what
// the authoriser left, removes the request that holds the card number, and
// leaves the caller's record as it was; the node is then consistent
// (support/consistency.h).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/sweep.h"

namespace meridane::testing {
namespace {

// The lines of the order's entry in `file` that the recovery wrote (the
// first entry of the file), or nothing.
std::vector<std::string> FirstEntry(const Node& node, const char* file) {
  const EntryParse parse = ParseEntries(node.Read(file));
  if (!parse.fault.empty() || parse.entries.empty()) return {};
  return parse.entries.front().lines;
}

bool HasLine(const std::vector<std::string>& lines, std::string_view line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

TEST(AuthoriserKillTest, TheNextStartWritesTheOrderFromWhatTheAuthoriserLeft) {
  const Scenario scenario{"OrderOnVersion4", CallKind::Order, 4};
  const std::string charge = "echo charged >> \"../$(basename \"$PWD\").charges\"\n";
  const struct {
    const char* name;
    std::string authoriser;  // kills its door ($PPID) at the point named
    std::string result;      // the recovered entry's result line
    std::vector<std::string> reportLines;
    std::vector<std::string> logLines;
  } cases[] = {
      {"before the reply",
       "kill -KILL $PPID\n",
       "   Transaction result: NOT PROCESSED",
       {"   Card Used: Visa Card " + std::string(kCardNumber) + ",  Exp: 12/29",
        "   The door stopped while the authorisation program ran and no reply was found: its "
        "result is not known and the card may have been charged."},
       {"   Card Used: Visa Card ************1111,  Exp: 12/29",
        "   The door stopped while the authorisation program ran and no reply was found: its "
        "result is not known and the card may have been charged."}},
      {"after the reply",
       charge + "printf 'APPROVED 123456\\r\\nCARD ENDING 1111\\r\\n' > REPLY.DAT\n"
                "kill -KILL $PPID\n",
       "   Transaction result: ACCEPTED",
       {"   Card Used: Visa Card ************1111,  Exp: 12/29",
        "   Authorization response: APPROVED 123456"},
       {"   Card Used: Visa Card ************1111,  Exp: 12/29",
        "   Authorization response: APPROVED 123456"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Board board(scenario);
    NodeOptions options = OptionsOf(scenario);
    const std::string approving = options.authoriser;
    // The request is left where the door wrote it, as a real authoriser may.
    options.authoriser = c.authoriser + "sleep 5\n";
    const Node node = board.FreshNode(0, options);
    const Snapshot before = TakeSnapshot(node.directory());
    {
      ChildProgram door(node.FastCall(kSweepClockRate));
      const CallResult call = PlayCall(door, OrderCall());
      ASSERT_TRUE(call.end && call.end->killedBy(SIGKILL)) << call.Describe();
    }
    ASSERT_TRUE(node.Exists("MERIDANE.JNL"));
    ASSERT_TRUE(node.Exists("REQUEST.DAT"));
    // Nothing was written for the order yet, and the record is as it was.
    EXPECT_TRUE(FirstEntry(node, "MERIDANE.RPT").empty());
    EXPECT_EQ(node.Read(node.UserFile()), before.at(node.UserFile()).bytes);

    // The next call, with an authoriser that approves.
    node.Write("AUTHORIZE.SH", "#!/bin/sh\n" + approving);
    std::filesystem::permissions(node.directory() / "AUTHORIZE.SH", std::filesystem::perms(0755));
    ChildProgram door(node.FastCall(kSweepClockRate));
    const CallResult call = PlayCall(door, OrderCall());
    ASSERT_TRUE(call.EndedWell()) << call.Describe();

    EXPECT_FALSE(node.Exists("REQUEST.DAT"));
    EXPECT_FALSE(node.Exists("MERIDANE.JNL"));
    const std::vector<std::string> report = FirstEntry(node, "MERIDANE.RPT");
    const std::vector<std::string> log = FirstEntry(node, "MERIDANE.LOG");
    for (const auto& [lines, expected] :
         {std::pair{report, c.reportLines}, std::pair{log, c.logLines}}) {
      EXPECT_TRUE(HasLine(lines, "   User name from record: JOHN SMITH"));
      EXPECT_TRUE(HasLine(lines, "   Choice # 1: One year subscription"));
      EXPECT_TRUE(HasLine(lines, "   Amount charged: $30.00"));
      EXPECT_TRUE(HasLine(lines, c.result));
      EXPECT_TRUE(HasLine(lines,
                          "   Written on recovery: the door stopped before writing this "
                          "entry."));
      EXPECT_TRUE(HasLine(lines, "   User record changed: NO"));
      for (const std::string& line : expected) EXPECT_TRUE(HasLine(lines, line)) << line;
    }
    // The record shows the next call's order alone.
    const ConsistencyChecker consistency(CallKind::Order, 4, node.UserFile(), before);
    for (const std::string& fault :
         consistency.Check(TakeSnapshot(node.directory()), board.Charges(0))) {
      ADD_FAILURE() << fault;
    }
  }
}

}  // namespace
}  // namespace meridane::testing
