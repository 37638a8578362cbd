// The durable change on its own, in a node directory of real files: what it
// leaves when it is stopped at each of its steps, and what its writes see
// when they run. The order and the upgrade that hand it their changes are
// tested whole in tests/ordering and tests/upgrade, and killed at every call
// in tests/reliability.
#include "core/durable_change.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/door_exit.h"
#include "core/transaction_journal.h"
#include "hostdata/user_record.h"
#include "support/fake_clock.h"
#include "support/host_files.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace meridane {
namespace {

using testing::FakeClock;
using testing::ScopedTempDir;
using testing::ScriptedKeyboard;

constexpr std::string_view kReply = "APPROVED 123456\r\n";

// A node with the caller's record and the order's own reply, and an accepted
// extra whose change credits the caller's balance.
struct ChangeNode {
  ChangeNode() {
    node.Write("USERREC.BIN", testing::UserRecordImage({}));
    node.Write("REPLY.DAT", kReply);
    ctx.host.version = 4;
    ctx.config.userFilePath = "USERREC.BIN";
    ctx.config.ccFile = "REQUEST.DAT";
    ctx.config.ccReply = "REPLY.DAT";
    ctx.user = ReadUserRecord(files, "USERREC.BIN", 4).record;
    Transaction& order = ctx.transaction;
    order.kind = TransactionKind::Extra;
    order.choice.kind = TransactionKind::Extra;
    order.outcome.accepted = true;
    order.ownReplyReadable = true;
    ArmErrorTrap(ctx);
  }

  // A credit to the caller's balance: the change made in memory, journaled,
  // `afterJournal` run, then the user file written.
  ChangeWrites Credit(const std::function<void()>& afterJournal = {}) {
    return [this, afterJournal](const JournalChange& journal) {
      ++writesCalled;
      ChangedFiles changed;
      changed.userBefore = UserFileBytes(ctx.user, 4);
      ApplyBalanceChange(ctx.user, 500, 0);
      changed.userAfter = UserFileBytes(ctx.user, 4);
      journal(changed);
      if (afterJournal) afterJournal();
      const int error = WriteUserFile(ctx.user, files, "USERREC.BIN", 4);
      return ChangeWritten{error, error != 0};
    };
  }

  void MakeDirectory(std::string_view name) const {
    std::filesystem::remove(node.path() / name);
    std::filesystem::create_directories(node.path() / name);
  }

  bool IsDirectory(std::string_view name) const {
    return std::filesystem::is_directory(node.path() / name);
  }
  // The file's bytes; nothing for a file made a directory.
  std::string Text(std::string_view name) const {
    return IsDirectory(name) ? std::string() : node.Read(name);
  }

  ScopedTempDir node;
  MapEnvironment environment;
  FakeClock clock;
  DosFiles files{node.str(), environment};
  Terminal terminal{std::make_unique<LocalConsole>(std::make_unique<ScriptedKeyboard>(&clock)),
                    clock};
  DoorContext ctx{terminal, files, clock, environment};
  int writesCalled = 0;
};

TEST(DurableChangeTest, TheWritesRunWithTheJournalOnDiskAndTheEntriesAreAppendedAsJournaled) {
  ChangeNode test;
  std::string journal;
  const bool made = MakeDurableChange(test.ctx, test.Credit([&] {
    EXPECT_TRUE(test.terminal.Suspended());
    journal = test.node.Read(kJournalFileName);
    // The journal holds the reply, so it is deleted before anything changes.
    EXPECT_FALSE(test.node.Exists("REPLY.DAT"));
    EXPECT_EQ(test.node.Read("MERIDANE.RPT"), "");
    // What the door learns after the journal does not reach the entries.
    test.ctx.transaction.notes.emplace_back("A LATE NOTE");
  }));
  EXPECT_TRUE(made);
  EXPECT_NE(journal.find(kReply), std::string::npos) << journal;
  const std::string report = test.node.Read("MERIDANE.RPT");
  const std::string log = test.node.Read("MERIDANE.LOG");
  EXPECT_NE(report.find(kReply), std::string::npos) << report;
  EXPECT_NE(journal.find(report), std::string::npos) << report;
  EXPECT_NE(journal.find(log), std::string::npos) << log;
  EXPECT_EQ(report.find("A LATE NOTE"), std::string::npos);
  EXPECT_FALSE(test.node.Exists(kJournalFileName));
  EXPECT_EQ(ReadUserRecord(test.files, "USERREC.BIN", 4).record.raw, test.ctx.user.raw);
  EXPECT_TRUE(test.ctx.transaction.reported);
  EXPECT_FALSE(test.terminal.Suspended());
}

TEST(DurableChangeTest, WritesThatDecideAgainstTheChangeLeaveNoEntryAndNoJournal) {
  ChangeNode test;
  const std::string user = test.node.Read("USERREC.BIN");
  const bool made =
      MakeDurableChange(test.ctx, [](const JournalChange&) { return ChangeWritten{}; });
  EXPECT_FALSE(made);
  EXPECT_FALSE(test.node.Exists(kJournalFileName));
  EXPECT_EQ(test.node.Read("MERIDANE.RPT"), "");
  EXPECT_EQ(test.node.Read("MERIDANE.LOG"), "");
  EXPECT_EQ(test.node.Read("USERREC.BIN"), user);
  EXPECT_EQ(test.node.Read("REPLY.DAT"), kReply);
  // A later ending may still report the transaction.
  EXPECT_FALSE(test.ctx.transaction.reported);
  EXPECT_FALSE(test.terminal.Suspended());
}

// A failure at each step: before the journal nothing has changed; after it
// the journal stays with the entries still to be appended (the next start
// appends them), and the reply is deleted only once the journal holds it.
TEST(DurableChangeTest, AFailureAtEachStepLeavesNothingChangedOrTheJournal) {
  struct Case {
    const char* step;
    const char* directoryBefore;  // a file made a directory before the change
    const char* directoryAfter;   // or after the journal is written
    bool writesCalled;
    bool journalLeft;
    bool reportEntry;
    bool userChanged;
    bool replyLeft;
    const char* screen;  // what the error trap shows the sysop
  };
  const Case cases[] = {
      {"the report cannot be opened", "MERIDANE.RPT", nullptr, false, false, false, false, true,
       "File access denied by DOS"},
      {"the log cannot be opened", "MERIDANE.LOG", nullptr, false, false, false, false, true,
       "File access denied by DOS"},
      {"the journal cannot be written", "MERIDANE.JNL", nullptr, true, false, false, false, true,
       "File access denied by DOS"},
      {"the user file cannot be written", nullptr, "USERREC.BIN", true, true, false, false, false,
       "Ecode error:"},
      {"the report cannot be appended to", nullptr, "MERIDANE.RPT", true, true, false, true, false,
       "File access denied by DOS"},
      {"the log cannot be appended to", nullptr, "MERIDANE.LOG", true, true, true, true, false,
       "File access denied by DOS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ChangeNode test;
    const std::string user = test.Text("USERREC.BIN");
    if (c.directoryBefore) test.MakeDirectory(c.directoryBefore);
    const std::function<void()> sabotage = [&] {
      if (c.directoryAfter) test.MakeDirectory(c.directoryAfter);
    };
    EXPECT_THROW(MakeDurableChange(test.ctx, test.Credit(sabotage)), DoorEnded);
    EXPECT_EQ(test.writesCalled == 1, c.writesCalled);
    EXPECT_EQ(test.node.Exists(kJournalFileName) && !test.IsDirectory(kJournalFileName),
              c.journalLeft);
    EXPECT_EQ(test.Text("MERIDANE.RPT").find(kReply) != std::string::npos, c.reportEntry);
    EXPECT_EQ(test.Text("MERIDANE.LOG"), "");
    if (!test.IsDirectory("USERREC.BIN")) {
      EXPECT_EQ(test.Text("USERREC.BIN") != user, c.userChanged);
    }
    EXPECT_EQ(test.Text("REPLY.DAT") == kReply, c.replyLeft);
    EXPECT_NE(test.terminal.Screen().ToString().find(c.screen), std::string::npos)
        << test.terminal.Screen().ToString();
  }
}

}  // namespace
}  // namespace meridane
