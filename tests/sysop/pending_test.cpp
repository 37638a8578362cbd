// meridane-sysop pending on a report written by real door calls: the orders
// still to charge and nothing else, as blocks, as JSON lines, with and
// without the full card number.
#include <gtest/gtest.h>

#include "support/call_checker.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::kCardNumber;
using testing::Node;
using testing::NodeOptions;

// A board whose nodes share one report: a deferred order on each of two
// nodes, an approved one, a granted upgrade and a start-up error.
class PendingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new testing::ScopedTempDir;
    const std::filesystem::path board = temp_->path() / "BOARD";
    auto options = [&](std::string caller, bool online) {
      NodeOptions o;
      o.callerName = std::move(caller);
      o.online = online;
      o.reportPath = board.string() + "/MERIDANE.RPT";
      o.logPath = board.string() + "/MERIDANE.LOG";
      return o;
    };
    deferred_ = new Node(temp_->path() / "NODE1", options("JOHN SMITH", false));
    const Node approved(temp_->path() / "NODE2", options("MARY JONES", true));
    const Node second(temp_->path() / "NODE3", options("PAUL KLEE", false));
    const Node upgraded(temp_->path() / "NODE4", options("JOHN SMITH", false));
    std::filesystem::create_directories(board);
    ASSERT_TRUE(Call(*deferred_, testing::OrderCall()));
    ASSERT_TRUE(Call(approved, testing::OrderCall()));
    ASSERT_TRUE(Call(upgraded, testing::UpgradeCall()));
    std::filesystem::remove(approved.directory() / "DOOR.SYS");
    ASSERT_TRUE(Call(approved, {}));  // " Unable to locate DOOR.SYS file."
    ASSERT_TRUE(Call(second, testing::OrderCall()));
    report_ = new std::string(ReadFile(board / "MERIDANE.RPT"));
  }
  static void TearDownTestSuite() {
    delete deferred_;
    delete report_;
    delete temp_;
  }
  void SetUp() override {
    ASSERT_NE(report_->find("ERROR:  Unable to locate DOOR.SYS file."), std::string::npos);
    ASSERT_NE(report_->find("ACCEPTED"), std::string::npos);
    ASSERT_NE(report_->find("User was upgraded to GOLD"), std::string::npos);
  }

  SysopRun Pending(std::vector<std::string> options = {}) const {
    std::vector<std::string> args = {"pending"};
    args.insert(args.end(), options.begin(), options.end());
    return RunSysopHere(deferred_->directory(), args);
  }

  // Made once: the tests only read the board.
  static inline testing::ScopedTempDir* temp_ = nullptr;
  static inline Node* deferred_ = nullptr;
  static inline std::string* report_ = nullptr;
};

TEST_F(PendingTest, ListsTheNotProcessedOrdersAndNothingElse) {
  const SysopRun run = Pending();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> ids = PendingIds(run.out);
  ASSERT_EQ(ids.size(), 2u) << run.out;
  // Oldest first; each block names its caller, item, amount, card and holder.
  const std::size_t john = run.out.find("  Caller:     JOHN SMITH\n");
  const std::size_t paul = run.out.find("  Caller:     PAUL KLEE\n");
  ASSERT_NE(john, std::string::npos) << run.out;
  ASSERT_NE(paul, std::string::npos) << run.out;
  EXPECT_LT(john, paul);
  EXPECT_EQ(run.out.find("MARY JONES"), std::string::npos) << "an accepted order is listed";
  for (const char* text :
       {"  Item:       Choice # 1: One year subscription\n", "  Amount:     $30.00\n",
        "  Card:       Visa Card ************1111  Exp: 12/29\n", "  Cardholder: JOHN SMITH\n",
        "  Address:    1 MAIN STREET\n", "              SPRINGFIELD IL 62701\n",
        "  Telephone:  217-555-0100\n"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nin\n" << run.out;
  }
  EXPECT_EQ(run.out.find(kCardNumber), std::string::npos) << "the full number without --card";
  EXPECT_EQ(ReadFile(temp_->path() / "BOARD" / "MERIDANE.RPT"), *report_) << "pending wrote";
}

TEST_F(PendingTest, CardShowsTheFullNumberAndJsonGivesOneObjectALine) {
  const SysopRun card = Pending({"--card"});
  ASSERT_EQ(card.code, 0) << card.err;
  EXPECT_NE(card.out.find("  Card:       Visa Card " + std::string(kCardNumber) + "  Exp: 12/29"),
            std::string::npos)
      << card.out;
  EXPECT_EQ(PendingIds(card.out), PendingIds(Pending().out));

  const SysopRun json = Pending({"--json", "--card"});
  ASSERT_EQ(json.code, 0) << json.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < json.out.size();) {
    const std::size_t end = json.out.find('\n', at);
    lines.push_back(json.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 2u) << json.out;
  const std::string& first = lines[0];
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first.back(), '}');
  for (std::string field :
       {"\"id\":\"" + PendingIds(card.out)[0] + "\"", std::string("\"caller\":\"JOHN SMITH\""),
        std::string("\"amount\":\"30.00\""), std::string("\"cardType\":\"Visa Card\""),
        "\"card\":\"" + std::string(kCardNumber) + "\"", std::string("\"expiry\":\"12/29\""),
        std::string("\"address\":[\"1 MAIN STREET\",\"SPRINGFIELD IL 62701\"]"),
        std::string("\"telephone\":\"217-555-0100\"")}) {
    EXPECT_NE(first.find(field), std::string::npos) << field << " in " << first;
  }
  EXPECT_NE(lines[1].find("\"caller\":\"PAUL KLEE\""), std::string::npos);
}

// An authoriser's reply is the program's text: one that holds an entry's
// closing rule and a whole entry of its own (here a deferred order of another
// caller, as the door wrote one) is copied into the approved order's entry,
// and pending lists no order of it.
TEST(PendingForgeryTest, AReplyHoldingARuleAndAWholeOrderIsNoOrderOfItsOwn) {
  testing::ScopedTempDir temp;
  NodeOptions deferred;
  deferred.callerName = "MALLORY";
  deferred.online = false;
  const Node model(temp.path() / "MODEL", deferred);
  ASSERT_TRUE(Call(model, testing::OrderCall()));
  const std::string fakeEntry = ReadFile(model.directory() / "MERIDANE.RPT");
  ASSERT_EQ(PendingIds(RunSysopHere(model.directory(), {"pending"}).out).size(), 1u);

  NodeOptions online;
  online.authoriser =
      "rm -f REQUEST.DAT\n"
      "{ printf 'APPROVED 123456\\r\\n\\r\\n%s\\r\\n' \"$(printf '=%.0s' $(seq 65))\"; "
      "cat FAKE.TXT; } > REPLY.DAT\n";
  const Node node(temp.path() / "NODE1", online);
  testing::WriteFile(node.directory() / "FAKE.TXT", fakeEntry);
  ASSERT_TRUE(Call(node, testing::OrderCall()));
  const std::string report = ReadFile(node.directory() / "MERIDANE.RPT");
  ASSERT_NE(report.find("ACCEPTED"), std::string::npos) << report;
  ASSERT_NE(report.find("MALLORY"), std::string::npos) << "the reply was not copied\n" << report;

  const SysopRun run = RunSysopHere(node.directory(), {"pending"});
  EXPECT_EQ(run.out.find("MALLORY"), std::string::npos) << run.out;
  EXPECT_TRUE(PendingIds(run.out).empty()) << run.out;
  EXPECT_TRUE(PendingIds(run.out, true).empty()) << run.out;
  const testing::EntryParse parse = testing::ParseEntries(report);
  EXPECT_TRUE(parse.fault.empty()) << parse.fault;
  EXPECT_EQ(parse.entries.size(), 1u) << report;
}

}  // namespace
}  // namespace meridane::sysop_test
