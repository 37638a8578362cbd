// meridane-sysop orders, the books, on a board whose report real door calls
// wrote: an order to charge, one charged and one declined by the sysop, one
// authorised and one refused online, one written on recovery with the user
// record unchanged, one whose authoriser was stopped at its deadline, and an
// upgrade; another node with a report of its own. Each shows its state, the
// filters pick, the summary adds up, JSON and CSV carry ISO dates and cents,
// and a report two nodes share counts once.
#include <gtest/gtest.h>

#include "core/transaction_journal.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

// Splits `text` at each `end`. A closing `end` adds no empty last piece, so "a\r\nb\r\n" split at
// "\r\n" gives two lines and empty text gives none; an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t stop = text.find(end, at);
    // With no further `end`, `stop` is npos and the length stays far past the end of the text, so
    // substr takes what is left.
    lines.push_back(text.substr(at, stop - at));
    if (stop == std::string::npos) break;
    at = stop + end.size();
  }
  return lines;
}

// The text's line that holds `caller`, and the lines set in below it.
std::string BlockOf(const std::string& text, const std::string& caller) {
  // The two spaces on each side tie the match to the caller's column. The first match wins: EVA
  // ROSE has an order row and, after it, an upgrade row, and her order is the one returned.
  const std::size_t at = text.find("  " + caller + "  ");
  if (at == std::string::npos) return "";
  // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
  const std::size_t begin = text.rfind('\n', at) + 1;
  std::size_t end = text.find('\n', at);
  // A line belongs to the block while it begins with 21 spaces. At the end of the text compare
  // sees an empty string, which is unequal, so the loop stops there.
  while (end != std::string::npos && text.compare(end + 1, 21, std::string(21, ' ')) == 0) {
    end = text.find('\n', end + 1);
  }
  // The block leaves out its last line end, so a row with nothing set in below it holds no '\n' at
  // all; EachEntryShowsWhereItStands relies on that.
  return text.substr(begin, end - begin);
}

// The board is built once for the whole suite and the tests share it. A test that charged an order
// or made another door call on it would change the counts and sums the other tests expect.
class OrdersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new testing::ScopedTempDir;
    const std::filesystem::path board = temp_->path() / "BOARD";
    std::filesystem::create_directories(board);
    auto options = [&](std::string caller, bool online) {
      NodeOptions o;
      o.callerName = std::move(caller);
      o.online = online;
      // The nodes made through this lambda name one report and one log, so their entries follow
      // each other in one file, in the order of the calls below.
      o.reportPath = board.string() + "/MERIDANE.RPT";
      o.logPath = board.string() + "/MERIDANE.LOG";
      return o;
    };
    const std::filesystem::path report = board / "MERIDANE.RPT";
    // Kept on the heap because Orders() runs in this node's directory long after set-up has
    // returned. The nodes held in locals are needed later by path at most.
    first_ = new Node(temp_->path() / "NODE1", options("JOHN SMITH", false));
    ASSERT_TRUE(Call(*first_, testing::OrderCall()));
    const Node second(temp_->path() / "NODE2", options("PAUL KLEE", false));
    ASSERT_TRUE(Call(second, testing::OrderCall()));
    const Node third(temp_->path() / "NODE3", options("MARY JONES", false));
    ASSERT_TRUE(Call(third, testing::OrderCall()));
    // The ids come in report order: ids[0] is JOHN SMITH, ids[1] PAUL KLEE and ids[2] MARY JONES.
    // They are read once, before anything is charged, and the second id must still hold after the
    // first charge is written.
    const std::vector<std::string> ids =
        PendingIds(RunSysopHere(first_->directory(), {"pending"}).out);
    ASSERT_EQ(ids.size(), 3u);
    // PAUL KLEE becomes declined and MARY JONES charged. ids[0] is left alone, so JOHN SMITH stays
    // the one plain pending order.
    ASSERT_EQ(RunSysopHere(first_->directory(), {"charged", ids[1], "--result", "DECLINED"}).code,
              0);
    ASSERT_EQ(RunSysopHere(first_->directory(), {"charged", ids[2], "--result", "ACCEPTED"}).code,
              0);

    const Node online(temp_->path() / "NODE4", options("ANNA BELL", true));
    ASSERT_TRUE(Call(online, testing::OrderCall()));
    NodeOptions refusing = options("OTTO LANG", true);
    refusing.authoriser = "rm -f REQUEST.DAT\nprintf 'NOT APPROVED\\r\\n' > REPLY.DAT\n";
    const Node refused(temp_->path() / "NODE5", refusing);
    ASSERT_TRUE(Call(refused, testing::OrderCall()));

    // A door stopped after its entry was made and before the record was
    // written: the next start on the node recovers the entry.
    const Node stopped(temp_->path() / "NODE6", options("EVA ROSE", false));
    // The report and the user record are kept as they were before the call, because the lines
    // below roll both back to this point.
    const std::string before = ReadFile(report);
    const std::string record = stopped.Read("USERREC.BIN");
    ASSERT_TRUE(Call(stopped, testing::OrderCall()));
    // The journal is built from a call that ran to its end: the sizes and records from before it,
    // and the entry and record it left behind.
    TransactionJournal journal;
    journal.reportPath = report.string();
    journal.reportSize = static_cast<std::int64_t>(before.size());
    // The entry is just the bytes the call appended: if the report grew from 5000 to 5600 bytes,
    // it is the last 600.
    journal.reportEntry = ReadFile(report).substr(before.size());
    journal.logPath = (board / "MERIDANE.LOG").string();
    journal.userPath = (stopped.directory() / "USERREC.BIN").string();
    journal.userBefore = record;
    // This must be read before the old record is written back below, or before and after would be
    // the same.
    journal.userAfter = stopped.Read("USERREC.BIN");
    // Report and record go back to their old bytes and the journal is left in the node's
    // directory, which is what the next start finds. The recovered entry then says the user record
    // was not changed.
    testing::WriteFile(report, before);
    stopped.Write("USERREC.BIN", record);
    stopped.Write(kJournalFileName, JournalBytes(journal));
    // This one call adds two entries, the recovered order and the upgrade, so the shared report
    // ends with seven orders and one upgrade.
    ASSERT_TRUE(Call(stopped, testing::UpgradeCall()));  // recovers, then upgrades EVA ROSE

    NodeOptions hanging = options("KARL MARX", true);
    // The script takes the request and then sleeps without writing a reply. The limit of 1 passed
    // with the call below ends the wait long before the 60 are over, and the order is held.
    hanging.authoriser = "rm -f REQUEST.DAT\nsleep 60\n";
    const Node slow(temp_->path() / "NODE7", hanging);
    ASSERT_TRUE(Call(slow, testing::OrderCall(), {"MERIDANE_CCBATCH_LIMIT=1"}));

    // A node of its own: its report beside it.
    own_ = new Node(temp_->path() / "NODE8", [] {
      // No report path is set here, so the report is written in NODE8 itself and stays out of the
      // shared one.
      NodeOptions o;
      o.callerName = "LISA WEST";
      o.online = false;
      return o;
    }());
    ASSERT_TRUE(Call(*own_, testing::OrderCall()));
  }
  // The nodes go before the temporary directory they live in.
  static void TearDownTestSuite() {
    delete first_;
    delete own_;
    delete temp_;
  }
  // Runs `orders` from NODE1's directory without --node, so it reads the report that node names,
  // the shared one.
  static SysopRun Orders(std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"orders"};
    args.insert(args.end(), options.begin(), options.end());
    return RunSysopHere(first_->directory(), args);
  }
  // The date is taken from the board's first entry and not from the clock, so it fits the books
  // whenever the test runs. Row 0 is the header, and field 1 follows the id; splitting at plain
  // commas is good enough here, since the fields that may be quoted come later in the row.
  static std::string Today() {
    const std::string out = Orders({"--csv"}).out;
    const std::vector<std::string> fields = Lines(Lines(out, "\r\n").at(1), ",");
    return fields.at(1);
  }

  static inline testing::ScopedTempDir* temp_ = nullptr;
  static inline Node* first_ = nullptr;
  static inline Node* own_ = nullptr;
};

TEST_F(OrdersTest, EachEntryShowsWhereItStands) {
  const SysopRun run = Orders();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  struct Case {
    std::string caller;
    std::string state;
    std::vector<std::string> shown;  // lines set in below it
  };
  // JOHN SMITH and ANNA BELL have no lines listed, and for them the test demands a row with
  // nothing below it. The declined caller's block also shows what the door had already given him.
  const std::vector<Case> cases = {
      {"JOHN SMITH", "pending", {}},
      {"PAUL KLEE",
       "declined",
       {"Sysop:     DECLINED on ", "Given:     Choice # 1: One year subscription",
        "New expiration date: "}},
      {"MARY JONES", "charged", {"Sysop:     CHARGED on "}},
      {"ANNA BELL", "authorised", {}},
      {"OTTO LANG", "refused", {"Result:    REJECTED"}},
      {"EVA ROSE",
       "held",
       {"Recovered: written on recovery; user record changed: NO",
        "Held back: written on recovery, and the user record was not changed"}},
      {"KARL MARX", "held", {"Held back: the authoriser was stopped at its deadline"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    const std::string block = BlockOf(run.out, c.caller);
    ASSERT_FALSE(block.empty()) << run.out;
    // The spaces around the state make it match as a whole word in its column.
    EXPECT_NE(block.find("  " + c.state + " "), std::string::npos) << block;
    EXPECT_NE(block.find("    $30.00  " + c.caller + "  Choice # 1: One year subscription"),
              std::string::npos)
        << block;
    for (const std::string& shown : c.shown)
      EXPECT_NE(block.find(shown), std::string::npos) << block;
    // With no newline in the block, a detail line that should not be there fails the test too.
    if (c.shown.empty()) {
      EXPECT_EQ(block.find('\n'), std::string::npos) << block;
    }
  }
  // An upgrade has no amount, so that column is blank in its row.
  EXPECT_NE(run.out.find("  upgraded              EVA ROSE  Upgrade to GOLD\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("LISA WEST"), std::string::npos) << "another node's report";
  // The orders were paid with this card number, and the listing must not show it in full.
  EXPECT_EQ(run.out.find("4111111111111111"), std::string::npos);
  // At $30.00 an order, charged is MARY JONES and ANNA BELL, declined is PAUL KLEE and OTTO LANG,
  // and pending is JOHN SMITH with the two held orders, EVA ROSE and KARL MARX. A refusal by the
  // authoriser thus counts as declined and a held order as pending; the upgrade adds no money.
  EXPECT_TRUE(run.out.ends_with(
      "\nTotal: 7 orders, 1 upgrade; charged $60.00, declined $60.00, pending $90.00\n"))
      << run.out;
}

TEST_F(OrdersTest, FiltersPickByDateItemAndState) {
  const std::string today = Today();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> callers;
  };
  // States match in either case, may be joined with commas, and add up when --state is given
  // twice; the callers come back in report order whatever order the states are named in. EVA
  // ROSE's order is found under both `held` and `recovered`, while `upgraded` finds her other
  // entry. --item matches part of the item's text in either case, and --from and --to include the
  // day they name.
  const std::vector<Case> cases = {
      {{"--state", "pending"}, {"JOHN SMITH"}},
      {{"--state", "HELD,declined"}, {"PAUL KLEE", "EVA ROSE", "KARL MARX"}},
      {{"--state", "recovered"}, {"EVA ROSE"}},
      {{"--state", "upgraded"}, {"EVA ROSE"}},
      {{"--state=authorised", "--state", "refused"}, {"ANNA BELL", "OTTO LANG"}},
      {{"--item", "one YEAR", "--state", "charged"}, {"MARY JONES"}},
      {{"--item", "lifetime"}, {}},
      {{"--from", today, "--to", today, "--state", "pending"}, {"JOHN SMITH"}},
      {{"--to", "2000-01-01"}, {}},
      {{"--from", "2999-12-31"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("--json");
    const SysopRun run = Orders(options);
    SCOPED_TRACE(run.out);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> callers;
    for (const std::string& json : Lines(run.out)) {
      // 10 is the length of the searched text `"caller":"`, so `at` lands on the name's first
      // letter. The name is read up to the next quote, which works because no name on this board
      // holds one.
      const std::size_t at = json.find("\"caller\":\"") + 10;
      callers.push_back(json.substr(at, json.find('"', at) - at));
    }
    EXPECT_EQ(callers, c.callers);
  }
  // Wrong usage gives code 2, nothing on standard output and a pointer to the help. "12-01-2026"
  // is in the report's own month-first order, which the options do not take, and "2026-13-01" has
  // the right shape but no such month.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--from", "12-01-2026"},
                                             {"--to", "2026-13-01"},
                                             {"--state", "lost"},
                                             {"--json", "--csv"},
                                             {"extra"}}) {
    const SysopRun run = Orders(bad);
    EXPECT_EQ(run.code, 2) << bad[0];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Try 'meridane-sysop orders --help'."), std::string::npos) << run.err;
  }
}

TEST_F(OrdersTest, JsonAndCsvCarryIsoDatesCentsAndWhatTheDeclinedCallerWasGiven) {
  const std::string today = Today();
  // Ten characters with a dash at index 4 is the year-first form, as in 2026-12-22; the report
  // itself writes 12-22-2026.
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], '-');
  // PAUL KLEE's is the one order the sysop declined. Its result is still NOT PROCESSED, as the
  // door wrote it; the state is what tells that the sysop has dealt with it.
  const SysopRun json = Orders({"--json", "--state", "declined"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find("\"date\":\"" + today + "\",\"time\":\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(",\"kind\":\"order\",\"state\":\"declined\",\"result\":\"NOT "
                          "PROCESSED\",\"recovered\":false,"),
            std::string::npos)
      << json.out;
  // Money is given as whole cents, so $30.00 is 3000.
  EXPECT_NE(json.out.find("\"cents\":3000,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"given\":[\"Choice # 1: One year subscription (NEW SUBSCRIPTION)\","
                          "\"New expiration date: "),
            std::string::npos)
      << json.out;

  const SysopRun csv = Orders({"--csv"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out, "\r\n");
  // Eight rows are the seven orders and the upgrade.
  ASSERT_EQ(rows.size(), 1u + 8u) << csv.out;  // the header and the rows
  EXPECT_TRUE(csv.out.ends_with("\r\n"));
  EXPECT_EQ(rows[0],
            "id,date,time,kind,state,result,recovered,recordChanged,caller,item,profile,cents,"
            "reason,charge,given,report,reply");
  // A field with a comma in it is quoted: the hold reasons have them.
  const std::size_t held = csv.out.find(",held,NOT PROCESSED,true,NO,EVA ROSE,");
  ASSERT_NE(held, std::string::npos) << csv.out;
  // The search goes on from EVA ROSE's row. The opening quote before the reason is the point of
  // the check, as her reason has a comma in it.
  EXPECT_NE(csv.out.find(",3000,\"written on recovery, and the user record", held),
            std::string::npos)
      << csv.out;
  // An upgrade leaves the order fields empty but keeps their commas, so the columns still line up:
  // no result, no item and no cents, with GOLD under profile.
  EXPECT_NE(csv.out.find(",upgrade,upgraded,,false,,EVA ROSE,,GOLD,,,,,"), std::string::npos)
      << csv.out;
}

TEST_F(OrdersTest, TheSummaryAddsUpByMonthAndItem) {
  // The first seven characters of the date are the year and month, as in 2026-12.
  const std::string month = Today().substr(0, 7);
  const SysopRun json = Orders({"--summary", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  // Month, item and total share these sums because the seven orders fall in one month and are for
  // one item. The counts 2, 2 and 3 make seven: the upgrade is not counted and gets no group of
  // its own.
  const std::string sums =
      ",\"chargedCount\":2,\"chargedCents\":6000,\"declinedCount\":2,\"declinedCents\":6000,"
      "\"pendingCount\":3,\"pendingCents\":9000}";
  EXPECT_EQ(json.out, "{\"group\":\"month\",\"key\":\"" + month + "\"" + sums +
                          "\n{\"group\":\"item\",\"key\":\"Choice # 1: One year subscription\"" +
                          sums + "\n{\"group\":\"total\",\"key\":\"\"" + sums + "\n");
  // A filter applies before the adding up. One pending order is left, and the other columns are
  // still written, as zeros.
  const SysopRun csv = Orders({"--summary", "--csv", "--state", "pending"});
  EXPECT_EQ(csv.out,
            "group,key,chargedCount,chargedCents,declinedCount,declinedCents,pendingCount,"
            "pendingCents\r\nmonth," +
                month +
                ",0,0,0,0,1,3000\r\nitem,Choice # 1: One year subscription,0,0,0,0,1,3000\r\n"
                "total,,0,0,0,0,1,3000\r\n");
  const SysopRun text = Orders({"--summary"});
  EXPECT_NE(text.out.find(month), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("   2       $60.00    2       $60.00    3       $90.00\n"),
            std::string::npos)
      << text.out;
}

// Each form keeps its frame when no entry matches: the text its total line,
// CSV its header, the summary its total; --summary goes with one of --json
// and --csv, not both.
TEST_F(OrdersTest, EachFormWhenNothingMatches) {
  // The sums of a total over no entries at all.
  const std::string zero =
      ",\"chargedCount\":0,\"chargedCents\":0,\"declinedCount\":0,"
      "\"declinedCents\":0,\"pendingCount\":0,\"pendingCents\":0}";
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // With nothing matched the month and item groups vanish and the total stays. The plain JSON
  // listing has no frame, so its output is empty.
  const std::vector<Case> cases = {
      {{}, "Total: 0 orders, 0 upgrades; charged $0.00, declined $0.00, pending $0.00\n"},
      {{"--json"}, ""},
      {{"--csv"},
       "id,date,time,kind,state,result,recovered,recordChanged,caller,item,profile,cents,"
       "reason,charge,given,report,reply\r\n"},
      {{"--summary", "--json"}, "{\"group\":\"total\",\"key\":\"\"" + zero + "\n"},
      {{"--summary", "--csv"},
       "group,key,chargedCount,chargedCents,declinedCount,declinedCents,pendingCount,"
       "pendingCents\r\ntotal,,0,0,0,0,0,0\r\n"},
      {{"--summary"},
       "Total             Charged          Declined           Pending\n"
       "           0        $0.00    0        $0.00    0        $0.00\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    // This filter matches no entry and so empties each case. It also means `options` has at least
    // two elements, which the trace of options[0] below needs in the case without options.
    options.insert(options.end(), {"--item", "lifetime"});
    const SysopRun run = Orders(options);
    SCOPED_TRACE(options[0]);
    // Finding nothing is an answer, not a failure, so the code is 0.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
  const SysopRun both = Orders({"--summary", "--json", "--csv"});
  EXPECT_EQ(both.code, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_NE(both.err.find("give --json or --csv, not both"), std::string::npos) << both.err;
}

// Each --node's report, a shared one once: the board's report named by two
// nodes, and the node with its own.
TEST_F(OrdersTest, SeveralNodesAndASharedReportCountedOnce) {
  const std::string board = (temp_->path() / "NODE1").string();
  const std::string same = (temp_->path() / "NODE2").string();
  const std::string own = own_->directory().string();
  // The command runs from a directory that is no node, and --node is given both before and after
  // the command's name. The sums are the shared report's once, plus LISA WEST's pending $30.00:
  // pending goes from 3 to 4 and from 9000 to 12000 cents. Counting the shared report twice would
  // give 4 charged.
  const SysopRun run = RunSysopHere(temp_->path(), {"--node", board, "orders", "--node", same,
                                                    "--node", own, "--summary", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("{\"group\":\"total\",\"key\":\"\",\"chargedCount\":2,\"chargedCents\":"
                         "6000,\"declinedCount\":2,\"declinedCents\":6000,\"pendingCount\":4,"
                         "\"pendingCents\":12000}"),
            std::string::npos)
      << run.out;
  const SysopRun listed = RunSysopHere(temp_->path(), {"orders", "--node", own, "--json"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"report\":\"" + own + "/MERIDANE.RPT\""), std::string::npos)
      << listed.out;

  // A node without its report: what could be read is listed, and it fails.
  const testing::ScopedTempDir empty;
  // No door call is made on this node, so it has a directory but no report.
  const Node none(empty.path() / "NODE", NodeOptions{});
  const SysopRun missing =
      RunSysopHere(temp_->path(), {"orders", "--node", own, "--node", none.directory().string()});
  // Code 1 tells a node that could not be read from wrong usage, which is 2.
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("no report "), std::string::npos) << missing.err;
  EXPECT_NE(missing.out.find("LISA WEST"), std::string::npos) << missing.out;

  // The same in the summary: the node that opens is added up, and the one
  // that does not fails; the configuration given holds for every node.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
    bool added;  // the node of its own
  };
  // In the last case the named configuration is looked for on the node with the report as well, so
  // not even that one is added up.
  const std::vector<Case> cases = {
      {{"orders", "--node", own, "--node", none.directory().string(), "--summary", "--json"},
       1,
       "no report ",
       true},
      {{"orders", "--node", own, "--node", (temp_->path() / "NOWHERE").string(), "--summary",
        "--json"},
       1,
       "no node directory ",
       true},
      {{"orders", "--node", own, "--config", "NODE9.CFG", "--summary", "--json"},
       1,
       "no configuration NODE9.CFG",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const SysopRun summed = RunSysopHere(temp_->path(), c.args);
    EXPECT_EQ(summed.code, c.code) << summed.err;
    EXPECT_NE(summed.err.find(c.message), std::string::npos) << summed.err;
    // LISA WEST's single order gives these closing sums when her node was read; the comparison
    // also demands that they are missing when it was not.
    EXPECT_EQ(summed.out.find("\"pendingCount\":1,\"pendingCents\":3000}") != std::string::npos,
              c.added)
        << summed.out;
  }
}

// A caller whose name holds a screen-clearing sequence and a bell (the BBS
// copies a caller's chosen name into the user file), a caller whose name
// holds a letter of the PC character set, and an authoriser's reply that no
// order copied, kept aside by the next order.
class HostileBooksTest : public ::testing::Test {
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
    first_ = new Node(temp_->path() / "NODE1", options(std::string(kHostileName), false));
    ASSERT_TRUE(Call(*first_, testing::OrderCall()));
    const Node online(temp_->path() / "NODE2", options("MARY JONES", true));
    // The reply is already lying there when the order starts, so it answers no request of that
    // order and is set aside. It carries a terminal sequence, a bell and a card number other than
    // the order's own.
    online.Write("REPLY.DAT", "APPROVED 999\x1b]0;OWNED\x07\r\nCARD 5500000000000004\r\n");
    ASSERT_TRUE(Call(online, testing::OrderCall()));
    const Node third(temp_->path() / "NODE3", options("J\x9aRGEN BACH", false));  // CP437
    ASSERT_TRUE(Call(third, testing::OrderCall()));
    // The raw bytes must have reached the report, and the reply must have been kept; otherwise the
    // tests below would have nothing to show or hide.
    const std::string report = ReadFile(board / "MERIDANE.RPT");
    ASSERT_NE(report.find(kHostileName), std::string::npos) << report;
    ASSERT_NE(report.find("J\x9aRGEN BACH"), std::string::npos) << report;
    ASSERT_NE(report.find("   Authoriser reply kept aside as "), std::string::npos) << report;
  }
  static void TearDownTestSuite() {
    delete first_;
    delete temp_;
  }
  static SysopRun Orders(std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"orders"};
    args.insert(args.end(), options.begin(), options.end());
    return RunSysopHere(first_->directory(), args);
  }

  static constexpr std::string_view kHostileName = "EVIL\x1b[2J\x07 ONE";
  static inline testing::ScopedTempDir* temp_ = nullptr;
  static inline Node* first_ = nullptr;
};

// The pending list and the charge show the report's texts the same way.
TEST_F(HostileBooksTest, ThePendingListShowsTheTextsAsTheBooksDo) {
  const SysopRun run = RunSysopHere(first_->directory(), {"pending"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Without the cast, the bytes above 0x7F that make up the Ü could be negative where char is
  // signed, and would fail the test.
  for (const char c : run.out) {
    ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << run.out;
  }
  EXPECT_NE(run.out.find("EVIL\\x1b[2J\\x07 ONE"), std::string::npos) << run.out;
  // Byte 0x9A is Ü in code page 437, and it comes out here as UTF-8.
  EXPECT_NE(run.out.find("J\u00dcRGEN BACH"), std::string::npos) << run.out;
}

TEST_F(HostileBooksTest, ControlBytesAreShownNotObeyed) {
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--summary"}}) {
    const SysopRun run = Orders(options);
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char c : run.out) {
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << run.out;
      // One bad byte is enough; going on would print the whole output again for each further one.
      if (c != '\n' && static_cast<unsigned char>(c) < 0x20) break;
    }
    if (options.empty()) {
      EXPECT_NE(run.out.find("  EVIL\\x1b[2J\\x07 ONE  Choice # 1: One year subscription\n"),
                std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find("Reply:     Authorization response: APPROVED 999\\x1b]0;OWNED\\x07\n"),
                std::string::npos)
          << run.out;
      // The report's PC characters come out as the characters they are.
      EXPECT_NE(run.out.find("  J\u00dcRGEN BACH  Choice # 1: One year subscription\n"),
                std::string::npos)
          << run.out;
    }
  }
  // JSON escapes them as JSON does; the name comes back whole.
  const SysopRun json = Orders({"--json", "--state", "pending"});
  EXPECT_NE(json.out.find("\"caller\":\"EVIL\\u001b[2J\\u0007 ONE\""), std::string::npos)
      << json.out;
}

// The kept reply is held in the books as in `pending`'s Held back section:
// with its reason and its lines, the card number in them masked, in every
// form, and counted among what is pending, with no amount of its own.
TEST_F(HostileBooksTest, AKeptReplyIsHeldWithItsReason) {
  // Nothing else on this board is held, so the filter leaves the kept reply alone in the listing.
  const SysopRun held = Orders({"--state", "held"});
  ASSERT_EQ(held.code, 0) << held.err;
  EXPECT_NE(held.out.find("  held                  Authoriser reply kept aside\n"),
            std::string::npos)
      << held.out;
  EXPECT_NE(held.out.find("Held back: an authoriser's reply that no order's entry copied (kept "
                          "as "),
            std::string::npos)
      << held.out;
  EXPECT_EQ(held.out.find("5500000000000004"), std::string::npos) << held.out;
  // The kept reply has a count of its own beside orders and upgrades, and the pending amount stays
  // at zero.
  EXPECT_TRUE(held.out.ends_with(
      "\nTotal: 0 orders, 0 upgrades, 1 kept reply; charged $0.00, declined $0.00, pending "
      "$0.00\n"))
      << held.out;

  const SysopRun json = Orders({"--json", "--state", "held"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find("\"kind\":\"reply\",\"state\":\"held\","), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"cents\":null,\"reason\":\"an authoriser's reply that no order"),
            std::string::npos)
      << json.out;
  // The masked number keeps its last four digits, and the reply's two lines become two array
  // elements.
  EXPECT_NE(
      json.out.find("\"reply\":[\"Authorization response: APPROVED 999\\u001b]0;OWNED\\u0007\","
                    "\"CARD ************0004\"]}"),
      std::string::npos)
      << json.out;

  const SysopRun csv = Orders({"--csv", "--state", "held"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  // Result, recordChanged, caller, item, profile and cents are empty for a reply, so the reason
  // follows after a run of commas.
  EXPECT_NE(csv.out.find(",reply,held,,false,,,,,,an authoriser's reply"), std::string::npos)
      << csv.out;

  const SysopRun summary = Orders({"--summary", "--json"});
  ASSERT_EQ(summary.code, 0) << summary.err;
  // A reply names no item, so it is grouped under a key of its own, with a count of 1 and no
  // cents.
  EXPECT_NE(summary.out.find("{\"group\":\"item\",\"key\":\"(kept authoriser reply)\","
                             "\"chargedCount\":0,\"chargedCents\":0,\"declinedCount\":0,"
                             "\"declinedCents\":0,\"pendingCount\":1,\"pendingCents\":0}"),
            std::string::npos)
      << summary.out;
  // Pending counts three, the two deferred orders and the kept reply, but adds up to 6000 cents
  // because only the orders have amounts. The one charged order is MARY JONES's, approved by its
  // own reply and not by the old one.
  EXPECT_NE(summary.out.find("{\"group\":\"total\",\"key\":\"\",\"chargedCount\":1,"
                             "\"chargedCents\":3000,\"declinedCount\":0,\"declinedCents\":0,"
                             "\"pendingCount\":3,\"pendingCents\":6000}"),
            std::string::npos)
      << summary.out;
}

}  // namespace
}  // namespace meridane::sysop_test
