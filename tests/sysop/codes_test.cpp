// meridane-sysop codes: lines added, listed and removed in the upgrade list
// under its lock; codes added while sixteen doors grant from the same list
// are all kept, and every granted line is struck once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "hostdata/user_record.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

// The steps share one node and build on each other: lines are added, listed, one is removed, and
// the text left in the file is then handed to a second node. The order matters because the later
// checks rely on new lines going to the end of the list, behind the three the node starts with.
TEST(CodesTest, AddListRemove) {
  testing::ScopedTempDir temp;
  const Node node(temp.path() / "NODE1", NodeOptions{});
  ::chmod((node.directory() / "MERIDANE.LST").c_str(), 0640);
  auto sysop = [&](std::vector<std::string> args) { return RunSysopHere(node.directory(), args); };

  // A drawn code: 8 characters without look-alikes, a new one each time.
  std::set<std::string> drawn;
  for (const char* name : {"Ann Lee", "Bob Ray", "Cy Young"}) {
    const SysopRun run = sysop({"codes", "add", name});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string code = run.out.substr(0, run.out.size() - 1);
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(code.size(), 8u) << run.out;
    // The allowed set holds 32 characters. I, O, 0 and 1 are absent, so a caller cannot mistake
    // one for another when typing the code.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    drawn.insert(code);
  }
  // A set drops duplicates, so a size of 3 proves that no two draws were equal.
  EXPECT_EQ(drawn.size(), 3u);
  // Name and code are given in lower case and the code has a blank on each side. The tool prints
  // what it stores: " oak44 " becomes OAK44.
  const SysopRun given = sysop({"codes", "add", "dee jones", "--code", " oak44 "});
  ASSERT_EQ(given.code, 0) << given.err;
  EXPECT_EQ(given.out, "OAK44\n");

  const SysopRun list = sysop({"codes", "list"});
  ASSERT_EQ(list.code, 0) << list.err;
  // The drawn codes differ on each run, so only the fixed start and end of the output are
  // compared. Output lines end in \n, while the file itself uses \r\n.
  EXPECT_TRUE(
      list.out.starts_with("MARY JONES RIVER22\nJOHN SMITH MAPLE7\nPAUL KLEE CANVAS9\n"
                           "ANN LEE "))
      << list.out;
  EXPECT_TRUE(list.out.ends_with("\nDEE JONES OAK44\n")) << list.out;
  struct stat info {};
  ASSERT_EQ(::stat((node.directory() / "MERIDANE.LST").c_str(), &info), 0);
  // The mask 07777 drops the file type bits and keeps the permissions. The mode was set to 0640
  // before the adds, so a rewrite that fell back to a default mode would show here.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the list's mode was not kept";

  const SysopRun removed = sysop({"codes", "remove", "John Smith"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(removed.out, "JOHN SMITH MAPLE7\n");
  const std::string after = node.Read("MERIDANE.LST");
  EXPECT_TRUE(after.starts_with("MARY JONES RIVER22\r\nPAUL KLEE CANVAS9\r\nANN LEE ")) << after;
  EXPECT_TRUE(after.ends_with("\r\nDEE JONES OAK44\r\n")) << after;

  // A code the tool added is one the door grants.
  NodeOptions dee;
  dee.callerName = "DEE JONES";
  // The grant needs a node whose caller is DEE JONES, because a line counts only for the caller it
  // names. The door is given the code in lower case and must still match OAK44.
  const Node deeNode(temp.path() / "NODE2", dee);
  deeNode.Write("MERIDANE.LST", after);
  ASSERT_TRUE(Call(deeNode, testing::UpgradeCall("oak44")));
  EXPECT_EQ(ParseUserRecord(deeNode.Read("USERREC.BIN"), 4).Line(kProfileEntry), "GOLD");
  // A granted line is used up, so the name must be gone from the list after the call.
  EXPECT_EQ(deeNode.Read("MERIDANE.LST").find("DEE JONES"), std::string::npos);
}

// The list holds codes mailed to callers: one the tool starts is for the
// door's account only, whatever the umask.
TEST(CodesTest, AListTheToolCreatesIsTheOwnersOnly) {
  testing::ScopedTempDir temp;
  const Node node(temp.path() / "NODE1", NodeOptions{});
  std::filesystem::remove(node.directory() / "MERIDANE.LST");
  // The umask belongs to the whole process, so it is put back before the first ASSERT, which would
  // leave the test early on failure. With 022 a file created as 0666 would end up 0644, so 0600
  // shows that the tool asks for the narrow mode itself.
  const ::mode_t umask = ::umask(022);
  const SysopRun run = RunSysopHere(node.directory(), {"codes", "add", "Ann Lee"});
  ::umask(umask);
  ASSERT_EQ(run.code, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(::stat((node.directory() / "MERIDANE.LST").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A line whose name only begins with the caller's is another caller's: the
// tool adds JOHN's line beside JOHN SMITH's and removes each alone, and the
// door takes each for its own caller.
TEST(CodesTest, ALineIsTheOneWhoseNameIsTheWholeName) {
  testing::ScopedTempDir temp;
  NodeOptions john;
  // JOHN is a prefix of JOHN SMITH, whose line stands first in the list, so a search by prefix
  // would hit the wrong line.
  john.callerName = "JOHN";
  const Node node(temp.path() / "NODE1", john);
  node.Write("MERIDANE.LST", "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\n");
  auto sysop = [&](std::vector<std::string> args) { return RunSysopHere(node.directory(), args); };

  const SysopRun added = sysop({"codes", "add", "john", "--code", "oak44"});
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.out, "OAK44\n");
  EXPECT_EQ(node.Read("MERIDANE.LST"), "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\nJOHN OAK44\r\n");

  // Now that JOHN has a line of his own, a second is refused.
  const SysopRun again = sysop({"codes", "add", "JOHN"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("the door already takes the line 'JOHN OAK44' for JOHN"),
            std::string::npos)
      << again.err;

  // The code JOHN SMITH was mailed is not JOHN's, his own is.
  ASSERT_TRUE(Call(node, testing::UpgradeCall("MAPLE7")));
  // The call itself ends normally, but the profile stays NEWUSER and the list is unchanged to the
  // byte: a refused code costs nobody a line.
  EXPECT_EQ(ParseUserRecord(node.Read("USERREC.BIN"), 4).Line(kProfileEntry), "NEWUSER");
  EXPECT_EQ(node.Read("MERIDANE.LST"), "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\nJOHN OAK44\r\n");

  const SysopRun removed = sysop({"codes", "remove", "JOHN"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(removed.out, "JOHN OAK44\n");
  EXPECT_EQ(node.Read("MERIDANE.LST"), "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\n");
  const SysopRun smith = sysop({"codes", "remove", "JOHN SMITH"});
  ASSERT_EQ(smith.code, 0) << smith.err;
  EXPECT_EQ(smith.out, "JOHN SMITH MAPLE7\n");
  EXPECT_EQ(node.Read("MERIDANE.LST"), "MARY JONES RIVER22\r\n");
}

TEST(CodesTest, BadInputChangesNothing) {
  testing::ScopedTempDir temp;
  const Node node(temp.path() / "NODE1", NodeOptions{});
  const std::string list = node.Read("MERIDANE.LST");
  // One row is a command line, its expected exit status and a fragment that must occur in the
  // error text. Status 1 goes with names and with what the list holds, 2 with wrong usage or an
  // unacceptable code.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // Some rows break more than one rule, and the message shows which is reported: ANN is part of
  // ANN LEE but is refused for having 3 characters, while LEEW has the required 4 and is refused
  // as part of LEEWARD.
  const std::vector<Case> cases = {
      {{"codes", "add", "JOHN SMITH"}, 1, "the door already takes the line 'JOHN SMITH MAPLE7'"},
      {{"codes", "add", "JOHN SMITH,"}, 1, "cannot read the name 'JOHN SMITH,' back"},
      {{"codes", "add", ",JOHN"}, 1, "cannot read the name ',JOHN' back"},
      {{"codes", "add", "ANN LEE", "--code", "ANN"}, 2, "at least 4 characters"},
      {{"codes", "add", "ANN LEE", "--code", "AB/CD"}, 2, "no /"},
      {{"codes", "add", "ANN LEE", "--code", "TWO WORDS"}, 2, "a code is one word"},
      {{"codes", "add", "ANN LEEWARD", "--code", "LEEW"}, 2, "part of the caller's name"},
      {{"codes", "add", "  "}, 1, "give the caller's name"},
      {{"codes", "add", "ANN", "LEE"}, 2, "as one argument"},
      {{"codes", "remove", "NOBODY HERE"}, 1, "no line for NOBODY HERE"},
      {{"codes", "remove", "JOHN"},
       1,
       "no line for JOHN in " + (node.directory() / "MERIDANE.LST").string() +
           ": the line 'JOHN SMITH MAPLE7' is for JOHN SMITH (give the caller's whole name); "
           "nothing changed"},
      {{"codes", "remove", "John Smi"}, 1, "the line 'JOHN SMITH MAPLE7' is for JOHN SMITH"},
      {{"codes", "remove", "SMITH"}, 1, "no line for SMITH in "},
      {{"codes", "list", "--code", "X"}, 2, "--code is for add"},
      {{"codes", "lists"}, 2, "unknown action lists"},
      {{"codes"}, 2, "give add, list or remove"},
  };
  for (const Case& c : cases) {
    // The trace label is the action and its first argument, such as "add JOHN SMITH,". Rows with
    // fewer than three words use their last one, so the lone "codes" row is not read past its end.
    SCOPED_TRACE(c.args.size() > 2 ? c.args[1] + " " + c.args[2] : c.args.back());
    const SysopRun run = RunSysopHere(node.directory(), c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Comparing with the first snapshot after each row also means that every row starts from the
    // same list.
    EXPECT_EQ(node.Read("MERIDANE.LST"), list);
  }
  // Without a list, list and remove must fail and must not create one. Only add may start a new
  // file.
  std::filesystem::remove(node.directory() / "MERIDANE.LST");
  for (const char* action : {"list", "remove"}) {
    std::vector<std::string> args = {"codes", action};
    if (std::string(action) == "remove") args.push_back("JOHN SMITH");
    const SysopRun run = RunSysopHere(node.directory(), args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no upgrade list "), std::string::npos) << run.err;
    EXPECT_FALSE(node.Exists("MERIDANE.LST"));
  }
}

// Sixteen callers redeem their codes on sixteen nodes while four sysops add
// codes to the same list.
TEST(CodesTest, CodesAddedWhileDoorsGrantAreAllKept) {
  testing::ScopedTempDir temp;
  const std::filesystem::path board = temp.path() / "BOARD";
  std::string list;
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 16; ++i) {
    NodeOptions options;
    // Starting at 10 gives every number two digits (10 to 25), so no caller's name is the
    // beginning of another's.
    options.callerName = "GRANTED CALLER " + std::to_string(10 + i);
    // All nodes point at one board directory, so the sixteen doors and the sysops compete for the
    // same list, report and log.
    options.listPath = board.string() + "/";
    options.reportPath = board.string() + "/MERIDANE.RPT";
    options.logPath = board.string() + "/MERIDANE.LOG";
    nodes.push_back(std::make_unique<Node>(temp.path() / ("NODE" + std::to_string(i)), options));
    list += options.callerName + " CODE" + std::to_string(1000 + i) + "\r\n";
  }
  testing::WriteFile(board / "MERIDANE.LST", list);

  std::atomic<int> callsEnded = 0;
  std::vector<std::thread> calls;
  for (int i = 0; i < 16; ++i) {
    calls.emplace_back([&, i] {
      EXPECT_TRUE(Call(*nodes[i], testing::UpgradeCall("CODE" + std::to_string(1000 + i))));
      // EXPECT_TRUE does not leave the thread on failure, so a failed call is counted too and the
      // sysops' loops still see 16.
      ++callsEnded;
    });
  }
  // Four sysops at once, each adding codes until every call has ended (six
  // each at least, fifty at most), so that adds and grants meet at the list's lock.
  std::mutex mutex;
  // Four threads append here, so the vector is touched only under the mutex until they have been
  // joined.
  std::vector<std::string> added;
  std::atomic<int> addsWhileGranting = 0;
  std::vector<std::thread> sysops;
  for (int s = 0; s < 4; ++s) {
    sysops.emplace_back([&, s] {
      // Rounds 0 to 5 always run. Rounds 6 to 49 run only while a call is still open, which bounds
      // the loop even if a call hangs.
      for (int i = 0; i < 6 || (callsEnded < 16 && i < 50); ++i) {
        // Sampled before the add, so a counted add began while at least one call had not ended.
        const bool granting = callsEnded < 16;
        const std::string name = "ADDED CALLER " + std::to_string(s) + " " + std::to_string(i);
        const SysopRun run = RunSysopTool(nodes[0]->directory(), {"codes", "add", name});
        EXPECT_EQ(run.code, 0) << run.err;
        if (granting) ++addsWhileGranting;
        const std::lock_guard<std::mutex> hold(mutex);
        // The line is rebuilt as the list should hold it: the name, a space and the printed code
        // without its newline.
        added.push_back(name + " " + run.out.substr(0, run.out.size() - 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  for (std::thread& call : calls) call.join();
  // After both joins no thread uses the captured locals, and the vector can be read without the
  // mutex.
  for (std::thread& sysop : sysops) sysop.join();

  for (const auto& node : nodes) {
    EXPECT_EQ(ParseUserRecord(node->Read("USERREC.BIN"), 4).Line(kProfileEntry), "GOLD")
        << node->options().callerName;
  }
  // Nothing but the added lines is left, each once.
  const std::string after = ReadFile(board / "MERIDANE.LST");
  // A multiset keeps repeats, so a line written twice is counted as 2 instead of being hidden.
  std::multiset<std::string> lines;
  // Each pass takes the text up to the next \r\n and steps 2 past it. A last line cut short has no
  // \r\n and fails the ASSERT.
  for (std::size_t at = 0; at < after.size();) {
    const std::size_t end = after.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << after;
    lines.insert(after.substr(at, end - at));
    at = end + 2;
  }
  const std::multiset<std::string> expected(added.begin(), added.end());
  // The two loops look in opposite directions: the first finds added lines that were lost or
  // doubled, the second finds lines nobody added, such as a granted one that was not struck.
  for (const std::string& line : expected) EXPECT_EQ(lines.count(line), 1u) << line << " lost";
  for (const std::string& line : lines) EXPECT_EQ(expected.count(line), 1u) << line << " left";
  // The overlap is printed and not asserted, because how many adds meet a running call depends on
  // scheduling.
  std::printf(
      "%zu codes added by four sysops while 16 doors granted (%d while calls ran): "
      "all kept, every granted line struck\n",
      added.size(), addsWhileGranting.load());
}

}  // namespace
}  // namespace meridane::sysop_test
