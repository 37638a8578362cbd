/*
 * Takes an order through AuthorizeOrder from the check of the card and the program to the closing
 * screen, and compares what the caller saw, the order's status, the user record and the report and
 * log entries. An OrderNode supplies a temporary node directory with the line, clock, environment
 * and an authoriser script whose replies the test chooses. Each call ends by throwing DoorEnded,
 * so results are read from the node afterwards. The request and reply files are shared between
 * nodes, and several tests are about whose they are: held by a live node, left by a dead one, or
 * this order's own.
 */
#include "ordering/authorize_order.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/door_exit.h"
#include "hostdata/file_lock.h"
#include "order_rules/transaction_report.h"
#include "ordering/order_node.h"
#include "support/lock_holder.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;
using testing::LockHolder;
using testing::OrderNode;

constexpr std::string_view kOnline =
    "\f\r\n"
    " Your Visa Card is now being processed -- \r\n"
    " This might take up to two minutes ... please wait!\r\n";
// Ends just before the attempt numbers, which the tests give themselves: one attempt adds " 1...",
// two add " 1... 2...".
const std::string kProcessing = std::string(kOnline) + "\r\n Dialing for approval ... Attempt #";
// The closing screen and the exit, after the line that ends the dialling.
std::string Closing(std::string_view screen) {
  // The screen files in the node directory are expected to show their own name followed by "text",
  // so the name passed in tells which screen the caller got.
  return "\r\n" + std::string(screen) + " text\r\n\r\n\r\n" + std::string(kAnyKeyLine) +
         "\r\n  Returning to main menu.\r\n\r\n";
}
// Card number, expiry as month and year, and amount, separated by commas. The authoriser script
// collects each request it gets in the file "requests", which is compared with this.
const std::string kRequest = "4111111111111111,0796,25.00\r\n";

// A renewal paid online, as the card dialogue hands it over.
class AuthorizeTest : public ::testing::Test {
 protected:
  AuthorizeTest() {
    node_.SetVisaOrder(TransactionKind::Subscription);
    node_.ctx.isRenewal = true;
    node_.WriteAuthoriser();
    node_.line.Answer(" ");  // the closing screen's pause
  }

  // The exception is how an order normally ends, so its absence is a failure. Everything a test
  // wants to know has to be read from the node after it.
  void Authorize() { EXPECT_THROW(AuthorizeOrder(node_.ctx), DoorEnded); }
  TransactionStatus Status() const { return StatusOf(node_.ctx.transaction.outcome); }
  // What the caller saw after "Attempt #".
  std::string AfterDialing() const {
    // The expectation does not stop the test, so the position is capped at the length of the text:
    // substr() throws when it starts past the end, which would hide the more useful message above.
    const std::string sent = node_.Sent();
    EXPECT_EQ(sent.substr(0, kProcessing.size()), kProcessing);
    return sent.substr(std::min(sent.size(), kProcessing.size()));
  }
  bool Shown(std::string_view screen) const {
    return node_.Sent().find(std::string(screen) + " text\r\n") != std::string::npos;
  }

  OrderNode node_;
};

// An absent reply and an empty one are different cases: with std::nullopt no reply file is made,
// while "" makes an empty one that is still copied into the entry.
struct ReplyCase {
  const char* name;
  std::optional<std::string> reply;  // nothing: the authoriser leaves none
  TransactionStatus status;
  const char* screen;
};

// Case and leading blanks do not matter, as "  approved 123456" shows. Words that are not
// recognised leave the order pending rather than refused. Every case expects a single run, so "*
// CARRIER " is not among the statuses that are tried again, although "* NO CARRIER" is.
TEST_F(AuthorizeTest, EachReplyDecidesTheOrder) {
  const ReplyCase cases[] = {
      {"approved", "  approved 123456\r\nAUTH OK\r\n", TransactionStatus::Accepted, "RENEW.TXT"},
      {"not approved", "NOT APPROVED\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"bad account", "BAD ACCOUNT\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"invalid expire", "INVALID EXPIRE\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"card expired", "CARD EXPIRED\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"request", "REQUEST DENIED\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"exceeds", "EXCEEDS LIMIT\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"call", "please call center\r\n", TransactionStatus::Rejected, "BADCARD.TXT"},
      {"unrecognised", "DECLINED\r\n", TransactionStatus::NotProcessed, "RENPEND.TXT"},
      {"no reply", std::nullopt, TransactionStatus::NotProcessed, "RENPEND.TXT"},
      {"empty reply", "", TransactionStatus::NotProcessed, "RENPEND.TXT"},
      {"carrier without its blank", "* CARRIER \r\n", TransactionStatus::NotProcessed,
       "RENPEND.TXT"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A node of its own for every case, since the run count, the collected requests and the report
    // would otherwise add up from one case to the next.
    OrderNode node;
    node.SetVisaOrder(TransactionKind::Subscription);
    node.ctx.isRenewal = true;
    node.WriteAuthoriser();
    if (c.reply) node.Answer(*c.reply);
    node.line.Answer(" ");
    EXPECT_THROW(AuthorizeOrder(node.ctx), DoorEnded);

    EXPECT_EQ(StatusOf(node.ctx.transaction.outcome), c.status);
    EXPECT_EQ(node.Runs(), 1);
    EXPECT_EQ(node.node.Read("requests"), kRequest);
    // Without a reply there is no answer to classify, and no line end for it.
    EXPECT_EQ(node.Sent(), kProcessing + " 1..." + (c.reply ? "\r\n" : "") + Closing(c.screen));
    // The reply is this order's own: copied into the entry, then removed.
    const std::string report = node.Report();
    EXPECT_NE(report.find("   Transaction result: " + std::string(StatusWord(c.status)) + "\r\n"),
              std::string::npos);
    // The response line is there whenever a reply file was, even an empty one.
    EXPECT_EQ(report.find("Authorization response:") != std::string::npos, c.reply.has_value());
    EXPECT_FALSE(node.node.Exists("REPLY.DAT"));
  }
}

TEST_F(AuthorizeTest, TheRequestLineIsForTheOwnerOnly) {
  node_.Answer("APPROVED 1\r\n");
  Authorize();
  EXPECT_EQ(node_.node.Read("requests"), kRequest);
  // The script notes the request's permissions while it runs, since the file is gone by the time
  // the order has ended.
  EXPECT_EQ(node_.node.Read("request-modes"), "600\n");
}

// With this format code the request has no content, but the authoriser is still run once and its
// reply still decides the order.
TEST_F(AuthorizeTest, AnotherLayoutWritesAnEmptyRequest) {
  node_.ctx.config.ccFormatCode = 0;
  node_.Answer("APPROVED 1\r\n");
  Authorize();
  EXPECT_EQ(node_.Runs(), 1);
  EXPECT_EQ(node_.node.Read("requests"), "");
}

// Authoriser scripts with the sysop's ordinary set-up slips.
struct BrokenAuthoriser {
  const char* name;
  std::string body;  // empty: AUTH.SH is a directory
  mode_t mode;
  std::string why;
};
// The first case swaps the one character at index 9 for a carriage return and line feed. That fits
// a script whose first line is nine characters long, as "#!/bin/sh" is; a longer first line would
// be cut in two here.
const BrokenAuthoriser kBrokenAuthorisers[] = {
    {"saved with DOS line ends",
     std::string(testing::kAuthoriserScript.substr(0, 9)) + "\r\n" +
         std::string(testing::kAuthoriserScript.substr(10)),
     0700,
     "The program's \"#!\" line ends in a carriage return (the script was saved with DOS line "
     "ends): the system cannot start it."},
    {"without its execute bit", std::string(testing::kAuthoriserScript), 0600,
     "The program is not executable: the door's account may not run it (its execute permission "
     "is not set)."},
    {"interpreter missing", "#!/usr/bin/no-such-shell\nrm -f REQUEST.DAT\n", 0700,
     "The interpreter /usr/bin/no-such-shell that the program's \"#!\" line names is not "
     "there."},
    {"a directory", "", 0700, "The command names a directory, not a program."},
};

// Whatever is at the path goes first, because a directory cannot be created over a file. The mode
// is set last, so it holds for the script and for the directory alike.
void WriteBroken(OrderNode& node, const BrokenAuthoriser& c) {
  const std::filesystem::path path = node.node.path() / "auth.sh";
  std::filesystem::remove_all(path);
  if (c.body.empty()) {
    std::filesystem::create_directory(path);
  } else {
    node.node.Write("auth.sh", c.body);
  }
  ::chmod(path.c_str(), c.mode);
}

// The sysop lines of a call, as the copy on standard error would carry them.
class SysopCopy {
 public:
  // Has to be made after the node and before the order runs, as only lines written from then on
  // are copied. O_CLOEXEC keeps the descriptor out of the authoriser.
  explicit SysopCopy(OrderNode& node) : path_(node.node.path() / "sysop-lines") {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    node.terminal.Console().SetSysopCopy(fd_);
  }
  ~SysopCopy() { ::close(fd_); }
  SysopCopy(const SysopCopy&) = delete;
  SysopCopy& operator=(const SysopCopy&) = delete;
  // Opens the file anew by its path, so it sees what has been written so far without moving the
  // position of the writing descriptor.
  std::string Lines() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Found before the caller is told the card is being dialled: the order is
// deferred, no request holds the card number, and both entries say why.
TEST_F(AuthorizeTest, AnAuthoriserThatCannotRunDefersTheOrderWithoutARequest) {
  for (const BrokenAuthoriser& c : kBrokenAuthorisers) {
    SCOPED_TRACE(c.name);
    OrderNode node;
    node.SetVisaOrder(TransactionKind::Subscription);
    node.ctx.isRenewal = true;
    WriteBroken(node, c);
    // An approval is kept ready although no run is expected: if the program were run after all,
    // the order would end as accepted and not as pending.
    node.Answer("APPROVED 1\r\n");
    node.line.Answer(" ");
    const SysopCopy sysop(node);
    EXPECT_THROW(AuthorizeOrder(node.ctx), DoorEnded);

    EXPECT_EQ(node.Sent(),
              "\f\r\n Your Visa Card will be processed later -- \r\n" + Closing("RENPEND.TXT"));
    EXPECT_EQ(StatusOf(node.ctx.transaction.outcome), TransactionStatus::NotProcessed);
    EXPECT_EQ(node.Runs(), 0);
    EXPECT_FALSE(node.node.Exists("REQUEST.DAT"));
    // The reason from the program check is appended word for word, so the sysop reads the same
    // sentence on the console, in the report and in the log.
    const std::string note =
        "The authorisation program cannot be run, so the card was not charged. " + c.why;
    EXPECT_NE(sysop.Lines().find(note + "\n"), std::string::npos) << sysop.Lines();
    for (const std::string& entry : {node.Report(), node.Log()}) {
      EXPECT_NE(entry.find("   Transaction result: NOT PROCESSED\r\n"), std::string::npos);
      EXPECT_NE(entry.find("   " + note + "\r\n"), std::string::npos) << entry;
    }
    // Applied as a pending order is.
    EXPECT_EQ(ReadUserRecord(node.files, "USERREC.BIN", 4).record.expiryDay, 46387 + 365);
  }
}

// A program that looked fine but fails to start when run (it changed, or the
// check could not see why): the request is taken back and the order kept.
TEST_F(AuthorizeTest, AnAuthoriserThatFailsToStartLeavesTheOrderPendingAndNoRequest) {
  // Reports no problem beforehand, so the order goes on to write its request and dial, and the
  // real runner then fails on the broken program. Whether the request exists is noted before the
  // run, because it has to be gone again afterwards.
  struct SeesNothing final : AuthoriserRunner {
    std::string StartProblem(const std::string&) override { return {}; }
    AuthoriserRunEnd Run(const AuthoriserCommand& command) override {
      requestWhileRun = std::filesystem::exists(command.directory + "/REQUEST.DAT");
      return real.Run(command);
    }
    ProcessAuthoriserRunner real;
    bool requestWhileRun = false;
  };
  for (const BrokenAuthoriser& c : kBrokenAuthorisers) {
    SCOPED_TRACE(c.name);
    OrderNode node;
    node.SetVisaOrder(TransactionKind::Subscription);
    node.ctx.isRenewal = true;
    WriteBroken(node, c);
    node.line.Answer(" ");
    const SysopCopy sysop(node);
    SeesNothing runner;
    EXPECT_THROW(AuthorizeOrder(node.ctx, runner), DoorEnded);

    EXPECT_TRUE(runner.requestWhileRun);
    EXPECT_FALSE(node.node.Exists("REQUEST.DAT"));
    // A line end follows the attempt here although there is no reply; when the program ran and
    // left none, the closing part follows " 1..." directly.
    EXPECT_EQ(node.Sent(), kProcessing + " 1...\r\n" + Closing("RENPEND.TXT"));
    EXPECT_EQ(StatusOf(node.ctx.transaction.outcome), TransactionStatus::NotProcessed);
    const std::string note =
        "The authorisation program could not be started, so the card was not charged. " + c.why;
    EXPECT_NE(sysop.Lines().find(note + "\n"), std::string::npos) << sysop.Lines();
    for (const std::string& entry : {node.Report(), node.Log()}) {
      EXPECT_NE(entry.find("   Transaction result: NOT PROCESSED\r\n"), std::string::npos);
      EXPECT_NE(entry.find("   " + note + "\r\n"), std::string::npos) << entry;
    }
    EXPECT_EQ(ReadUserRecord(node.files, "USERREC.BIN", 4).record.expiryDay, 46387 + 365);
  }
}

// Every busy reply leads to a wait and a new attempt number. The number 7 is still shown, but no
// seventh run follows it, so the caller sees one attempt more than the authoriser was run.
TEST_F(AuthorizeTest, BusyEveryTimeRunsSixTimesAndEndsPending) {
  node_.Answer("* BUSY\r\n");
  Authorize();
  EXPECT_EQ(node_.Runs(), 6);
  EXPECT_EQ(AfterDialing(), " 1... 2... 3... 4... 5... 6... 7...\r\n\r\n" + Closing("RENPEND.TXT"));
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  // Six waits of 30 seconds, taken on the test's clock.
  EXPECT_GE(node_.clock.Slept(), 6 * 30s);
  EXPECT_LT(node_.clock.Slept(), 6 * 30s + 10s);
}

// The reply is a retry status and also holds the word CALL, which refuses an order. While tries
// remain it is only tried again; after the sixth run both flags are set, and StatusOf() lets the
// refusal win over "not processed".
TEST_F(AuthorizeTest, ARetryStatusWithADeclineWordEndsRejectedOnceTriesRunOut) {
  node_.Answer("* UNABLE TO CALL\r\n");
  Authorize();
  EXPECT_EQ(node_.Runs(), 6);
  const OrderOutcome& outcome = node_.ctx.transaction.outcome;
  EXPECT_TRUE(outcome.notProcessed);
  EXPECT_TRUE(outcome.rejected);
  EXPECT_EQ(Status(), TransactionStatus::Rejected);
  EXPECT_TRUE(Shown("BADCARD.TXT"));
}

// A failed dial is not final: two different failures, the second in lower case and with blanks
// around it, are each followed by another run. The request is written again for every run, hence
// three equal lines in "requests".
TEST_F(AuthorizeTest, AFailureTriedAgainCanStillBeApproved) {
  node_.AnswerOnRun(1, "* NO CARRIER\r\n");
  node_.AnswerOnRun(2, "  * timed out  \r\n");
  node_.AnswerOnRun(3, "APPROVED 77\r\n");
  Authorize();
  EXPECT_EQ(node_.Runs(), 3);
  EXPECT_EQ(node_.node.Read("requests"), kRequest + kRequest + kRequest);
  EXPECT_EQ(AfterDialing(), " 1... 2... 3...\r\n" + Closing("RENEW.TXT"));
  EXPECT_EQ(Status(), TransactionStatus::Accepted);
  // Only the last reply reaches the entry.
  EXPECT_NE(node_.Report().find("   Authorization response: APPROVED 77\r\n\r\n"),
            std::string::npos);
}

TEST_F(AuthorizeTest, WithoutABatchFileTheOrderIsDeferred) {
  node_.ctx.config.ccBatch = "NOAUTH.SH";
  // The list holds some other card, so it is read and does not match; the order is put off only
  // because the named program is not there.
  node_.node.Write("BAD.LST", "5500 0000 0000 0004\r\n");
  node_.ctx.config.ccReject = "BAD.LST";
  node_.ctx.config.rejectListPresent = true;
  Authorize();
  EXPECT_EQ(node_.Sent(),
            "\f\r\n Your Visa Card will be processed later -- \r\n" + Closing("RENPEND.TXT"));
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_FALSE(node_.node.Exists("REQUEST.DAT"));
}

// The card is matched by its digits: "4111-1111-1111-1111" on the second line equals
// 4111111111111111, and the digits in the note after it do not spoil the match.
TEST_F(AuthorizeTest, AListedCardIsRejectedWithoutARequest) {
  node_.node.Write("BAD.LST", "5500 0000 0000 0004\r\n4111-1111-1111-1111  stolen 12/95\r\n");
  node_.ctx.config.ccReject = "BAD.LST";
  node_.ctx.config.rejectListPresent = true;
  node_.Answer("APPROVED 1\r\n");
  Authorize();
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_FALSE(node_.node.Exists("REQUEST.DAT"));
  EXPECT_EQ(node_.Sent(), std::string(kOnline) + "\r\n" + Closing("BADCARD.TXT"));
  // The reply line is filled in as if an authoriser had answered, but the status is the one for
  // listed cards and not the plain refusal that a real "BAD ACCOUNT" reply gives.
  EXPECT_EQ(node_.ctx.transaction.outcome.replyLine, "BAD ACCOUNT");
  EXPECT_EQ(Status(), TransactionStatus::FoundInBadCardList);
}

// The list is consulted even when no program could charge the card; otherwise a listed card would
// get the days of a pending order. The caller sees neither the "being processed" text nor the
// "processed later" one.
TEST_F(AuthorizeTest, AListedCardIsRefusedOnTheDeferredPathToo) {
  node_.node.Write("BAD.LST", "4111 1111 1111 1111  stolen\r\n");
  node_.ctx.config.ccReject = "BAD.LST";
  node_.ctx.config.rejectListPresent = true;
  node_.ctx.config.ccBatch = "NOAUTH.SH";
  const std::string before = node_.node.Read("USERREC.BIN");
  Authorize();
  EXPECT_EQ(node_.Sent(), "\f\r\n\r\n" + Closing("BADCARD.TXT"));
  EXPECT_EQ(Status(), TransactionStatus::FoundInBadCardList);
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_FALSE(node_.node.Exists("REQUEST.DAT"));
  // No days, no profile: the record is as it was.
  EXPECT_EQ(node_.node.Read("USERREC.BIN"), before);
  EXPECT_NE(node_.Report().find("   Transaction result: FOUND IN BAD CARD LIST\r\n"),
            std::string::npos)
      << node_.Report();
}

TEST_F(AuthorizeTest, TheListIsReadOnlyWhenItWasThereAtStartUp) {
  node_.node.Write("BAD.LST", "4111111111111111\r\n");
  node_.ctx.config.ccReject = "BAD.LST";
  // The file exists and lists this very card, but the flag decides whether it is read, so the
  // order goes through to the authoriser.
  node_.ctx.config.rejectListPresent = false;
  node_.Answer("APPROVED 1\r\n");
  Authorize();
  EXPECT_EQ(Status(), TransactionStatus::Accepted);
}

TEST_F(AuthorizeTest, ALiveRequestOfAnotherNodeIsTheBusyPathAndItsReplyIsLeftAlone) {
  node_.node.Write("REQUEST.DAT", "5500000000000004,0127,10.00\r\n");
  node_.node.Write("REPLY.DAT", "APPROVED 999\r\n");
  // A held lock is what marks the request as live. Without it the same file would count as left
  // over and be moved aside, as in the stale request test.
  const LockHolder otherNode(node_.node.path() / "REQUEST.DAT.LCK");
  Authorize();
  // Waiting for another node is a shorter path than a busy reply: four attempts with a wait of 30
  // seconds after each, 120 seconds in all, and no run of the authoriser.
  EXPECT_EQ(AfterDialing(), " 1... 2... 3... 4..." + Closing("RENPEND.TXT"));
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_GE(node_.clock.Slept(), 4 * 30s);
  EXPECT_EQ(node_.node.Read("REQUEST.DAT"), "5500000000000004,0127,10.00\r\n");
  // The reply answers the other request: not this order's result, not in
  // its entry, and still there for its own order.
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  EXPECT_EQ(node_.Report().find("Authorization response"), std::string::npos);
  EXPECT_EQ(node_.node.Read("REPLY.DAT"), "APPROVED 999\r\n");
}

// Nobody holds the lock, so the request was left by a door that died: it is
// kept aside for the sysop, its card number masked, and the order is
// authorised with its own.
TEST_F(AuthorizeTest, AStaleRequestIsKeptAsideAndTheOrderGoesOnWithItsOwn) {
  node_.node.Write("REQUEST.DAT", "5500000000000004,0127,10.00\r\n");
  // Made readable by others on purpose, so that the check for 0600 below shows the permissions
  // were tightened and not merely kept.
  std::filesystem::permissions(node_.node.path() / "REQUEST.DAT", std::filesystem::perms(0644));
  node_.Answer("APPROVED 1\r\n");
  Authorize();
  EXPECT_EQ(AfterDialing(), " 1...\r\n" + Closing("RENEW.TXT"));
  EXPECT_EQ(node_.Runs(), 1);
  EXPECT_EQ(node_.node.Read("requests"), kRequest);
  EXPECT_EQ(Status(), TransactionStatus::Accepted);
  // The suffix is the date and time on the node's clock, 22 December 2026 at 10:00:00.
  const std::filesystem::path kept = node_.node.path() / "REQUEST.DAT.STALE-20261222-100000";
  // Kept with its card number masked: no kept file holds one readable.
  EXPECT_EQ(node_.node.Read("REQUEST.DAT.STALE-20261222-100000"),
            "************0004,0127,10.00\r\n");
  EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0600));
  const std::string note =
      "   Request file left by an earlier order kept as " + kept.string() + "\r\n";
  EXPECT_NE(node_.Report().find(note), std::string::npos) << node_.Report();
  EXPECT_NE(node_.Log().find(note), std::string::npos) << node_.Log();
}

// The authoriser's deadline (one second here): the program is stopped and
// the order left to the sysop, who is told the card may have been charged.
TEST_F(AuthorizeTest, AnAuthoriserThatDoesNotFinishIsStoppedAndTheOrderLeftToTheSysop) {
  // The approval is written before the long sleep, so a reply is already there when the program is
  // stopped. It must not be taken as this order's answer.
  node_.node.Write("hang.sh",
                   "#!/bin/sh\nrm -f REQUEST.DAT\necho APPROVED 1 > REPLY.DAT\nsleep 60\n");
  ::chmod((node_.node.path() / "hang.sh").c_str(), 0700);
  node_.ctx.config.ccBatch = "HANG.SH";
  node_.environment.Set("MERIDANE_CCBATCH_LIMIT", "1");
  const auto start = std::chrono::steady_clock::now();
  Authorize();
  // Measured on the real clock, because the limit applies to a real process. Ten seconds is well
  // over the one-second limit and well under the 60 seconds of sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  EXPECT_TRUE(Shown("RENPEND.TXT"));
  const std::string note =
      "   The authorisation program did not finish in time and was stopped: the card may have "
      "been charged.\r\n";
  for (const std::string& entry : {node_.Report(), node_.Log()}) {
    EXPECT_NE(entry.find("   Transaction result: NOT PROCESSED\r\n"), std::string::npos);
    EXPECT_NE(entry.find(note), std::string::npos) << entry;
    // What the stopped program left is no answer to this order.
    EXPECT_EQ(entry.find("APPROVED 1"), std::string::npos);
  }
}

TEST_F(AuthorizeTest, AReplyLeftFromAnEarlierRunIsKeptAsideAndReportedBeforeTheRequest) {
  // A charge whose door stopped before its entry: the card number in it is
  // masked, since whose card it is is not known.
  node_.node.Write("REPLY.DAT", "APPROVED 999\r\nCARD 5500000000000004\r\n");
  ::chmod((node_.node.path() / "REPLY.DAT").c_str(), 0644);
  Authorize();  // the authoriser leaves no reply this time
  EXPECT_EQ(node_.Runs(), 1);
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  EXPECT_FALSE(node_.node.Exists("REPLY.DAT"));
  const std::string kept = "REPLY.DAT.ORPHAN-20261222-100000";
  EXPECT_EQ(node_.node.Read(kept), "APPROVED 999\r\nCARD ************0004\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((node_.node.path() / kept).c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions together with the set-id and sticky
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // The first line of the reply follows the label, and further lines are set off with a bar. The
  // card number is masked here as in the kept file.
  const std::string entry =
      "12-22-2026 at 10:00:00\r\n"
      "   Authoriser reply kept aside as " +
      kept +
      ": no entry had copied it.\r\n"
      "   Authorization response: APPROVED 999\r\n"
      "   | CARD ************0004\r\n\r\n" +
      std::string(65, '=') + "\r\n";
  // Before the order's own entry, in both files.
  EXPECT_EQ(node_.Report().find(entry), 0u);
  EXPECT_EQ(node_.Log().find(entry), 0u);
  // Searching on from the end of that entry shows that the old approval was not copied into the
  // order's own entry as well.
  EXPECT_EQ(node_.Report().find("APPROVED 999", entry.size()), std::string::npos);
}

TEST_F(AuthorizeTest, AReplyThatCannotBeReadLeavesTheOrderToTheSysop) {
  // The script makes a directory where the reply should be, so something is there but cannot be
  // read as a file. The order is left pending, with its days given, and the directory stays where
  // it is.
  node_.node.Write("mkreply.sh", "#!/bin/sh\nrm -f REQUEST.DAT\nmkdir REPLY.DAT\n");
  ::chmod((node_.node.path() / "mkreply.sh").c_str(), 0700);
  node_.ctx.config.ccBatch = "MKREPLY.SH";
  Authorize();
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
  EXPECT_EQ(ReadUserRecord(node_.files, "USERREC.BIN", 4).record.expiryDay, 46387 + 365);
  EXPECT_NE(node_.Report().find("   Transaction result: NOT PROCESSED\r\n"
                                "   Card Used: Visa Card 4111111111111111,  Exp: 07/96\r\n"),
            std::string::npos);
  EXPECT_TRUE(node_.node.Exists("REPLY.DAT"));
}

TEST_F(AuthorizeTest, ANodeFindingTheLockHeldTakesTheBusyPath) {
  node_.Answer("APPROVED 1\r\n");
  // Another node of the same request and reply files is at its request.
  FileLock other(node_.files, "REQUEST.DAT", FileLock::Wait::Block);
  ASSERT_TRUE(other.held());
  Authorize();
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_EQ(AfterDialing(), " 1... 2... 3... 4..." + Closing("RENPEND.TXT"));
  EXPECT_EQ(Status(), TransactionStatus::NotProcessed);
}

// Another account's link at the request's lock is no other node's request:
// waiting would never get it, so the order ends at once through the error
// trap with the lock file named, and no request holds the card number.
TEST_F(AuthorizeTest, AStrangersLinkAtTheRequestLockEndsTheOrderThroughTheErrorTrap) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another account";
  node_.Answer("APPROVED 1\r\n");
  const std::filesystem::path lock = node_.node.path() / "REQUEST.DAT.LCK";
  // The link is given to another account with lchown(), which changes the link itself; chown()
  // would follow it and change /tmp. Changing an owner in this way takes root, hence the skip
  // above.
  std::filesystem::create_symlink("/tmp", lock);
  ASSERT_EQ(::lchown(lock.c_str(), 65534, 65534), 0);
  const SysopCopy sysop(node_);
  Authorize();
  EXPECT_EQ(node_.Runs(), 0);
  EXPECT_FALSE(node_.node.Exists("REQUEST.DAT"));
  // The attempt number is shown only once the lock question is settled, so its absence shows that
  // the order ended before any dialling or waiting.
  EXPECT_EQ(node_.Sent().find("Attempt # 1..."), std::string::npos) << node_.Sent();
  EXPECT_NE(sysop.Lines().find("Refused to open " + lock.string() +
                               ": a symbolic link of another account"),
            std::string::npos)
      << sysop.Lines();
  EXPECT_NE(sysop.Lines().find("File access denied by DOS - check your system."), std::string::npos)
      << sysop.Lines();
  EXPECT_TRUE(std::filesystem::is_symlink(lock));
}

TEST_F(AuthorizeTest, TheLockIsHeldWhileTheAuthoriserRunsAndGivenBackAfterTheEntry) {
  node_.Answer("APPROVED 1\r\n");
  // Asks for the lock from inside the run, the one moment when the order should be holding it.
  // Wait::Try matters: a blocking request would wait for the order, which is itself waiting for
  // this call to return.
  struct Probe final : AuthoriserRunner {
    explicit Probe(const DosFiles& f) : files(f) {}
    std::string StartProblem(const std::string& program) override {
      return real.StartProblem(program);
    }
    AuthoriserRunEnd Run(const AuthoriserCommand& command) override {
      const FileLock other(files, "REQUEST.DAT", FileLock::Wait::Try);
      heldByTheOrder = !other.held();
      return real.Run(command);
    }
    const DosFiles& files;
    ProcessAuthoriserRunner real;
    bool heldByTheOrder = false;
  } probe(node_.files);
  EXPECT_THROW(AuthorizeOrder(node_.ctx, probe), DoorEnded);
  EXPECT_TRUE(probe.heldByTheOrder);
  // The order has ended by exception, so getting the lock now shows that it was given up on that
  // way out too.
  const FileLock after(node_.files, "REQUEST.DAT", FileLock::Wait::Try);
  EXPECT_TRUE(after.held());
  EXPECT_NE(node_.Report().find("   Authorization response: APPROVED 1\r\n"), std::string::npos);
}

// The authoriser's run: output sent first, hang-ups held while it runs and
// until the order's entry is written.
TEST_F(AuthorizeTest, AHangUpDuringTheRunIsHeldUntilTheOrderIsApplied) {
  node_.Answer("APPROVED 1\r\n");
  // Notes the state at the moment the program would start, then drops the carrier before the real
  // run. The initial values are the failing ones: unsent starts at 1, so a 0 can only come from
  // Run() having been called.
  struct Probe final : AuthoriserRunner {
    explicit Probe(OrderNode& n) : node(n) {}
    std::string StartProblem(const std::string& program) override {
      return real.StartProblem(program);
    }
    AuthoriserRunEnd Run(const AuthoriserCommand& command) override {
      suspended = node.terminal.Suspended();
      unsent = node.line.unflushed;
      node.line.DropCarrier();
      return real.Run(command);
    }
    OrderNode& node;
    ProcessAuthoriserRunner real;
    bool suspended = false;
    std::size_t unsent = 1;
  } probe(node_);
  EXPECT_THROW(AuthorizeOrder(node_.ctx, probe), DoorEnded);
  EXPECT_TRUE(probe.suspended);
  EXPECT_EQ(probe.unsent, 0u);
  // Applied, reported once, and the caller gone before the closing screen.
  EXPECT_EQ(Status(), TransactionStatus::Accepted);
  EXPECT_EQ(ReadUserRecord(node_.files, "USERREC.BIN", 4).record.expiryDay, 46387 + 365);
  const std::string report = node_.Report();
  // First and last occurrence being the same means the result was written once. Both searches
  // would also agree if it were missing altogether, which the next check rules out.
  EXPECT_EQ(report.find("   Transaction result: ACCEPTED"),
            report.rfind("   Transaction result: ACCEPTED"));
  EXPECT_NE(report.find("   Transaction result: ACCEPTED"), std::string::npos);
  EXPECT_FALSE(Shown("RENEW.TXT"));
}

TEST_F(AuthorizeTest, AHangUpBeforeTheDeferredLineLeavesAnOrderNobodyCharges) {
  node_.ctx.config.ccBatch = "";
  // The carrier goes after ten characters, in the middle of the "processed later" line. Here the
  // hang-up is not held back: the order ends with an empty result and the user record is
  // unchanged, unlike a hang-up during the authoriser's run.
  node_.line.DropCarrierAfterWritten(10);
  const std::string recordBefore = node_.node.Read("USERREC.BIN");
  Authorize();
  EXPECT_EQ(Status(), TransactionStatus::None);
  EXPECT_NE(node_.Report().find("   Transaction result: \r\n"), std::string::npos);
  EXPECT_EQ(node_.node.Read("USERREC.BIN"), recordBefore);
}

TEST_F(AuthorizeTest, ACommandLineIsSplitAtBlanksAndNothingInItIsInterpreted) {
  node_.node.Write("echo.sh",
                   "#!/bin/sh\n"
                   "for word in \"$@\"; do echo \"[$word]\" >> words; done\n"
                   "echo APPROVED > REPLY.DAT\n");
  ::chmod((node_.node.path() / "echo.sh").c_str(), 0700);
  // Through a shell this line would create X with TOUCH, replace `ID` by its output and send the
  // result to OUT. Split at blanks, it is five plain arguments, and neither file may appear.
  node_.ctx.config.ccBatch = "ECHO.SH  ONE $HOME;TOUCH X `ID` >OUT";
  Authorize();
  EXPECT_EQ(node_.node.Read("words"), "[ONE]\n[$HOME;TOUCH]\n[X]\n[`ID`]\n[>OUT]\n");
  EXPECT_FALSE(node_.node.Exists("X"));
  EXPECT_FALSE(node_.node.Exists("OUT"));
  EXPECT_EQ(Status(), TransactionStatus::Accepted);
}

}  // namespace
}  // namespace meridane
