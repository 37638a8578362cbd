// meridane-sysop pending on a board whose report real door calls wrote, with
// the entries that must not be charged as they stand: an order written on
// recovery whose user record was not changed, an order whose authoriser was
// stopped at its deadline, one whose door was killed while its authoriser ran,
// and an authoriser's reply no entry copied. They
// are listed apart with their reasons, in text and in JSON; the exit status
// tells whether anything is listed; the key can come on standard input.
#include <gtest/gtest.h>

#include "core/transaction_journal.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

class HeldBackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new testing::ScopedTempDir;
    const std::filesystem::path board = temp_->path() / "BOARD";
    std::filesystem::create_directories(board);
    auto options = [&](std::string caller, bool online) {
      NodeOptions o;
      o.callerName = std::move(caller);
      o.online = online;
      o.reportPath = board.string() + "/MERIDANE.RPT";
      o.logPath = board.string() + "/MERIDANE.LOG";
      return o;
    };
    const std::filesystem::path report = board / "MERIDANE.RPT";
    deferred_ = new Node(temp_->path() / "NODE1", options("JOHN SMITH", false));
    ASSERT_TRUE(Call(*deferred_, testing::OrderCall()));

    // A door stopped after its entry was made and before the record was
    // written: its journal is left, the user file as it was, no entry yet.
    const Node stopped(temp_->path() / "NODE2", options("ANNA BELL", false));
    const std::string before = ReadFile(report);
    const std::string record = stopped.Read("USERREC.BIN");
    ASSERT_TRUE(Call(stopped, testing::OrderCall()));
    TransactionJournal journal;
    journal.reportPath = report.string();
    journal.reportSize = static_cast<std::int64_t>(before.size());
    journal.reportEntry = ReadFile(report).substr(before.size());
    journal.logPath = (board / "MERIDANE.LOG").string();
    journal.logEntry = "";
    journal.userPath = (stopped.directory() / "USERREC.BIN").string();
    journal.userBefore = record;
    journal.userAfter = stopped.Read("USERREC.BIN");
    ASSERT_NE(journal.userBefore, journal.userAfter);
    testing::WriteFile(report, before);
    stopped.Write("USERREC.BIN", record);
    stopped.Write(kJournalFileName, JournalBytes(journal));
    ASSERT_TRUE(Call(stopped, testing::UpgradeCall()));  // its next start recovers the entry

    // An authoriser that takes longer than its deadline.
    NodeOptions hanging = options("PAUL KLEE", true);
    hanging.authoriser = "rm -f REQUEST.DAT\nsleep 60\n";
    const Node slow(temp_->path() / "NODE3", hanging);
    ASSERT_TRUE(Call(slow, testing::OrderCall(), {"MERIDANE_CCBATCH_LIMIT=1"}));

    // A reply left by an earlier run, kept aside by the next order.
    const Node online(temp_->path() / "NODE4", options("MARY JONES", true));
    online.Write("REPLY.DAT", "APPROVED 999\r\nCARD 5500000000000004\r\n");
    ASSERT_TRUE(Call(online, testing::OrderCall()));
    // A door killed while its authoriser ran, before any reply: its next
    // start writes the order, whose result is not known.
    NodeOptions killing = options("OTTO LANG", true);
    killing.authoriser = "kill -KILL $PPID\n";
    const Node killed(temp_->path() / "NODE5", killing);
    ASSERT_FALSE(Call(killed, testing::OrderCall()));
    ASSERT_TRUE(Call(killed, testing::UpgradeCall()));
    report_ = new std::string(ReadFile(report));
  }
  static void TearDownTestSuite() {
    delete deferred_;
    delete report_;
    delete temp_;
  }
  void SetUp() override {
    for (const char* line : {"   User record changed: NO\r\n",
                             "   The authorisation program did not finish in time and was "
                             "stopped: the card may have been charged.\r\n",
                             "   Authoriser reply kept aside as ", "ACCEPTED"}) {
      ASSERT_NE(report_->find(line), std::string::npos) << line << " not in\n" << *report_;
    }
  }
  SysopRun Pending(std::vector<std::string> options = {}) const {
    std::vector<std::string> args = {"pending"};
    args.insert(args.end(), options.begin(), options.end());
    return RunSysopHere(deferred_->directory(), args);
  }

  static inline testing::ScopedTempDir* temp_ = nullptr;
  static inline Node* deferred_ = nullptr;
  static inline std::string* report_ = nullptr;
};

TEST_F(HeldBackTest, OnlyTheOrderToChargeIsListedAndTheOthersApartWithTheirReasons) {
  const SysopRun run = Pending();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(PendingIds(run.out).size(), 1u) << run.out;
  ASSERT_EQ(PendingIds(run.out, true).size(), 4u) << run.out;
  const std::size_t held = run.out.find("Held back: not to be charged as they stand\n");
  ASSERT_NE(held, std::string::npos) << run.out;
  EXPECT_LT(run.out.find("  Caller:     JOHN SMITH\n"), held);
  // Each held entry, after the header, with its reason.
  for (const auto& [who, reason] : std::vector<std::pair<std::string, std::string>>{
           {"  Caller:     ANNA BELL\n",
            "the user record was not changed: the caller was given "
            "nothing"},
           {"  Caller:     PAUL KLEE\n",
            "the authoriser was stopped at its deadline and may have charged the card"},
           {"  Caller:     OTTO LANG\n",
            "its door stopped while the authoriser ran and no reply was found: the card may have "
            "been charged"},
           {"  Reply:      Authorization response: APPROVED 999\n",
            "an authoriser's reply that no order's entry copied"}}) {
    const std::size_t at = run.out.find(who);
    ASSERT_NE(at, std::string::npos) << who << run.out;
    EXPECT_GT(at, held);
    const std::size_t block = run.out.rfind("\n\n", at);
    const std::size_t reasonAt = run.out.find("  Held back:  ", block);
    EXPECT_LT(reasonAt, at) << who;
    EXPECT_NE(run.out.substr(reasonAt, at - reasonAt).find(reason), std::string::npos)
        << reason << "\n"
        << run.out;
  }
  EXPECT_EQ(run.out.find("5500000000000004"), std::string::npos) << "the kept reply unmasked";
  EXPECT_TRUE(run.out.ends_with("\nTotal: 1 order to charge, $30.00; 4 held back\n")) << run.out;
}

TEST_F(HeldBackTest, JsonMarksTheHeldEntriesWithTheirReason) {
  const SysopRun run = Pending({"--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_NE(lines[0].find("\"caller\":\"JOHN SMITH\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"cents\":3000,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"held\":false,\"reason\":\"\"}"), std::string::npos) << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("\"held\":true,\"reason\":\""), std::string::npos) << lines[i];
  }
  EXPECT_NE(run.out.find("\"keptReply\":\"REPLY.DAT.ORPHAN-"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(
                "\"reply\":[\"Authorization response: APPROVED 999\",\"CARD ************0004\"]"),
            std::string::npos)
      << run.out;
}

// As grep answers: 0 something listed, 1 nothing, 2 trouble.
TEST_F(HeldBackTest, TheExitStatusTellsWhetherAnythingIsListed) {
  const testing::ScopedTempDir empty;
  const Node quiet(empty.path() / "NODE", NodeOptions{});
  ASSERT_TRUE(Call(quiet, testing::UpgradeCall()));
  const SysopRun nothing = RunSysopHere(quiet.directory(), {"pending"});
  EXPECT_EQ(nothing.code, 1) << nothing.err;
  EXPECT_EQ(nothing.out, "Total: 0 orders to charge, $0.00; 0 held back\n");
  EXPECT_EQ(RunSysopHere(quiet.directory(), {"pending", "--json"}).out, "");

  std::filesystem::remove(quiet.directory() / "MERIDANE.RPT");
  const SysopRun missing = RunSysopHere(quiet.directory(), {"pending"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("no report "), std::string::npos) << missing.err;
  EXPECT_EQ(Pending().code, 0);
  EXPECT_EQ(Pending({"--bogus"}).code, 2);
}

TEST_F(HeldBackTest, VersionAnswersToDashV) {
  const SysopRun shortForm = RunSysopHere(deferred_->directory(), {"-V"});
  EXPECT_EQ(shortForm.code, 0);
  EXPECT_TRUE(shortForm.out.starts_with("meridane-sysop ")) << shortForm.out;
  EXPECT_EQ(shortForm.out, RunSysopHere(deferred_->directory(), {"--version"}).out);
}

}  // namespace
}  // namespace meridane::sysop_test
