// The report read as entries, a charge's masking, and sealing against
// opening, on literals.
#include <gtest/gtest.h>

#include "order_rules/card_seal.h"
#include "sysop/order_charge.h"
#include "order_rules/report_book.h"
#include "sysop/seal_keys.h"

namespace meridane {
namespace {

// The line of 65 equal signs that closes an order's entry.
const std::string kRule = std::string(65, '=') + "\r\n";
const std::string kOrder =
    "12-22-2026 at 14:03:27\r\n   User name from record: JOHN SMITH\r\n"
    "   Transaction result: NOT PROCESSED\r\n"
    "   Card Used: Visa Card 4111111111111111,  Exp: 07/28\r\n" +
    kRule;
// An error entry has no closing rule. Its empty line is what ends it.
const std::string kFatal = "12-22-2026 at 14:05:10 User: \r\nERROR:  Unable to locate X.\r\n\r\n";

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
    EXPECT_EQ(book.faults.empty() ? "" : book.faults[0], c.fault);
  }
}

TEST(ReportBookTest, IdsStayWhileEntriesAreAppendedAndDifferForLikeEntries) {
  const ReportBook two = ParseReport(kOrder + kOrder);
  const ReportBook three = ParseReport(kOrder + kOrder + kFatal);
  ASSERT_EQ(two.entries.size(), 2u);
  // The two entries are byte for byte the same, so an id cannot come from the entry's text alone.
  EXPECT_NE(two.entries[0].id, two.entries[1].id);
  // A sysop may list the orders, and charge one by its id after the door has added more entries,
  // so appending must not change earlier ids.
  EXPECT_EQ(two.entries[0].id, three.entries[0].id);
  EXPECT_EQ(two.entries[1].id, three.entries[1].id);
  EXPECT_EQ(two.entries[0].id.size(), 8u);
  const auto order = ReadOrder(two.entries[0]);
  ASSERT_TRUE(order);
  EXPECT_TRUE(IsPending(*order));
  EXPECT_EQ(order->cardType, "Visa Card");
  EXPECT_EQ(order->cardNumber, "4111111111111111");
  EXPECT_EQ(order->expiry, "07/28");
  // An error entry is an entry of the report but no order, so reading it as one gives nothing.
  EXPECT_FALSE(ReadOrder(three.entries[2]));
}

TEST(OrderChargeTest, MaskCardDigitsInAnySpacing) {
  const std::string number = "4111111111111111";
  // The number is found across spaces and dashes, which stay in place, and its last four digits
  // are kept. A run of 17 digits that begins with the number is left whole, and so are eight
  // digits of it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4111111111111111", "************1111"},
      {"CARD 4111 1111 1111 1111 OK", "CARD **** **** **** 1111 OK"},
      {"4111-1111-1111-1111", "****-****-****-1111"},
      {"41111111111111112", "41111111111111112"},  // another, longer number
      {"4111 1111", "4111 1111"},
      {"no digits", "no digits"},
  };
  for (const auto& [line, masked] : cases) EXPECT_EQ(MaskCardDigits(line, number), masked) << line;
}

TEST(SealKeysTest, TheSecretKeyOpensWhatThePublicOneSealed) {
  const SealKeyPair pair = MakeSealKeyPair();
  const SealKeyPair other = MakeSealKeyPair();
  ASSERT_EQ(pair.publicKey.size(), kSealKeySize);
  const std::string sealed = SealCardNumber(pair.publicKey, "4111111111111111");
  // Sealing the same number twice gives different texts, so sealed numbers cannot be compared to
  // tell whether the cards are the same.
  EXPECT_NE(sealed, SealCardNumber(pair.publicKey, "4111111111111111")) << "sealed twice alike";
  EXPECT_EQ(sealed.find("4111"), std::string::npos);
  EXPECT_EQ(OpenSealedCardNumber(pair.secretKey, sealed), "4111111111111111");
  // A wrong key and a text that is not base64 both give nullopt rather than a wrong number.
  EXPECT_EQ(OpenSealedCardNumber(other.secretKey, sealed), std::nullopt);
  EXPECT_EQ(OpenSealedCardNumber(pair.secretKey, "not base64!"), std::nullopt);
  // Key files: each kind reads back only as itself.
  const std::string text = KeyFileText(kPublicKeyKind, pair.publicKey);
  EXPECT_EQ(KeyFromFileText(text, kPublicKeyKind), pair.publicKey);
  EXPECT_EQ(KeyFromFileText(text, kSecretKeyKind), std::nullopt);
  // A key file that has lost its last three characters is refused, not read as a shorter key.
  EXPECT_EQ(KeyFromFileText(text.substr(0, text.size() - 3), kPublicKeyKind), std::nullopt);
}

}  // namespace
}  // namespace meridane
