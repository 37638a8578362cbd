// Finishing what a stopped door left: each missing entry written once, the
// copied reply deleted, and a journal that cannot be read kept aside and
// named for the sysop.
#include "core/journal_recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "hostdata/environment.h"
#include "hostdata/file_lock.h"
#include "order_rules/card_masking.h"
#include "order_rules/report_format.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

const std::string kRule = std::string(65, '=') + "\r\n";
const LocalDateTime kNow{2026, 12, 22, 10, 0, 0, 0};

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    node_.Write("MERIDANE.RPT", kOldEntry);
    node_.Write("MERIDANE.LOG", kOldEntry);
    node_.Write("USERINFO.DAT", "JOHN\r\nNEWUSER\r\n");
    node_.Write("MERIDANE.LST", "MARY RIVER22\r\nJOHN MAPLE7\r\n");
    journal_.reportPath = files_.Resolve("MERIDANE.RPT");
    journal_.reportSize = static_cast<std::int64_t>(kOldEntry.size());
    journal_.reportEntry = "12-22-2026 at 09:59:00\r\n   report body\r\n" + kRule;
    journal_.logPath = files_.Resolve("MERIDANE.LOG");
    journal_.logSize = static_cast<std::int64_t>(kOldEntry.size());
    journal_.logEntry = "12-22-2026 at 09:59:00\r\n   log body\r\n" + kRule;
    journal_.userPath = files_.Resolve("USERINFO.DAT");
    journal_.userBefore = "JOHN\r\nNEWUSER\r\n";
    journal_.userAfter = "JOHN\r\nGOLD\r\n";
  }

  // The entry as written on recovery, with the lines saying what is known.
  std::string Recovered(const std::string& entry, const std::string& record,
                        const std::string& list = "") const {
    std::string lines =
        std::string(kRecoveredLine) + "\r\n" + std::string(kRecordChangedLabel) + record + "\r\n";
    if (!list.empty()) lines += std::string(kListStruckLabel) + list + "\r\n";
    return entry.substr(0, entry.size() - kRule.size()) + lines + kRule;
  }

  const std::string kOldEntry = "12-21-2026 at 08:00:00\r\n   old\r\n" + kRule;
  ScopedTempDir node_;
  MapEnvironment environment_;
  DosFiles files_{node_.str(), environment_};
  TransactionJournal journal_;
  // The node's configuration, naming the files the journal names.
  DoorConfig config_ = [] {
    DoorConfig config;
    config.listFilePath = "MERIDANE.LST";
    config.ccReply = "REPLY.DAT";
    config.ccFile = "REQUEST.DAT";
    return config;
  }();
};

// Where the door stopped decides what recovery writes; each missing entry is
// written once, saying what the user file shows.
TEST_F(JournalTest, RecoveryWritesWhatIsMissingExactlyOnce) {
  struct Case {
    const char* name;
    bool recordWritten;
    bool reportWritten;
    bool logWritten;
  };
  const Case cases[] = {
      {"before the record", false, false, false},
      {"after the record", true, false, false},
      {"after the report", true, true, false},
      {"after the log", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_.Write("USERINFO.DAT", c.recordWritten ? journal_.userAfter : journal_.userBefore);
    // Another node's entry may come between.
    const std::string other = "12-22-2026 at 09:59:30\r\n   another node\r\n" + kRule;
    node_.Write("MERIDANE.RPT",
                kOldEntry + other + (c.reportWritten ? journal_.reportEntry : std::string()));
    node_.Write("MERIDANE.LOG", kOldEntry + (c.logWritten ? journal_.logEntry : std::string()));
    ASSERT_EQ(WriteJournal(files_, journal_), 0);

    const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
    EXPECT_TRUE(recovery.found);
    EXPECT_EQ(recovery.error, 0);
    const std::string record = c.recordWritten ? "YES" : "NO";
    EXPECT_EQ(
        node_.Read("MERIDANE.RPT"),
        kOldEntry + other +
            (c.reportWritten ? journal_.reportEntry : Recovered(journal_.reportEntry, record)));
    EXPECT_EQ(
        node_.Read("MERIDANE.LOG"),
        kOldEntry + (c.logWritten ? journal_.logEntry : Recovered(journal_.logEntry, record)));
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));

    // Stopped again before the journal was removed, or the removal lost to a
    // power loss (it is not flushed): nothing is written twice.
    const std::string report = node_.Read("MERIDANE.RPT");
    const std::string log = node_.Read("MERIDANE.LOG");
    ASSERT_EQ(WriteJournal(files_, journal_), 0);
    const JournalRecovery again = RecoverJournal(files_, kNow, &config_);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.reportWritten + again.logWritten, 0);
    EXPECT_EQ(node_.Read("MERIDANE.RPT"), report);
    EXPECT_EQ(node_.Read("MERIDANE.LOG"), log);
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
  }
}

// A power loss cut the door's writes short: the entries' first parts at the
// ends of the report and the log, the record written in place only in part.
// Recovery leaves no torn entry and no record half old, half new.
TEST_F(JournalTest, APowerLossMidWriteLeavesNoTornEntryNorRecord) {
  // Records of one size, written in place.
  journal_.userBefore = "JOHN\r\nNEWUSER\r\n";
  journal_.userAfter = "JOHN\r\nGOLDEST\r\n";
  node_.Write("USERINFO.DAT", "JOHN\r\nGOLUSER\r\n" + std::string("host's tail"));
  node_.Write("MERIDANE.RPT", kOldEntry + journal_.reportEntry.substr(0, 30));
  node_.Write("MERIDANE.LOG", kOldEntry + journal_.logEntry.substr(0, 24));
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
  EXPECT_EQ(node_.Read("MERIDANE.RPT"), kOldEntry + Recovered(journal_.reportEntry, "YES"));
  EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry + Recovered(journal_.logEntry, "YES"));
  EXPECT_EQ(node_.Read("USERINFO.DAT"), journal_.userAfter + "host's tail");
}

TEST_F(JournalTest, AnUpgradeSaysWhetherTheCodeWasStruckAndAnUnknownRecordIsSaid) {
  journal_.listPath = files_.Resolve("MERIDANE.LST");
  journal_.listLine = "JOHN MAPLE7";
  // The host has taken the file back and left another caller's.
  node_.Write("USERINFO.DAT", "MARY\r\nMEMBER\r\n");
  node_.Write("MERIDANE.LST", "MARY RIVER22\r\n  john maple7 \r\n");
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
  EXPECT_EQ(node_.Read("MERIDANE.LOG"),
            kOldEntry + Recovered(journal_.logEntry, "NOT KNOWN", "NO"));

  node_.Write("MERIDANE.LOG", kOldEntry);
  node_.Write("MERIDANE.RPT", kOldEntry);
  node_.Write("USERINFO.DAT", journal_.userAfter);
  node_.Write("MERIDANE.LST", "MARY RIVER22\r\n");
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
  EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry + Recovered(journal_.logEntry, "YES", "YES"));
}

// The door stopped after its journal and before deleting the reply the
// entries copied: recovery deletes that reply, and no other.
TEST_F(JournalTest, TheReplyTheEntriesCopiedIsDeletedAndNoOther) {
  journal_.replyPath = files_.Resolve("REPLY.DAT");
  journal_.requestPath = files_.Resolve("REQUEST.DAT");
  journal_.replyBytes = "APPROVED 123456\r\n";
  const struct {
    const char* name;
    const char* reply;
    bool otherNodeAtTheAuthoriser;
    bool deleted;
  } cases[] = {
      {"the copied reply", "APPROVED 123456\r\n", false, true},
      {"another reply", "APPROVED 654321\r\n", false, false},
      {"another node's order under way", "APPROVED 123456\r\n", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_.Write("REPLY.DAT", c.reply);
    ASSERT_EQ(WriteJournal(files_, journal_), 0);
    std::optional<FileLock> other;
    if (c.otherNodeAtTheAuthoriser) other.emplace(files_, "REQUEST.DAT");
    ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
    EXPECT_EQ(node_.Exists("REPLY.DAT"), !c.deleted);
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
  }
}

// A door stopped while its authoriser ran: what the authoriser left chooses
// the entries, set in with its reply's line where the door would have put
// it; the request (it holds the card) goes, and the record is never changed.
TEST_F(JournalTest, AnOrderStoppedAtItsAuthoriserIsWrittenFromWhatTheAuthoriserLeft) {
  const std::string date = "12-22-2026 at 09:59:00\r\n";
  const std::string card = "   Card Used: Visa Card ************1111\r\n";
  const auto entry = [&](const std::string& body) { return date + card + body + kRule; };
  TransactionJournal underWay;
  underWay.reportPath = journal_.reportPath;
  underWay.reportSize = journal_.reportSize;
  underWay.logPath = journal_.logPath;
  underWay.logSize = journal_.logSize;
  underWay.reportEntry = entry("   report: not known\r\n");
  underWay.logEntry = entry("   log: not known\r\n");
  underWay.replyPath = files_.Resolve("REPLY.DAT");
  underWay.requestPath = files_.Resolve("REQUEST.DAT");
  underWay.underWay = true;
  const auto at = static_cast<std::int64_t>(date.size() + card.size());
  underWay.acceptedReport = entry("   report: accepted\r\n");
  underWay.acceptedLog = entry("   log: accepted\r\n");
  underWay.rejectedReport = entry("   report: rejected\r\n");
  underWay.rejectedLog = entry("   log: rejected\r\n");
  underWay.pendingReport = entry("   report: pending\r\n");
  underWay.pendingLog = entry("   log: pending\r\n");
  underWay.acceptedReportAt = underWay.acceptedLogAt = underWay.rejectedReportAt =
      underWay.rejectedLogAt = underWay.pendingReportAt = underWay.pendingLogAt = at;

  // The entry as recovered: the reply's line set in, then the two lines.
  const auto recovered = [&](const std::string& body, const std::string& reply) {
    return date + card + reply + body + std::string(kRecordChangedLabel) + "NO\r\n" +
           std::string(kRecoveredLine) + "\r\n" + kRule;
  };
  // The reply's lines as the door copies them, a card number in them masked.
  const std::string approved =
      "   Authorization response: APPROVED 123456\r\n   | CARD ************1111\r\n\r\n";
  const struct {
    const char* name;
    const char* reply;  // nullptr: none; "->": one others may write
    bool otherNodeAtTheAuthoriser;
    std::string report;
    std::string log;
    bool replyStays;
    bool requestStays;
  } cases[] = {
      {"no reply", nullptr, false, recovered("   report: not known\r\n", ""),
       recovered("   log: not known\r\n", ""), false, false},
      {"approved", "APPROVED 123456\r\nCARD 4111111111111111\r\n", false,
       recovered("   report: accepted\r\n", approved), recovered("   log: accepted\r\n", approved),
       false, false},
      {"declined", "NOT APPROVED\r\n", false,
       recovered("   report: rejected\r\n", "   Authorization response: NOT APPROVED\r\n\r\n"),
       recovered("   log: rejected\r\n", "   Authorization response: NOT APPROVED\r\n\r\n"), false,
       false},
      {"no result word", "LINE BUSY\r\n", false,
       recovered("   report: pending\r\n", "   Authorization response: LINE BUSY\r\n\r\n"),
       recovered("   log: pending\r\n", "   Authorization response: LINE BUSY\r\n\r\n"), false,
       false},
      {"a reply the trust rule refuses", "->", false, recovered("   report: not known\r\n", ""),
       recovered("   log: not known\r\n", ""), true, false},
      {"another node's order at the authoriser", "APPROVED 654321\r\n", true,
       recovered("   report: not known\r\n", ""), recovered("   log: not known\r\n", ""), true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_.Write("MERIDANE.RPT", kOldEntry);
    node_.Write("MERIDANE.LOG", kOldEntry);
    node_.Write("USERINFO.DAT", journal_.userBefore);
    node_.Write("REQUEST.DAT", "4111111111111111,1229,30.00\r\n");
    std::filesystem::remove(node_.path() / "REPLY.DAT");
    if (c.reply != nullptr && std::string(c.reply) == "->") {
      // A reply others may write: anyone could have put it there.
      node_.Write("REPLY.DAT", "APPROVED 1\r\n");
      std::filesystem::permissions(node_.path() / "REPLY.DAT", std::filesystem::perms(0666));
    } else if (c.reply != nullptr) {
      node_.Write("REPLY.DAT", c.reply);
    }
    ASSERT_EQ(WriteJournal(files_, underWay), 0);
    std::optional<FileLock> other;
    if (c.otherNodeAtTheAuthoriser) other.emplace(files_, "REQUEST.DAT");

    const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
    EXPECT_EQ(recovery.error, 0);
    EXPECT_EQ(recovery.reportWritten, 1);
    EXPECT_EQ(node_.Read("MERIDANE.RPT"), kOldEntry + c.report);
    EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry + c.log);
    EXPECT_EQ(node_.Exists("REPLY.DAT"), c.replyStays);
    EXPECT_EQ(node_.Exists("REQUEST.DAT"), c.requestStays);
    EXPECT_EQ(node_.Read("USERINFO.DAT"), journal_.userBefore);
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
  }
}

TEST_F(JournalTest, AReportThatCannotBeWrittenKeepsTheJournalForTheNextStart) {
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  std::filesystem::remove(node_.path() / "MERIDANE.RPT");
  std::filesystem::create_directory(node_.path() / "MERIDANE.RPT");
  EXPECT_NE(RecoverJournal(files_, kNow, &config_).error, 0);
  EXPECT_TRUE(node_.Exists("MERIDANE.JNL"));
  EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry);

  std::filesystem::remove(node_.path() / "MERIDANE.RPT");
  EXPECT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
  EXPECT_EQ(node_.Read("MERIDANE.RPT"), Recovered(journal_.reportEntry, "NO"));
  EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
}

// The recovery reads the report through a window from the recorded size on
// (from its start when the file has since been cut), so its peak memory does
// not grow with the report; an entry already there, wherever the window's
// blocks fall, is not written again. Each run is a child of its own whose
// peak is reset before the recovery.
TEST_F(JournalTest, TheRecoverysMemoryStaysFlatInTheReportsSize) {
  // The address sanitizer holds freed blocks back for a while (its
  // quarantine), a few MiB over the 1,600 blocks of the larger report; read
  // whole, the report would add 90 MiB.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kFlatKb = 8 * 1024;
#else
  constexpr long kFlatKb = 1024;
#endif
  const std::string other = "12-21-2026 at 08:00:00\r\n   an entry of another node\r\n" + kRule;
  // The peak resident size (KiB) of a child that recovers the journal, and
  // whether the report entry was written.
  const auto peak = [&](std::size_t megabytes, bool cut, bool present) {
    const std::string path = node_.str() + "/MERIDANE.RPT";
    {
      std::ofstream report(path, std::ios::binary | std::ios::trunc);
      std::string block;
      while (block.size() < (1 << 20)) block += other;
      for (std::size_t i = 0; i < megabytes; ++i) report << block;
      // Odd bytes, so the entry runs across two of the reader's blocks.
      report << std::string(4093, 'x') << "\r\n";
    }
    journal_.reportSize = cut ? 1 << 30 : static_cast<std::int64_t>(files_.FileSize(path));
    if (present) {
      std::ofstream(path, std::ios::binary | std::ios::app) << other << journal_.reportEntry;
    }
    EXPECT_EQ(WriteJournal(files_, journal_), 0);
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::ofstream("/proc/self/clear_refs") << "5";
      const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
      std::ifstream status("/proc/self/status");
      long kb = -1;
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) kb = std::stol(line.substr(6));
      }
      const long answer[2] = {kb, recovery.error == 0 ? recovery.reportWritten : -1};
      (void)!::write(pipe[1], answer, sizeof answer);
      ::_exit(0);
    }
    ::close(pipe[1]);
    long answer[2] = {-1, -1};
    EXPECT_EQ(::read(pipe[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_GT(answer[0], 0);
    EXPECT_EQ(answer[1], present ? 0 : 1);
    return answer[0];
  };
  const struct {
    const char* name;
    bool cut;
    bool present;
  } cases[] = {
      {"the entry missing", false, false},
      {"the entry there", false, true},
      {"the report cut since, the entry missing", true, false},
      {"the report cut since, the entry there", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long small = peak(10, c.cut, c.present);
    const long large = peak(100, c.cut, c.present);
    EXPECT_LE(large, small + kFlatKb) << small << " KiB at 10 MB, " << large << " KiB at 100 MB";
  }
}

// Nothing in a journal that is not whole is acted on: it is kept aside,
// whatever it lacks, and the recovery says where.
TEST_F(JournalTest, AnUnreadableJournalIsKeptAsideAndAHalfWrittenOneRemoved) {
  journal_.replyPath = files_.Resolve("REPLY.DAT");
  journal_.requestPath = files_.Resolve("REQUEST.DAT");
  journal_.replyBytes = "APPROVED 123456\r\n";
  const std::string whole = JournalBytes(journal_);
  // What a journal without the reply's fields looks like: they were once
  // read without being there.
  const std::string noReply = whole.substr(0, whole.find("REPLY ")) + "END 0\r\n\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"torn", "MERIDANE JOURNAL 1\r\nREPORT 9"},
      {"without the reply's fields", noReply},
      {"of another version", "MERIDANE JOURNAL 3" + whole.substr(18)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_.Write("REPLY.DAT", "APPROVED 123456\r\n");
    node_.Write("MERIDANE.JNL", c.bytes);
    // A journal whose door died before renaming it into place: nothing had changed.
    node_.Write(".MERIDANE.JNL.999999999.1", whole);
    const std::string kept = files_.Resolve("MERIDANE.JNL.UNREADABLE-20261222-100000");
    std::filesystem::remove(kept);

    const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
    EXPECT_EQ(recovery.error, 0);
    EXPECT_TRUE(recovery.found);
    EXPECT_EQ(recovery.keptAside, kept);
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
    EXPECT_FALSE(node_.Exists(".MERIDANE.JNL.999999999.1"));
    EXPECT_EQ(node_.Read("MERIDANE.JNL.UNREADABLE-20261222-100000"), c.bytes);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(node_.Read("MERIDANE.RPT"), kOldEntry);
    EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry);
    EXPECT_TRUE(node_.Exists("REPLY.DAT"));
  }
  // A whole journal says nothing was kept aside.
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  EXPECT_EQ(RecoverJournal(files_, kNow, &config_).keptAside, "");
}

// A journal of the door's own account that names any file but the node's
// own (the report and log the configuration names, the user file in the
// node's directory, the list, the reply and the request) is followed
// nowhere: nothing is appended, created or deleted, the journal is kept
// aside under a name of its own, and the recovery says which path was not
// the node's. --check says the same before any start acts on it.
TEST_F(JournalTest, AJournalNamingFilesNotTheNodesIsKeptAsideAndFollowedNowhere) {
  ScopedTempDir elsewhere;
  const std::string profile = (elsewhere.path() / ".profile").string();
  const std::string keys = (elsewhere.path() / "authorized_keys").string();
  const std::string locked = (elsewhere.path() / "OTHER.DAT").string();
  node_.Write("REPLY.DAT", "APPROVED 123456\r\n");
  node_.Write("MERIDANE.CFG", "the node's configuration\r\n");
  const struct {
    const char* name;
    void (*plant)(TransactionJournal&, const std::string&);
    JournalFile file;
  } cases[] = {
      {"the report", [](TransactionJournal& j, const std::string& p) { j.reportPath = p; },
       JournalFile::Report},
      {"the log", [](TransactionJournal& j, const std::string& p) { j.logPath = p; },
       JournalFile::Log},
      {"the user file", [](TransactionJournal& j, const std::string& p) { j.userPath = p; },
       JournalFile::UserFile},
      {"the list", [](TransactionJournal& j, const std::string& p) { j.listPath = p; },
       JournalFile::List},
      {"the reply", [](TransactionJournal& j, const std::string& p) { j.replyPath = p; },
       JournalFile::Reply},
      {"the request", [](TransactionJournal& j, const std::string& p) { j.requestPath = p; },
       JournalFile::Request},
  };
  // An order stopped at its authoriser is judged before its request or reply is touched.
  for (const bool underWay : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (underWay ? ", under way" : ""));
      std::filesystem::remove(node_.path() / "MERIDANE.JNL.MISMATCHED-20261222-100000");
      node_.Write("REQUEST.DAT", "4111111111111111,1229,30.00\r\n");
      // Every path the node's own, but one.
      TransactionJournal planted = journal_;
      planted.underWay = underWay;
      planted.listPath = files_.Resolve("MERIDANE.LST");
      planted.listLine = "JOHN MAPLE7";
      planted.replyPath = files_.Resolve("REPLY.DAT");
      planted.requestPath = files_.Resolve("REQUEST.DAT");
      planted.replyBytes = "APPROVED 123456\r\n";
      const std::string target = c.file == JournalFile::Reply
                                     ? files_.Resolve("MERIDANE.CFG")
                                     : (c.file == JournalFile::Request ? locked : profile);
      c.plant(planted, target);
      if (c.file == JournalFile::Reply) planted.replyBytes = "the node's configuration\r\n";
      std::filesystem::remove(profile);
      std::filesystem::remove(keys);
      std::ofstream(profile) << "# the account's own\n";
      ASSERT_EQ(WriteJournal(files_, planted), 0);

      // --check, before any start, calls it a problem and names the path.
      const std::vector<WaitingTransaction> waiting = FindWaitingTransactions(files_, "", &config_);
      ASSERT_FALSE(waiting.empty());
      EXPECT_TRUE(waiting[0].problem);
      EXPECT_NE(waiting[0].message.find(std::string(kMismatchedJournalText)), std::string::npos);
      EXPECT_NE(waiting[0].message.find(target), std::string::npos) << waiting[0].message;

      const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
      EXPECT_EQ(recovery.error, 0);
      ASSERT_TRUE(recovery.mismatch.has_value());
      EXPECT_EQ(recovery.mismatch->file, c.file);
      EXPECT_EQ(recovery.mismatch->named, target);
      EXPECT_EQ(recovery.keptAside, files_.Resolve("MERIDANE.JNL.MISMATCHED-20261222-100000"));
      EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
      EXPECT_EQ(node_.Read("MERIDANE.JNL.MISMATCHED-20261222-100000"), JournalBytes(planted));
      // Nothing appended, created or deleted anywhere.
      EXPECT_EQ(node_.Read("MERIDANE.RPT"), kOldEntry);
      EXPECT_EQ(node_.Read("MERIDANE.LOG"), kOldEntry);
      EXPECT_EQ(node_.Read("USERINFO.DAT"), "JOHN\r\nNEWUSER\r\n");
      EXPECT_EQ(node_.Read("MERIDANE.LST"), "MARY RIVER22\r\nJOHN MAPLE7\r\n");
      EXPECT_TRUE(node_.Exists("REPLY.DAT"));
      EXPECT_TRUE(node_.Exists("REQUEST.DAT"));
      EXPECT_TRUE(node_.Exists("MERIDANE.CFG"));
      EXPECT_FALSE(std::filesystem::exists(locked + ".LCK"));
      EXPECT_FALSE(std::filesystem::exists(keys));
      std::ifstream in(profile);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "# the account's own\n");

      // And the check finds it kept aside, as a problem.
      bool found = false;
      for (const WaitingTransaction& w : FindWaitingTransactions(files_, "", &config_)) {
        if (w.name == "MERIDANE.JNL.MISMATCHED-*") found = w.problem;
      }
      EXPECT_TRUE(found);
      std::filesystem::remove(node_.path() / "MERIDANE.JNL.MISMATCHED-20261222-100000");
    }
  // The node's own journal is finished as ever, the user file found under
  // either name.
  journal_.userPath = files_.Resolve("USERREC.BIN");
  journal_.userBefore = journal_.userAfter;
  ASSERT_EQ(WriteJournal(files_, journal_), 0);
  const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
  EXPECT_FALSE(recovery.mismatch.has_value());
  EXPECT_EQ(recovery.reportWritten, 1);
}

// A journal kept aside holds no card number readable, in any layout, but in
// the report entry of an order the sysop has still to charge (which the
// report itself holds whole): a journal that cannot be read is masked
// throughout, one that named files not the node's field by field.
TEST_F(JournalTest, AJournalKeptAsideHoldsNoCardNumberButAPendingOrders) {
  const std::string pending =
      "12-22-2026 at 09:59:00\r\n   User name from record: JOHN SMITH\r\n"
      "   Transaction result: NOT PROCESSED\r\n"
      "   Card Used: Visa Card 4111111111111111,  Exp: 07/28\r\n" +
      kRule;
  const std::string settled =
      "12-22-2026 at 09:59:00\r\n   Transaction result: ACCEPTED\r\n"
      "   Card Used: Visa Card 4111.1111.1111.1111,  Exp: 07/28\r\n" +
      kRule;
  TransactionJournal foreign = journal_;
  foreign.reportPath = "/elsewhere/MERIDANE.RPT";
  foreign.logEntry = "12-22-2026 at 09:59:00\r\n   Card Used: 4111 1111 1111 1111\r\n" + kRule;
  foreign.replyPath = files_.Resolve("REPLY.DAT");
  foreign.requestPath = files_.Resolve("REQUEST.DAT");
  foreign.replyBytes = "APPROVED 123456\r\nCARD 4111-1111-1111-1111\r\n";
  const auto masked = [](TransactionJournal j, bool keepReport) {
    if (!keepReport) j.reportEntry = MaskLongDigitRuns(j.reportEntry);
    j.logEntry = MaskLongDigitRuns(j.logEntry);
    j.replyBytes = MaskLongDigitRuns(j.replyBytes);
    return JournalBytes(j);
  };
  TransactionJournal pendingOrder = foreign;
  pendingOrder.reportEntry = pending;
  TransactionJournal settledOrder = foreign;
  settledOrder.reportEntry = settled;
  const struct {
    const char* name;
    std::string bytes;
    const char* kept;
    std::string expected;
  } cases[] = {
      {"unreadable", "MERIDANE JOURNAL 1\r\nREPORT 9\r\n4111_1111_1111_1111",
       "MERIDANE.JNL.UNREADABLE-20261222-100000",
       "MERIDANE JOURNAL 1\r\nREPORT 9\r\n****_****_****_1111"},
      {"foreign, an order to charge", JournalBytes(pendingOrder),
       "MERIDANE.JNL.MISMATCHED-20261222-100000", masked(pendingOrder, true)},
      {"foreign, a settled order", JournalBytes(settledOrder),
       "MERIDANE.JNL.MISMATCHED-20261222-100000", masked(settledOrder, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_.Write("MERIDANE.JNL", c.bytes);
    const JournalRecovery recovery = RecoverJournal(files_, kNow, &config_);
    EXPECT_EQ(recovery.error, 0);
    const std::string kept = node_.Read(c.kept);
    EXPECT_EQ(kept, c.expected);
    EXPECT_EQ(kept.find("4111111111111111") != std::string::npos,
              std::string(c.name) == "foreign, an order to charge");
    struct stat info {};
    ASSERT_EQ(::stat((node_.path() / c.kept).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::filesystem::remove(node_.path() / c.kept);
  }
}

// What --check is told waits on the node: each finding with the file it
// concerns, and nothing on a node with nothing waiting.
TEST_F(JournalTest, WhatWaitsForTheSysopIsFound) {
  EXPECT_TRUE(FindWaitingTransactions(files_, "REPLY.DAT").empty());

  node_.Write("MERIDANE.JNL", JournalBytes(journal_));
  node_.Write("MERIDANE.JNL.UNREADABLE-20261221-080000", "MERIDANE JOURNAL 1\r\n");
  node_.Write("MERIDANE.JNL.UNREADABLE-20261222-100000", "");
  node_.Write("REPLY.DAT", "APPROVED 123456\r\n");
  const std::vector<WaitingTransaction> waiting = FindWaitingTransactions(files_, "REPLY.DAT");
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].name, "MERIDANE.JNL");
  EXPECT_EQ(waiting[1].subject, "MERIDANE.JNL");
  EXPECT_EQ(waiting[1].name, "MERIDANE.JNL.UNREADABLE-*");
  EXPECT_EQ(waiting[1].message,
            "A journal that could not be read is kept aside: its order or upgrade may have "
            "changed the user file or the list without its report and log entries. Look at it, "
            "then remove it.");
  EXPECT_EQ(waiting[2].subject, "CCREPLY=");
  EXPECT_EQ(waiting[2].name, "REPLY.DAT");

  // What recovery keeps aside is what the check finds afterwards.
  std::filesystem::remove(node_.path() / "MERIDANE.JNL.UNREADABLE-20261221-080000");
  std::filesystem::remove(node_.path() / "MERIDANE.JNL.UNREADABLE-20261222-100000");
  node_.Write("MERIDANE.JNL", "MERIDANE JOURNAL 1\r\n");
  ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
  const std::vector<WaitingTransaction> after = FindWaitingTransactions(files_, "");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].name, "MERIDANE.JNL.UNREADABLE-*");
}

// A journal waiting on the node is named by --check as the next start will
// take it: one that reads whole is finished by that start, one that does not
// is kept aside unread, which only the sysop can settle. Whether the
// configuration could be read does not change that.
TEST_F(JournalTest, AWaitingJournalIsNamedAsTheNextStartWillTakeIt) {
  const std::string whole = JournalBytes(journal_);
  const struct {
    const char* name;
    std::string bytes;
    bool problem;
    const char* says;
  } cases[] = {
      {"whole", whole, false, "the next start of the door writes them"},
      {"cut short", whole.substr(0, whole.size() - 3), true,
       "cannot be read: the next start of the door keeps it aside"},
      {"without the reply's fields", "MERIDANE JOURNAL 1\r\n", true,
       "cannot be read: the next start of the door keeps it aside"},
      {"empty", "", true, "cannot be read: the next start of the door keeps it aside"},
  };
  for (const auto& c : cases) {
    const DoorConfig* const configs[] = {nullptr, &config_};
    for (const DoorConfig* config : configs) {
      SCOPED_TRACE(std::string(c.name) + (config ? "" : ", no configuration"));
      node_.Write("MERIDANE.JNL", c.bytes);
      const std::vector<WaitingTransaction> waiting = FindWaitingTransactions(files_, "", config);
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting[0].name, "MERIDANE.JNL");
      EXPECT_EQ(waiting[0].problem, c.problem);
      EXPECT_NE(waiting[0].message.find(c.says), std::string::npos) << waiting[0].message;
    }
    // And the next start does as it was said.
    ASSERT_EQ(RecoverJournal(files_, kNow, &config_).error, 0);
    EXPECT_FALSE(node_.Exists("MERIDANE.JNL"));
    EXPECT_EQ(node_.Exists("MERIDANE.JNL.UNREADABLE-20261222-100000"), c.problem);
    std::filesystem::remove(node_.path() / "MERIDANE.JNL.UNREADABLE-20261222-100000");
  }
}

}  // namespace
}  // namespace meridane
