// The report read as entries, what the writer wrote read back, and whether
// a file holds an entry, on literals.
#include "order_rules/report_book.h"

#include <gtest/gtest.h>

#include "order_rules/transaction_report.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

// The closing line of an entry: 65 signs and a line end, 67 bytes. The tests below step back this
// many bytes from the end of a written entry to put lines in before its rule, so the size must
// agree with the rule the writer ends its entries with.
const std::string kRule = std::string(65, '=') + "\r\n";
// Five lines in 222 bytes: 24 for the date line, 38 for the name, 38 for the result, 55 for the
// card and 67 for the rule. The cuts and the line numbers expected below follow from these, so a
// change to this text moves them.
const std::string kOrder =
    "12-22-2026 at 14:03:27\r\n   User name from record: JOHN SMITH\r\n"
    "   Transaction result: NOT PROCESSED\r\n"
    "   Card Used: Visa Card 4111111111111111,  Exp: 07/28\r\n" +
    kRule;
// An error entry is three lines and closes with an empty line instead of the rule. The blank after
// "User:" stays though no name follows, as FatalErrorEntry writes it for an empty user.
const std::string kFatal = "12-22-2026 at 14:05:10 User: \r\nERROR:  Unable to locate X.\r\n\r\n";

// A torn entry is left out of the entries and named by a fault, and a whole entry after it is
// still read. The text of the first fault alone is compared here.
TEST(ReportBookTest, WholeReportsAndTornOnes) {
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t entries;
    std::string fault;  // the first fault, "" for none
  };
  const std::vector<Case> cases = {
      {"empty", "", 0, ""},
      {"orders and an error entry", kOrder + kFatal + kOrder, 3, ""},
      {"an empty line between entries", kOrder + "\r\n" + kOrder, 2, ""},
      {"cut before its closing line", kOrder.substr(0, 80) + "\r\n" + kOrder, 1,
       "line 1: an entry without its closing line"},
      {"cut inside a line", kOrder + kOrder.substr(0, 30), 1,
       "line 7: the last line is cut short (no line end)"},
      {"a stray line", kOrder + "junk\r\n", 1, "line 6: a line outside every entry"},
      {"an error entry without its empty line", kFatal.substr(0, kFatal.size() - 2) + kOrder, 1,
       "line 1: an error entry that is not whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportBook book = ParseReport(c.bytes);
    EXPECT_EQ(book.entries.size(), c.entries);
    // No faults compare as "", so a case that expects none also fails when one turns up.
    EXPECT_EQ(book.faults.empty() ? "" : book.faults[0], c.fault);
  }
}

// Read block by block, wherever the blocks fall (inside a line, between the
// CR and the LF of a line end), the report gives what it gives read whole:
// the same entries at the same offsets, with the same ids, and the same
// faults at the same lines. A reading that leaves the ids out differs in
// nothing else.
TEST(ReportBookTest, ReadInBlocksItGivesWhatItGivesWhole) {
  // In order: two whole entries, an allowed empty line, an order torn in its third line, a whole
  // order, a stray line, an error entry without its empty line, a whole order, and a tail cut
  // inside a line. That makes four whole entries. The torn places are four as well but give five
  // faults, so a single place can be reported with more than one.
  const std::string report = kOrder + kFatal + "\r\n" + kOrder.substr(0, 80) + "\r\n" + kOrder +
                             "junk\r\n" + kFatal.substr(0, kFatal.size() - 2) + kOrder +
                             kOrder.substr(0, 30);
  const ReportBook whole = ParseReport(report);
  ASSERT_EQ(whole.entries.size(), 4u);
  ASSERT_EQ(whole.faults.size(), 5u);
  // Blocks of one byte part every CR from its LF, the small sizes move the cuts through the lines,
  // and 100000 is more than the report holds, so there a single Feed carries it all.
  for (const bool ids : {true, false})
    for (const std::size_t blockSize : {1, 2, 3, 7, 64, 100000}) {
      SCOPED_TRACE(std::to_string(blockSize) + (ids ? ", ids" : ", no ids"));
      std::vector<BookEntry> entries;
      ReportReader reader([&](const BookEntry& entry) { entries.push_back(entry); });
      if (!ids) reader.LeaveIdsOut();
      for (std::size_t at = 0; at < report.size(); at += blockSize) {
        reader.Feed(std::string_view(report).substr(at, blockSize));
      }
      // A last line without its line end can be told from one whose rest is in the next block only
      // when no block follows, so faults and entries are compared after Finish.
      reader.Finish();
      EXPECT_EQ(reader.faults(), whole.faults);
      ASSERT_EQ(entries.size(), whole.entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].begin, whole.entries[i].begin);
        EXPECT_EQ(entries[i].end, whole.entries[i].end);
        EXPECT_EQ(entries[i].firstLine, whole.entries[i].firstLine);
        EXPECT_EQ(entries[i].lines, whole.entries[i].lines);
        EXPECT_EQ(entries[i].fatal, whole.entries[i].fatal);
        EXPECT_EQ(entries[i].id, ids ? whole.entries[i].id : "");
        // The index counts whole entries alone: the order that follows the torn one has index 2,
        // not 3.
        EXPECT_EQ(entries[i].index, i);
      }
    }
}

// A report of nothing but stray lines keeps a text for the first faults
// only, and counts the rest.
TEST(ReportBookTest, ThePlacesOfAReportTornThroughoutAreCountedNotKept) {
  std::string report;
  for (int i = 0; i < 1000; ++i) report += "junk\r\n";
  const ReportBook book = ParseReport(report);
  // 1000 stray lines less the 900 named in the last text leave 100 kept. The one element more is
  // that closing text itself.
  ASSERT_EQ(book.faults.size(), ReportReader::kFaultsKept + 1);
  EXPECT_EQ(book.faults[0], "line 1: a line outside every entry");
  EXPECT_EQ(book.faults.back(), "and 900 more torn places after these");
}

// A reading from the place of an entry met before gives its entries the ids
// and lines they have from the start, and one up to a size stops there.
TEST(ReportBookTest, AReadingFromAnEntrysPlaceOrUpToASize) {
  testing::ScopedTempDir node;
  const std::string report = kOrder + kFatal + kOrder + kOrder;
  node.Write("MERIDANE.RPT", report);
  const MapEnvironment environment;
  const DosFiles files(node.str(), environment);
  const ReportBook whole = ParseReport(report);
  ASSERT_EQ(whole.entries.size(), 4u);
  // Both ends of each reading below fall on the border of an entry, so neither may leave a fault.
  // The reading ends at the limit or, with SIZE_MAX, at the size of the file.
  const auto read = [&](ReportPlace from, std::size_t upTo) {
    std::vector<BookEntry> entries;
    const ReportReading reading = ReadReportEntries(
        files, "MERIDANE.RPT", [&](const BookEntry& entry) { entries.push_back(entry); }, from,
        upTo);
    EXPECT_EQ(reading.error, 0);
    EXPECT_EQ(reading.faults, std::vector<std::string>());
    EXPECT_EQ(reading.end, std::min(upTo, report.size()));
    return entries;
  };
  const BookEntry& second = whole.entries[1];
  // A place is an entry's offset, index and first line together: here 222, 1 and 6, after an order
  // of 222 bytes and five lines. Index and line cannot be counted from bytes that are skipped, so
  // the caller has to hand them over.
  const std::vector<BookEntry> from = read({second.begin, 1, second.firstLine}, SIZE_MAX);
  ASSERT_EQ(from.size(), 3u);
  for (std::size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(from[i].id, whole.entries[i + 1].id);
    EXPECT_EQ(from[i].firstLine, whole.entries[i + 1].firstLine);
    EXPECT_EQ(from[i].begin, whole.entries[i + 1].begin);
  }
  // An empty place reads from the start. The limit is 222 + 62 + 222 = 506 bytes, the end of the
  // third entry, so the fourth is not given.
  const std::vector<BookEntry> upTo = read({}, whole.entries[2].end);
  ASSERT_EQ(upTo.size(), 3u);
  EXPECT_EQ(upTo.back().id, whole.entries[2].id);
}

// The two orders are the same bytes, so an id must depend on more than the entry's own text, yet
// on nothing that comes after it: with kFatal appended, both earlier ids stay as they were.
TEST(ReportBookTest, IdsStayWhileEntriesAreAppendedAndDifferForLikeEntries) {
  const ReportBook two = ParseReport(kOrder + kOrder);
  const ReportBook three = ParseReport(kOrder + kOrder + kFatal);
  ASSERT_EQ(two.entries.size(), 2u);
  EXPECT_NE(two.entries[0].id, two.entries[1].id);
  EXPECT_EQ(two.entries[0].id, three.entries[0].id);
  EXPECT_EQ(two.entries[1].id, three.entries[1].id);
  EXPECT_EQ(two.entries[0].id.size(), 8u);
  // NOT PROCESSED without a charge line makes the order pending. The error entry at index 2 yields
  // no order at all.
  const auto order = ReadOrder(two.entries[0]);
  ASSERT_TRUE(order);
  EXPECT_TRUE(IsPending(*order));
  EXPECT_EQ(order->cardType, "Visa Card");
  EXPECT_EQ(order->cardNumber, "4111111111111111");
  EXPECT_EQ(order->expiry, "07/28");
  EXPECT_FALSE(ReadOrder(three.entries[2]));
}

// The ids a sysop has noted name the same entries in every later reading:
// these are the ids of a report of entries of many lengths, whole and in
// blocks of any size, from its start and from an entry's place.
TEST(ReportBookTest, AnEntrysIdIsTheSameInEveryReading) {
  std::string report;
  // Each length makes an order of another size: the date line, a name of that many letters, then
  // kOrder from its result line on. Fourteen orders and the error entry put in after length 9 make
  // fifteen entries, with the error entry at index 5.
  for (const std::size_t name : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 300, 2, 3}) {
    report += kOrder.substr(0, 24) + "   User name from record: " + std::string(name, 'N') +
              kOrder.substr(kOrder.find("\r\n   Transaction") + 2);
    if (name == 9) report += kFatal;
  }
  // Written out instead of taken from a reading: two readings compared with each other would still
  // agree if the way ids are made changed for both.
  const std::vector<std::string> ids = {"228b44d9", "de7e87d9", "607d5062", "3e8d7d2c", "c179947b",
                                        "01cb5317", "12c2a35b", "1ebb4645", "f683e591", "2873d576",
                                        "84a5d68c", "eaaae832", "4c7cc780", "67222542", "16b4fff4"};
  const ReportBook whole = ParseReport(report);
  ASSERT_EQ(whole.entries.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(whole.entries[i].id, ids[i]) << i;
  for (const std::size_t blockSize : {1, 5, 64, 200, 1000, 4096}) {
    SCOPED_TRACE(blockSize);
    // Index 5 starts at the error entry, so its id and the nine after it must come out right
    // without the five orders before it being fed.
    for (const std::size_t first : {std::size_t{0}, std::size_t{5}}) {
      const BookEntry& start = whole.entries[first];
      std::vector<std::string> read;
      ReportReader reader([&](const BookEntry& entry) { read.push_back(entry.id); },
                          {start.begin, first, start.firstLine});
      for (std::size_t at = start.begin; at < report.size(); at += blockSize) {
        reader.Feed(std::string_view(report).substr(at, blockSize));
      }
      reader.Finish();
      EXPECT_EQ(read, std::vector<std::string>(ids.begin() + first, ids.end()));
    }
  }
}

// Each of the door's entries reads back as the fields it was written from.
TEST(ReportBookTest, WhatTheWriterWroteReadsBack) {
  TransactionEntry entry;
  entry.when = {2026, 3, 7, 9, 5, 3, 0};
  entry.userName = "JOHN SMITH";
  entry.isRenewal = true;
  entry.previousExpiryText = "12/31/95";
  entry.newExpiryText = "12/31/96";
  entry.choice.choiceNumber = 1;
  entry.choice.amountText = "30.00";
  entry.choice.description = "One year";
  entry.choice.accountCredit = 2500;
  entry.card.choiceLine = ChoiceLine(entry.choice);
  entry.card.amountLine = AmountLine(entry.choice);
  entry.card.cardNumber = "4111111111111111";
  entry.card.expiryAsTyped = "07/28";
  entry.card.cardholderName = "JOHN Q SMITH";
  entry.card.address1 = "12 MAIN ST";
  entry.card.address2 = "APT 4";
  entry.card.cityStateZip = "SPRINGFIELD IL 62701";
  entry.card.phone = "217-555-0100";
  entry.card.cardTypeName = "Visa Card";
  entry.status = TransactionStatus::NotProcessed;
  entry.authorizationResponse = "Authorization response: BUSY\r\n";
  entry.notes = {"a note for the sysop"};

  // The variants differ in how the report shows the card: the plain entry in full, the sealed one
  // masked with its sealed copy, the accepted one masked and without a copy. The upgrade has no
  // card, and its profile is set with a leading blank that does not come back when read.
  TransactionEntry sealed = entry;
  sealed.sealedCardNumber = "c2VhbGVk";
  TransactionEntry accepted = entry;
  accepted.status = TransactionStatus::Accepted;
  TransactionEntry upgrade;
  upgrade.when = entry.when;
  upgrade.kind = TransactionKind::Upgrade;
  upgrade.userName = "JOHN SMITH";
  upgrade.upgradeGranted = true;
  upgrade.upgradeProfile = " 50";

  struct Case {
    std::string name;
    std::string bytes;
    bool isOrder;
    std::string cardNumber;
    std::string sealedCard;
    bool pending;
  };
  // A charge line, as the sysop's tool writes it and as its earlier versions
  // did: either way the order is charged, not one to charge again.
  const auto chargedAs = [&](std::string_view label, std::string_view text) {
    // The line goes in 67 bytes before the end, just ahead of the closing rule. After the rule it
    // would stand outside the entry and count as a fault.
    std::string bytes = ReportEntry(entry);
    bytes.insert(bytes.size() - kRule.size(), std::string(label) + std::string(text) + "\r\n");
    return bytes;
  };
  const std::vector<Case> cases = {
      {"a report entry to charge", ReportEntry(entry), true, "4111111111111111", "", true},
      {"charged by the sysop",
       chargedAs(kChargeLabel, "CHARGED on 03-08-2026 at 10:00:00 by sysop (order 1a2b3c4d)"), true,
       "4111111111111111", "", false},
      {"charged by an earlier version of the sysop's tool",
       chargedAs(kEarlierChargeLabel,
                 "ACCEPTED, by sysop on 03-08-2026 at 10:00:00 (order 1a2b3c4d)"),
       true, "4111111111111111", "", false},
      {"its log entry", LogEntry(entry), true, "************1111", "", true},
      {"sealed", ReportEntry(sealed), true, "************1111", "c2VhbGVk", true},
      {"accepted", ReportEntry(accepted), true, "************1111", "", false},
      {"an upgrade", ReportEntry(upgrade), false, "", "", false},
      {"a reply kept aside",
       KeptReplyEntry(entry.when, "CCREPLY.TXT", "Authorization response: OK\r\n"), false, "", "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportBook book = ParseReport(c.bytes);
    // The message is evaluated only when the check fails, so faults[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(book.faults.empty()) << book.faults[0];
    ASSERT_EQ(book.entries.size(), 1u);
    EXPECT_EQ(book.entries[0].end, c.bytes.size());
    const std::optional<OrderFields> order = ReadOrder(book.entries[0]);
    ASSERT_EQ(order.has_value(), c.isOrder);
    const std::optional<UpgradeFields> upgraded = ReadUpgrade(book.entries[0]);
    // The upgrade is picked by the name of its case, so renaming that case in the table changes
    // what is expected of it.
    ASSERT_EQ(upgraded.has_value(), c.name == "an upgrade");
    if (upgraded) {
      EXPECT_EQ(upgraded->date, "03-07-2026");
      EXPECT_EQ(upgraded->time, "09:05:03");
      EXPECT_EQ(upgraded->caller, "JOHN SMITH");
      EXPECT_EQ(upgraded->profile, "50");
      EXPECT_FALSE(upgraded->recovered);
    }
    // An upgrade and a kept reply end here. The checks after this take fields that stand in the
    // report and in the log alike; cardholder, address and telephone are tested on a report entry
    // after the loop.
    if (!order) continue;
    EXPECT_EQ(order->date, "03-07-2026");
    EXPECT_EQ(order->time, "09:05:03");
    EXPECT_EQ(order->caller, "JOHN SMITH");
    EXPECT_EQ(order->item, "Choice # 1: One year");
    EXPECT_EQ(order->amount, "30.00");
    EXPECT_EQ(order->cardType, "Visa Card");
    EXPECT_EQ(order->cardNumber, c.cardNumber);
    EXPECT_EQ(order->expiry, "07/28");
    EXPECT_EQ(order->sealedCard, c.sealedCard);
    EXPECT_EQ(IsPending(*order), c.pending);
  }
  // The report alone shows the cardholder.
  const std::optional<OrderFields> report = ReadOrder(ParseReport(ReportEntry(entry)).entries[0]);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->cardholder, "JOHN Q SMITH");
  EXPECT_EQ(report->address,
            (std::vector<std::string>{"12 MAIN ST", "APT 4", "SPRINGFIELD IL 62701"}));
  EXPECT_EQ(report->telephone, "217-555-0100");
  EXPECT_EQ(report->status, "RENEWAL, previous exp. date: 12/31/95");

  // An upgrade written on recovery says so, and what it changed.
  std::string recovered = ReportEntry(upgrade);
  // These lines also go in before the rule: a bare mark that sets `recovered`, then two labelled
  // values, each read back as the text after its label.
  recovered.insert(recovered.size() - kRule.size(),
                   std::string(kRecoveredLine) + "\r\n" + std::string(kRecordChangedLabel) +
                       "YES\r\n" + std::string(kListStruckLabel) + "NOT KNOWN\r\n");
  const std::optional<UpgradeFields> again = ReadUpgrade(ParseReport(recovered).entries.at(0));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->recovered);
  EXPECT_EQ(again->recordChanged, "YES");
  EXPECT_EQ(again->listStruck, "NOT KNOWN");
  // The text of this entry speaks of an upgrade, but it is not the entry of one and must not read
  // as one.
  EXPECT_FALSE(ReadUpgrade(ParseReport(UnreadableJournalEntry(entry.when, "/x/J")).entries.at(0)));

  const ReportBook fatal = ParseReport(FatalErrorEntry(entry.when, "JOHN SMITH", "No file."));
  ASSERT_EQ(fatal.entries.size(), 1u);
  EXPECT_FALSE(ReadUpgrade(fatal.entries[0]));
  EXPECT_TRUE(fatal.faults.empty());
  EXPECT_TRUE(fatal.entries[0].fatal);
}

// What the recovery asks before it appends an entry: a file that holds it in
// any of the forms the door and the sysop's tool leave it in is not given it
// again.
TEST(ReportBookTest, AFileHoldsAnEntryWholeRecoveredOrCharged) {
  const std::string head =
      "12-22-2026 at 14:03:27\r\n   User name from record: JOHN SMITH\r\n"
      "   Transaction result: NOT PROCESSED\r\n";
  const std::string card = "   Card Used: Visa Card 4111111111111111,  Exp: 07/28\r\n";
  const std::string entry = head + card + kRule;
  // The lines between card and rule part the bytes of `entry`, so a plain search for the whole
  // entry would miss this form.
  const std::string recovered = head + card + std::string(kRecoveredLine) + "\r\n" +
                                std::string(kRecordChangedLabel) + "YES\r\n" + kRule;
  // Here the card line differs too, its number being masked. What still agrees with the entry
  // sought is the head, the card type, the last four digits and the expiry.
  const std::string charged = head + "   Card Used: Visa Card ************1111,  Exp: 07/28\r\n" +
                              std::string(kChargeLabel) +
                              "CHARGED on 12-23-2026 at 08:00:00 by sysop (order 1a2b3c4d)\r\n" +
                              kRule;
  const std::string chargedEarlier =
      head + "   Card Used: Visa Card ************1111,  Exp: 07/28\r\n" +
      std::string(kEarlierChargeLabel) +
      "ACCEPTED, by sysop on 12-23-2026 at 08:00:00 (order 1a2b3c4d)\r\n" + kRule;
  const std::string otherCharged =
      "12-22-2026 at 15:00:00\r\n   User name from record: JANE DOE\r\n" +
      std::string(kChargeLabel) + "DECLINED\r\n" + kRule;
  struct Case {
    std::string name;
    std::string text;
    bool holds;
  };
  // The torn case has every line but the rule and counts as absent. In the case after it the rule
  // follows the head at once, and the charge line belongs to the order of JANE DOE: a match must
  // not run across a rule into the next entry.
  const std::vector<Case> cases = {
      {"whole", kFatal + entry + otherCharged, true},
      {"written on recovery", otherCharged + recovered, true},
      {"charged by the sysop", charged + kFatal, true},
      {"charged by an earlier version of the sysop's tool", chargedEarlier + kFatal, true},
      {"absent", otherCharged + kFatal, false},
      {"torn before its rule", kFatal + head + card, false},
      {"its lines before the card, then another order's charge line", head + kRule + otherCharged,
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsEntry(c.text, entry), c.holds) << c.name;
  // An entry without a card line is not taken for a charged one.
  const std::string upgrade = "12-22-2026 at 14:03:27\r\n   User name from record: JOHN SMITH\r\n";
  EXPECT_FALSE(HoldsEntry(upgrade + std::string(kChargeLabel) + "ACCEPTED\r\n" + kRule,
                          upgrade + "   User was upgraded to 50\r\n" + kRule));
  // The head runs up to the rule and includes the card line. A text without a rule comes back
  // whole.
  EXPECT_EQ(EntryHead(entry), head + card);
  EXPECT_EQ(EntryHead(head), head);
}

}  // namespace
}  // namespace meridane
