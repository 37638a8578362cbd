// meridane-sysop charged: the charge recorded in its entry and the card
// number masked for good, while the doors of sixteen nodes append to the
// same report; the door's append waits for the report's lock; bad input
// changes nothing.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/transaction_journal.h"
#include "support/call_checker.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::kCardNumber;
using testing::Node;
using testing::NodeOptions;
using testing::ParseEntries;

constexpr std::string_view kMasked = "************1111";

NodeOptions BoardNode(const std::filesystem::path& board, std::string caller) {
  NodeOptions options;
  options.callerName = std::move(caller);
  options.online = false;
  options.reportPath = board.string() + "/MERIDANE.RPT";
  options.logPath = board.string() + "/MERIDANE.LOG";
  return options;
}

class ChargedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = temp_.path() / "BOARD";
    std::filesystem::create_directories(board_);
    node_ = std::make_unique<Node>(temp_.path() / "NODE1", BoardNode(board_, "JOHN SMITH"));
  }
  std::filesystem::path Report() const { return board_ / "MERIDANE.RPT"; }
  SysopRun Sysop(const std::vector<std::string>& args) const {
    return RunSysopTool(node_->directory(), args, environment_);
  }
  std::vector<std::string> environment_ = {"PATH=/usr/bin:/bin"};
  std::vector<std::string> Pending() const { return PendingIds(Sysop({"pending"}).out); }

  testing::ScopedTempDir temp_;
  std::filesystem::path board_;
  std::unique_ptr<Node> node_;
};

TEST_F(ChargedTest, RecordsTheChargeMasksTheNumberAndKeepsModeAndOwner) {
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  // An authoriser reply that repeats the number, as a NOT PROCESSED entry
  // may carry it, spaced out.
  std::string report = ReadFile(Report());
  const std::string cardLine = "   Card Used: Visa Card " + std::string(kCardNumber);
  const std::size_t card = report.find(cardLine);
  ASSERT_NE(card, std::string::npos) << report;
  const std::size_t lineEnd = report.find("\r\n", card) + 2;
  report.insert(lineEnd,
                "   Authorization response: TIMEOUT 4111 1111 1111 1111\r\n"
                "   4111  1111  1111  1111 / 4111.1111.1111.1111 / 4111/1111/1111/1111\r\n\r\n");
  testing::WriteFile(Report(), report);
  ::chmod(Report().c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    // Another account of the group the board's nodes share: trusted only
    // because the sysop names the group.
    ASSERT_EQ(::chown(Report().c_str(), 4321, 65534), 0);
    const group* shared = ::getgrgid(65534);
    ASSERT_NE(shared, nullptr);
    environment_.push_back(std::string("MERIDANE_TRUST_GROUP=") + shared->gr_name);
  }

  const std::vector<std::string> ids = Pending();
  ASSERT_EQ(ids.size(), 1u);
  const SysopRun run = Sysop({"charged", ids[0], "--result", "accepted", "--note", "batch 7"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, ids[0] + " ACCEPTED: JOHN SMITH, $30.00\n");

  const std::string after = ReadFile(Report());
  EXPECT_EQ(after.find(kCardNumber), std::string::npos) << after;
  EXPECT_EQ(after.find("4111 1111 1111"), std::string::npos) << after;
  EXPECT_NE(after.find("   Card Used: Visa Card " + std::string(kMasked) + ",  Exp: 12/29\r\n"),
            std::string::npos);
  EXPECT_NE(after.find("TIMEOUT **** **** **** 1111\r\n"
                       "   ****  ****  ****  1111 / ****.****.****.1111 / ****/****/****/1111\r\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("   Sysop's charge: CHARGED on "), std::string::npos) << after;
  EXPECT_NE(after.find("\r\n   Charge note: batch 7\r\n" + std::string(65, '=') + "\r\n"),
            std::string::npos)
      << after;
  const testing::EntryParse parse = ParseEntries(after);
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  ASSERT_EQ(parse.entries.size(), 1u);
  EXPECT_TRUE(Pending().empty());

  struct stat info {};
  ASSERT_EQ(::stat(Report().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  // Charged once: a second time is refused, and the report stays.
  const SysopRun again = Sysop({"charged", ids[0], "--result", "DECLINED"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("order " + ids[0] + " is charged already (CHARGED on "),
            std::string::npos)
      << again.err;
  EXPECT_EQ(ReadFile(Report()), after);
}

// Several ids at once: all are checked first, so one that names no order
// still to charge refuses the whole batch; then each is charged, the log
// gains a dated, masked entry of each charge, and a declined one tells the
// sysop what the caller was given at once.
TEST_F(ChargedTest, SeveralIdsAreChargedTogetherOrNotAtAllAndTheLogLearnsOfEach) {
  const Node second(temp_.path() / "NODE2", BoardNode(board_, "PAUL KLEE"));
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  ASSERT_TRUE(Call(second, testing::OrderCall()));
  const std::vector<std::string> ids = Pending();
  ASSERT_EQ(ids.size(), 2u);
  const std::string report = ReadFile(Report());
  const std::string log = ReadFile(board_ / "MERIDANE.LOG");

  struct Refusal {
    std::vector<std::string> ids;
    int code;
    std::string message;
  };
  for (const Refusal& c :
       std::vector<Refusal>{{{ids[0], "0badf00d", ids[1]}, 1, "no order 0badf00d in "},
                            {{ids[1], ids[1]}, 2, "order " + ids[1] + " is given twice"}}) {
    std::vector<std::string> args = {"charged"};
    args.insert(args.end(), c.ids.begin(), c.ids.end());
    args.insert(args.end(), {"--result", "DECLINED"});
    const SysopRun refused = Sysop(args);
    EXPECT_EQ(refused.code, c.code);
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadFile(Report()), report) << "a refused batch changed the report";
    EXPECT_EQ(ReadFile(board_ / "MERIDANE.LOG"), log) << "a refused batch changed the log";
  }

  // Given in another order than the report's: answered in the order given.
  const SysopRun run = Sysop({"charged", ids[1], ids[0], "--result", "DECLINED"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string given =
      "  The caller was given at once; take it back in the BBS:\n"
      "    Choice # 1: One year subscription (NEW SUBSCRIPTION)\n"
      "    New expiration date: ";
  const std::size_t paul = run.out.find(ids[1] + " DECLINED: PAUL KLEE, $30.00\n" + given);
  const std::size_t john = run.out.find(ids[0] + " DECLINED: JOHN SMITH, $30.00\n" + given);
  EXPECT_EQ(paul, 0u) << run.out;
  EXPECT_NE(john, std::string::npos) << run.out;
  EXPECT_TRUE(Pending().empty());

  const std::string after = ReadFile(board_ / "MERIDANE.LOG");
  ASSERT_TRUE(after.starts_with(log));
  const std::string added = after.substr(log.size());
  EXPECT_EQ(added.find(kCardNumber), std::string::npos) << added;
  const testing::EntryParse parse = ParseEntries(added);
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  ASSERT_EQ(parse.entries.size(), 2u) << added;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& lines = parse.entries[i].lines;
    SCOPED_TRACE(added);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].size(), 22u);  // the date line
    EXPECT_TRUE(lines[1].starts_with("   Sysop's charge: DECLINED on "));
    EXPECT_TRUE(lines[1].ends_with("(order " + ids[i] + ")"));
    EXPECT_EQ(lines[2], i == 0 ? "   User name from record: JOHN SMITH"
                               : "   User name from record: PAUL KLEE");
    EXPECT_EQ(lines[4], "   Amount charged: $30.00");
    EXPECT_EQ(lines[5], "   Card Used: Visa Card " + std::string(kMasked) + ",  Exp: 12/29");
  }
}

TEST_F(ChargedTest, TheDoorsAppendWaitsWhileTheReportIsLocked) {
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  const std::string before = ReadFile(Report());
  const int lock = ::open((board_ / "MERIDANE.RPT.LCK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0) << "the door made no lock file beside the report";
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::atomic<bool> ended = false;
  std::thread call([&] {
    EXPECT_TRUE(Call(*node_, testing::OrderCall()));
    ended = true;
  });
  // Long enough for the call to reach its entry (a call on the fast clock
  // takes a few tenths of a second).
  for (int i = 0; i < 15 && !ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ended) << "the call ended while the report was locked";
  EXPECT_EQ(ReadFile(Report()), before) << "an entry was appended under another's lock";
  ::close(lock);
  call.join();
  const testing::EntryParse parse = ParseEntries(ReadFile(Report()));
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  EXPECT_EQ(parse.entries.size(), 2u);
}

// A door stopped after both entries were appended and before its journal
// was removed; the sysop charges the order before the node's next start. The
// recovery at that start finds the charged entry and writes no second one
// (which would be a second pending order for the same card).
TEST_F(ChargedTest, ARecoveryAfterTheChargeWritesNoSecondEntry) {
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  TransactionJournal journal;
  journal.reportPath = Report().string();
  journal.reportEntry = ReadFile(Report());
  journal.logPath = (board_ / "MERIDANE.LOG").string();
  journal.logEntry = ReadFile(board_ / "MERIDANE.LOG");
  node_->Write(kJournalFileName, JournalBytes(journal));

  const std::vector<std::string> ids = Pending();
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_EQ(Sysop({"charged", ids[0], "--result", "ACCEPTED"}).code, 0);
  const std::string charged = ReadFile(Report());

  ASSERT_TRUE(Call(*node_, testing::UpgradeCall()));
  EXPECT_FALSE(node_->Exists(kJournalFileName));
  const std::string after = ReadFile(Report());
  EXPECT_TRUE(after.starts_with(charged));
  EXPECT_EQ(after.find("Written on recovery"), std::string::npos) << after;
  EXPECT_TRUE(Pending().empty());
}

// The same stop with the entry torn after its card line (a full disk), and
// no charge: the recovery still writes the entry.
TEST_F(ChargedTest, ARecoveryStillWritesAnEntryTornAfterItsCardLine) {
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  const std::string entry = ReadFile(Report());
  TransactionJournal journal;
  journal.reportPath = Report().string();
  journal.reportEntry = entry;
  journal.logPath = (board_ / "MERIDANE.LOG").string();
  journal.logEntry = ReadFile(board_ / "MERIDANE.LOG");
  node_->Write(kJournalFileName, JournalBytes(journal));
  const std::size_t card = entry.find("   Card Used: ");
  testing::WriteFile(Report(), entry.substr(0, entry.find("\r\n", card) + 2));

  ASSERT_TRUE(Call(*node_, testing::UpgradeCall()));
  EXPECT_NE(ReadFile(Report()).find("Written on recovery"), std::string::npos);
}

// A report of 200 pending orders, copies of a real entry under other callers'
// names. Two sysops charge every second one, from before sixteen doors of the
// board start their calls until the last has ended, while each door appends
// an order of its own. Nothing is lost or torn, the charged ones are charged,
// the others are byte for byte as they were.
TEST_F(ChargedTest, ChargingWhileSixteenDoorsAppendLosesAndTearsNothing) {
  ASSERT_TRUE(Call(*node_, testing::OrderCall()));
  const std::string real = ReadFile(Report());
  constexpr std::size_t kCopies = 200;
  std::vector<std::string> copies;
  std::string report;
  for (std::size_t i = 0; i < kCopies; ++i) {
    std::string entry = real;
    const std::string name = "JOHN SMITH";
    entry.replace(entry.find(name), name.size(), "COPY CALLER " + std::to_string(1000 + i));
    copies.push_back(entry);
    report += entry;
  }
  testing::WriteFile(Report(), report);
  const std::vector<std::string> ids = Pending();
  ASSERT_EQ(ids.size(), kCopies);

  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 16; ++i) {
    nodes.push_back(std::make_unique<Node>(temp_.path() / ("RACE" + std::to_string(i)),
                                           BoardNode(board_, "RACER " + std::to_string(10 + i))));
  }
  std::atomic<int> callsEnded = 0;
  std::atomic<std::size_t> next = 0;  // the next copy to charge, by two
  std::atomic<int> chargedWhileCalling = 0;
  std::vector<std::thread> sysops;
  for (int s = 0; s < 2; ++s) {
    sysops.emplace_back([&] {
      while (callsEnded < 16) {
        const std::size_t i = 2 * next++;
        if (i >= kCopies) break;
        const SysopRun run =
            Sysop({"charged", ids[i], "--result", i % 4 ? "DECLINED" : "ACCEPTED"});
        EXPECT_EQ(run.code, 0) << run.err;
        if (callsEnded < 16) ++chargedWhileCalling;
      }
    });
  }
  std::vector<std::thread> calls;
  for (auto& node : nodes) {
    calls.emplace_back([&, n = node.get()] {
      EXPECT_TRUE(Call(*n, testing::OrderCall()));
      ++callsEnded;
    });
  }
  for (std::thread& call : calls) call.join();
  for (std::thread& sysop : sysops) sysop.join();
  const std::size_t charged = std::min<std::size_t>(next, kCopies / 2);

  const std::string after = ReadFile(Report());
  const testing::EntryParse parse = ParseEntries(after);
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  ASSERT_EQ(parse.entries.size(), kCopies + 16);
  std::set<std::string> racers;
  std::size_t copy = 0;
  for (const auto& entry : parse.entries) {
    if (entry.lines[1].starts_with("   User name from record: RACER ")) {
      racers.insert(entry.lines[1]);
      continue;
    }
    const std::size_t i = copy++;
    ASSERT_EQ(entry.lines[1], "   User name from record: COPY CALLER " + std::to_string(1000 + i));
    if (i % 2 == 1 || i / 2 >= charged) {
      EXPECT_NE(after.find(copies[i]), std::string::npos) << "copy " << i << " changed";
    } else {
      const std::string& line = entry.lines[entry.lines.size() - 2];
      EXPECT_TRUE(line.starts_with(std::string("   Sysop's charge: ") +
                                   (i % 4 ? "DECLINED on " : "CHARGED on ")))
          << line;
    }
  }
  EXPECT_EQ(copy, kCopies);
  EXPECT_EQ(racers.size(), 16u) << "a racer's entry is missing or doubled";
  EXPECT_EQ(Pending().size(), kCopies - charged + 16);
  std::printf("%zu entries charged by two sysops while 16 doors appended (%d while calls ran)\n",
              charged, chargedWhileCalling.load());
}

}  // namespace
}  // namespace meridane::sysop_test
