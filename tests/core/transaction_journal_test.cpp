// The journal's bytes: what the writer writes reads back, the layout of the
// previous release still reads, and every kind of damage is refused.
#include "core/transaction_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hostdata/environment.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

const std::string kRule = std::string(65, '=') + "\r\n";

// A journal with every field holding something, as an order whose reply its
// entries copied and an upgrade would leave.
TransactionJournal WholeJournal() {
  TransactionJournal journal;
  journal.reportPath = "/srv/bbs/MERIDANE.RPT";
  journal.reportSize = 1187;
  journal.reportEntry = "12-22-2026 at 09:59:00\r\n   report body\r\n" + kRule;
  journal.logPath = "/srv/bbs/MERIDANE.LOG";
  journal.logSize = 0;
  journal.logEntry = "12-22-2026 at 09:59:00\r\n   log body\r\n" + kRule;
  journal.userPath = "/srv/bbs/node1/USERINFO.DAT";
  journal.userBefore = "JOHN\r\nNEWUSER\r\n";
  journal.userAfter = "JOHN\r\nGOLD\r\n";
  journal.listPath = "/srv/bbs/MERIDANE.LST";
  journal.listLine = "JOHN MAPLE7";
  journal.replyPath = "/srv/bbs/REPLY.DAT";
  journal.requestPath = "/srv/bbs/REQUEST.DAT";
  journal.replyBytes = "APPROVED 123456\r\n";
  return journal;
}

// An order's journal while its authoriser runs: the entries for each answer a
// reply can give, each with where the reply's line goes.
TransactionJournal UnderWayJournal() {
  TransactionJournal journal = WholeJournal();
  journal.userPath.clear();
  journal.userBefore.clear();
  journal.userAfter.clear();
  journal.listPath.clear();
  journal.listLine.clear();
  journal.replyBytes.clear();
  journal.underWay = true;
  const std::string head = "12-22-2026 at 09:59:00\r\n   Card Used: VISA\r\n";
  journal.acceptedReport = head + "   accepted\r\n" + kRule;
  journal.acceptedReportAt = static_cast<std::int64_t>(head.size());
  journal.acceptedLog = head + kRule;
  journal.acceptedLogAt = static_cast<std::int64_t>(head.size());
  journal.rejectedReport = head + "   rejected\r\n" + kRule;
  journal.rejectedReportAt = 1;
  journal.rejectedLog = kRule;
  journal.rejectedLogAt = static_cast<std::int64_t>(kRule.size());
  journal.pendingReport = head + "   pending\r\n" + kRule;
  journal.pendingReportAt = 0;
  journal.pendingLog = head;
  journal.pendingLogAt = 7;
  return journal;
}

// Where one field lies in a journal's bytes, found by walking them as the
// layout says (independently of the reader under test).
struct FieldPlace {
  std::string name;
  std::size_t begin = 0;        // its name's first byte
  std::size_t lengthBegin = 0;  // its length's digits
  std::size_t lengthEnd = 0;
  std::size_t length = 0;
  std::size_t end = 0;  // one past the CR LF after its value
};

std::vector<FieldPlace> FieldPlaces(const std::string& bytes) {
  std::vector<FieldPlace> places;
  std::size_t at = bytes.find("\r\n") + 2;
  while (at < bytes.size()) {
    FieldPlace place;
    place.begin = at;
    const std::size_t blank = bytes.find(' ', at);
    place.name = bytes.substr(at, blank - at);
    place.lengthBegin = blank + 1;
    place.lengthEnd = bytes.find("\r\n", blank);
    place.length = std::stoul(bytes.substr(place.lengthBegin, place.lengthEnd - place.lengthBegin));
    place.end = place.lengthEnd + 2 + place.length + 2;
    places.push_back(place);
    at = place.end;
  }
  return places;
}

TEST(TransactionJournalTest, WhatIsWrittenReadsBack) {
  TransactionJournal order = WholeJournal();
  order.listPath.clear();
  order.listLine.clear();
  TransactionJournal noReply = WholeJournal();
  noReply.replyPath.clear();
  noReply.requestPath.clear();
  noReply.replyBytes.clear();
  // Bytes a text format would trip over: line ends, NULs, a field's name.
  TransactionJournal awkward = WholeJournal();
  awkward.userBefore = std::string("\r\n\r\nEND 0\r\n\0\xff", 13);
  awkward.replyBytes = "\r";
  for (const TransactionJournal& journal :
       {WholeJournal(), order, noReply, awkward, UnderWayJournal()}) {
    const std::string bytes = JournalBytes(journal);
    const std::optional<TransactionJournal> back = ParseJournal(bytes);
    ASSERT_TRUE(back.has_value()) << bytes;
    EXPECT_EQ(*back, journal);
    EXPECT_EQ(JournalBytes(*back), bytes);
  }
}

// A journal left by the door before its fields were written from one table
// reads the same and is written again byte for byte.
TEST(TransactionJournalTest, TheLayoutOfThePreviousReleaseStillReads) {
  const std::string left =
      "MERIDANE JOURNAL 1\r\n"
      "REPORT 21\r\n/srv/bbs/MERIDANE.RPT\r\n"
      "REPORTSIZE 4\r\n1187\r\n"
      "REPORTENTRY 107\r\n12-22-2026 at 09:59:00\r\n   report body\r\n" +
      kRule +
      "\r\n"
      "LOG 21\r\n/srv/bbs/MERIDANE.LOG\r\n"
      "LOGSIZE 1\r\n0\r\n"
      "LOGENTRY 104\r\n12-22-2026 at 09:59:00\r\n   log body\r\n" +
      kRule +
      "\r\n"
      "USERFILE 27\r\n/srv/bbs/node1/USERINFO.DAT\r\n"
      "USERBEFORE 15\r\nJOHN\r\nNEWUSER\r\n\r\n"
      "USERAFTER 12\r\nJOHN\r\nGOLD\r\n\r\n"
      "LIST 21\r\n/srv/bbs/MERIDANE.LST\r\n"
      "LISTLINE 11\r\nJOHN MAPLE7\r\n"
      "REPLY 18\r\n/srv/bbs/REPLY.DAT\r\n"
      "REQUEST 20\r\n/srv/bbs/REQUEST.DAT\r\n"
      "REPLYBYTES 17\r\nAPPROVED 123456\r\n\r\n"
      "END 0\r\n\r\n";
  const std::optional<TransactionJournal> journal = ParseJournal(left);
  ASSERT_TRUE(journal.has_value());
  EXPECT_EQ(*journal, WholeJournal());
  EXPECT_FALSE(journal->underWay);
  // Written again, it takes this release's layout: the same fields, then
  // those of an order at its authoriser, empty.
  const std::string again = JournalBytes(*journal);
  EXPECT_EQ(again.substr(0, again.find("UNDERWAY ")),
            "MERIDANE JOURNAL 2" + left.substr(18, left.size() - 18 - 9));
  EXPECT_EQ(ParseJournal(again), journal);
}

// Every journal that is not whole is refused, never half read: each field
// left out, the bytes cut at every place, each length one too long or short.
TEST(TransactionJournalTest, EveryDamagedJournalIsRefused) {
  for (const TransactionJournal& whole : {WholeJournal(), UnderWayJournal()}) {
    SCOPED_TRACE(whole.underWay ? "under way" : "decided");
    const std::string bytes = JournalBytes(whole);
    const std::vector<FieldPlace> places = FieldPlaces(bytes);
    std::vector<std::string> names;
    for (const FieldPlace& place : places) names.push_back(place.name);
    std::vector<std::string> expected;
    for (const std::string_view name : JournalFieldNames()) expected.emplace_back(name);
    expected.push_back("END");
    ASSERT_EQ(names, expected);

    struct Damage {
      std::string what;
      std::string bytes;
    };
    std::vector<Damage> damaged;
    for (const FieldPlace& place : places) {
      damaged.push_back(
          {place.name + " left out", bytes.substr(0, place.begin) + bytes.substr(place.end)});
      for (const long change : {+1L, -1L}) {
        if (place.length == 0 && change < 0) continue;
        const std::size_t length = place.length + change;
        damaged.push_back({place.name + " length " + std::to_string(length),
                           bytes.substr(0, place.lengthBegin) + std::to_string(length) +
                               bytes.substr(place.lengthEnd)});
      }
    }
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      damaged.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut)});
    }
    const std::size_t second = places[1].begin;
    const std::size_t third = places[2].begin;
    damaged.insert(
        damaged.end(),
        {
            {"another version", "MERIDANE JOURNAL 3" + bytes.substr(18)},
            {"the previous version with this one's fields",
             "MERIDANE JOURNAL 1" + bytes.substr(18)},
            {"a flag neither 0 nor 1",
             [&bytes] {
               std::string flag = bytes;
               const std::size_t at = flag.find("UNDERWAY 1\r\n") + 12;
               flag[at] = '2';
               return flag;
             }()},
            {"a reply's place beyond its entry", JournalBytes([&whole] {
               TransactionJournal journal = whole;
               journal.pendingLogAt = static_cast<std::int64_t>(journal.pendingLog.size()) + 1;
               return journal;
             }())},
            {"two fields swapped",
             bytes.substr(0, places[0].begin) + bytes.substr(second, third - second) +
                 bytes.substr(places[0].begin, second - places[0].begin) + bytes.substr(third)},
            {"a byte after END", bytes + "x"},
            {"a length with a leading zero",
             bytes.substr(0, places[1].lengthBegin) + "0" + bytes.substr(places[1].lengthBegin)},
            {"a length with a sign",
             bytes.substr(0, places[1].lengthBegin) + "+" + bytes.substr(places[1].lengthBegin)},
            {"a size that is not a number",
             bytes.substr(0, places[1].lengthEnd + 2) + "11a7" + bytes.substr(places[1].end - 2)},
            {"an empty report path", JournalBytes([&whole] {
               TransactionJournal journal = whole;
               journal.reportPath.clear();
               return journal;
             }())},
            {"a length too long to be one", bytes.substr(0, places[0].lengthBegin) +
                                                "9999999999999999999" +
                                                bytes.substr(places[0].lengthEnd)},
        });
    for (const Damage& d : damaged) {
      EXPECT_FALSE(ParseJournal(d.bytes).has_value()) << d.what;
    }
  }
}

TEST(TransactionJournalTest, TheJournalIsForItsOwnerOnly) {
  ScopedTempDir node;
  MapEnvironment environment;
  DosFiles files{node.str(), environment};
  ASSERT_EQ(WriteJournal(files, WholeJournal()), 0);
  struct stat info {};
  ASSERT_EQ(::stat((node.path() / "MERIDANE.JNL").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ParseJournal(node.Read("MERIDANE.JNL")), WholeJournal());
  EXPECT_EQ(RemoveJournal(files), 0);
  EXPECT_FALSE(node.Exists("MERIDANE.JNL"));
}

}  // namespace
}  // namespace meridane
