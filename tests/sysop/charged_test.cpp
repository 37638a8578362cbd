// meridane-sysop charged: the charge recorded in its entry and the card
// number masked for good, while the doors of sixteen nodes append to the
// same report; the door's append waits for the report's lock; bad input
// changes nothing.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "reliability/call_checker.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using reliability::kCardNumber;
using reliability::Node;
using reliability::NodeOptions;
using reliability::ParseEntries;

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
    return RunSysopTool(node_->directory(), args);
  }
  std::vector<std::string> Pending() const { return PendingIds(Sysop({"pending"}).out); }

  testing::ScopedTempDir temp_;
  std::filesystem::path board_;
  std::unique_ptr<Node> node_;
};

TEST_F(ChargedTest, RecordsTheChargeMasksTheNumberAndKeepsModeAndOwner) {
  ASSERT_TRUE(Call(*node_, reliability::OrderCall()));
  // An authoriser reply that repeats the number, as a NOT PROCESSED entry
  // may carry it, spaced out.
  std::string report = ReadFile(Report());
  const std::string cardLine = "   Card Used: Visa Card " + std::string(kCardNumber);
  const std::size_t card = report.find(cardLine);
  ASSERT_NE(card, std::string::npos) << report;
  const std::size_t lineEnd = report.find("\r\n", card) + 2;
  report.insert(lineEnd, "   Authorization response: TIMEOUT 4111 1111 1111 1111\r\n\r\n");
  reliability::WriteFile(Report(), report);
  ::chmod(Report().c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(Report().c_str(), 4321, 4322), 0);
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
  EXPECT_NE(after.find("TIMEOUT **** **** **** 1111\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("   Charged by the sysop: ACCEPTED, by "), std::string::npos) << after;
  EXPECT_NE(after.find("\r\n   Charge note: batch 7\r\n" + std::string(65, '=') + "\r\n"),
            std::string::npos)
      << after;
  const reliability::EntryParse parse = ParseEntries(after);
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  ASSERT_EQ(parse.entries.size(), 1u);
  EXPECT_TRUE(Pending().empty());

  struct stat info {};
  ASSERT_EQ(::stat(Report().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  // Charged once: a second time is refused, and the report stays.
  const SysopRun again = Sysop({"charged", ids[0], "--result", "DECLINED"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("order " + ids[0] + " is charged already (ACCEPTED, by "),
            std::string::npos)
      << again.err;
  EXPECT_EQ(ReadFile(Report()), after);
}

TEST_F(ChargedTest, TheDoorsAppendWaitsWhileTheReportIsLocked) {
  ASSERT_TRUE(Call(*node_, reliability::OrderCall()));
  const std::string before = ReadFile(Report());
  const int lock = ::open((board_ / "MERIDANE.RPT.LCK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0) << "the door made no lock file beside the report";
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::atomic<bool> ended = false;
  std::thread call([&] {
    EXPECT_TRUE(Call(*node_, reliability::OrderCall()));
    ended = true;
  });
  // Long enough for the call to reach its entry (a call takes about two
  // seconds, most of it the door's own pauses).
  for (int i = 0; i < 30 && !ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ended) << "the call ended while the report was locked";
  EXPECT_EQ(ReadFile(Report()), before) << "an entry was appended under another's lock";
  ::close(lock);
  call.join();
  const reliability::EntryParse parse = ParseEntries(ReadFile(Report()));
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  EXPECT_EQ(parse.entries.size(), 2u);
}

// A report of 40 pending orders, copies of a real entry under other callers'
// names; every second one is charged while sixteen doors of the board each
// append an order of their own. Nothing is lost or torn, the charged ones are
// charged, the others are byte for byte as they were.
TEST_F(ChargedTest, ChargingWhileSixteenDoorsAppendLosesAndTearsNothing) {
  ASSERT_TRUE(Call(*node_, reliability::OrderCall()));
  const std::string real = ReadFile(Report());
  std::vector<std::string> copies;
  std::string report;
  for (int i = 0; i < 40; ++i) {
    std::string entry = real;
    const std::string name = "JOHN SMITH";
    entry.replace(entry.find(name), name.size(), "COPY CALLER " + std::to_string(100 + i));
    copies.push_back(entry);
    report += entry;
  }
  reliability::WriteFile(Report(), report);
  const std::vector<std::string> ids = Pending();
  ASSERT_EQ(ids.size(), 40u);

  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 16; ++i) {
    nodes.push_back(std::make_unique<Node>(temp_.path() / ("RACE" + std::to_string(i)),
                                           BoardNode(board_, "RACER " + std::to_string(10 + i))));
  }
  std::atomic<int> callsEnded = 0;
  std::vector<std::thread> calls;
  for (auto& node : nodes) {
    calls.emplace_back([&, n = node.get()] {
      EXPECT_TRUE(Call(*n, reliability::OrderCall()));
      ++callsEnded;
    });
  }
  // Charge while the calls run: wait until the first racer's entry is in,
  // then charge every second copy, one run after another.
  for (int i = 0; i < 200 && ReadFile(Report()).find("RACER") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::size_t appendedMeanwhile = 0;
  const std::size_t entriesAtStart = ParseEntries(ReadFile(Report())).entries.size();
  for (std::size_t i = 0; i < ids.size(); i += 2) {
    const SysopRun run = Sysop({"charged", ids[i], "--result", i % 4 ? "DECLINED" : "ACCEPTED"});
    EXPECT_EQ(run.code, 0) << run.err;
  }
  appendedMeanwhile = ParseEntries(ReadFile(Report())).entries.size() - entriesAtStart;
  for (std::thread& call : calls) call.join();
  ASSERT_EQ(callsEnded, 16);

  const std::string after = ReadFile(Report());
  const reliability::EntryParse parse = ParseEntries(after);
  ASSERT_TRUE(parse.fault.empty()) << parse.fault;
  ASSERT_EQ(parse.entries.size(), 56u);
  std::set<std::string> racers;
  for (std::size_t i = 0; i < 40; ++i) {
    if (i % 2 == 1) {
      EXPECT_NE(after.find(copies[i]), std::string::npos) << "copy " << i << " changed";
    } else {
      const std::string caller = "COPY CALLER " + std::to_string(100 + i);
      EXPECT_EQ(parse.entries[i].lines[1], "   User name from record: " + caller);
      EXPECT_EQ(parse.entries[i].lines[parse.entries[i].lines.size() - 2].substr(0, 34),
                std::string("   Charged by the sysop: ") + (i % 4 ? "DECLINED," : "ACCEPTED,"));
    }
  }
  for (std::size_t i = 40; i < parse.entries.size(); ++i) racers.insert(parse.entries[i].lines[1]);
  EXPECT_EQ(racers.size(), 16u) << "a racer's entry is missing or doubled";
  // The uncharged copies and the sixteen new orders are what is pending.
  EXPECT_EQ(Pending().size(), 20u + 16u);
  std::printf("charged 20 entries while 16 doors appended (%zu of them during the charging)\n",
              appendedMeanwhile);
}

}  // namespace
}  // namespace meridane::sysop_test
