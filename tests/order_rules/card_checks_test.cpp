/*
 * Pins down how a card number, an expiry date and a set of accepted cards become one verdict. The
 * parts come first, namely the check digit, the type read from the leading digits and the expiry;
 * then CheckCard, which joins them and whose order of steps decides which result wins. Today's
 * date is passed in rather than read from the clock, so the expected results hold on whatever day
 * the tests run. Numbers in the larger tables are built from a prefix filled up with zeros, so a
 * row holds just the digits that decide the type.
 */
#include "order_rules/card_checks.h"

#include "order_rules/card_details.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

// The callers here leave the day at 15, away from both ends of the month, so no case rests on the
// exact day a card stops being good.
LocalDateTime Day(int year, int month, int day = 15) {
  return LocalDateTime{year, month, day, 12, 0, 0, 0};
}

// A 16-digit number that begins with `prefix`, completed with zeros.
std::string WithPrefix(std::string prefix) {
  // The check digit is left as it falls, which is enough for CardTypeOf but not for CheckCard;
  // ValidNumber below serves that. A prefix longer than 16 would be cut.
  prefix.resize(16, '0');
  return prefix;
}

TEST(CardChecksTest, KnowsTheExampleCards) {
  const struct {
    const char* number;
    CardType type;
  } cases[] = {
      {"378282246310005", CardType::AmexOptima}, {"4111111111111111", CardType::Visa},
      {"6011111111111117", CardType::Discover},  {"5555555555554444", CardType::MasterCard},
      {"30569309025904", CardType::DinersClub},  {"3530111333300000", CardType::Jcb},
      {"38520000023237", CardType::DinersClub},
  };
  for (const auto& c : cases) {
    const std::string_view number = c.number;
    EXPECT_EQ(CardTypeOf(number), c.type) << number;
    // The whole number goes in, and the digit its last place ought to hold comes back. For
    // 4111111111111111 the digits before the last give 8 + 7 * 2 from the doubled places and 7
    // from the others, 29 in all, so 1 completes it to 30.
    EXPECT_EQ(LuhnCheckDigit(number), number.back() - '0') << number;
  }
  // The last digit given has no say: the 2 is ignored and the right digit, 1, is returned.
  EXPECT_EQ(LuhnCheckDigit("4111111111111112"), 1);
  // Nothing stands before a lone digit, so the sum and the check digit are both zero.
  EXPECT_EQ(LuhnCheckDigit("0"), 0);
}

// Ranges are held from both sides, with the last number inside and the first one outside. Where
// two ranges touch, as at 308799 and 308800, the pair of rows shows that no number falls between
// them.
TEST(CardChecksTest, ReadsTheTypeFromEveryPrefixAndRange) {
  const struct {
    // A short prefix stands for its lowest number, because zeros follow it: "64" is read as
    // 640..., below the 644 where Discover begins, and "22" as 2200..., below 2221.
    const char* prefix;
    CardType type;
  } cases[] = {
      {"34", CardType::AmexOptima},
      {"37", CardType::AmexOptima},
      {"36", CardType::DinersClub},
      {"380", CardType::DinersClub},
      {"388", CardType::DinersClub},
      {"389", CardType::CarteBlanche},
      {"300000", CardType::DinersClub},
      {"308799", CardType::DinersClub},
      {"308800", CardType::Jcb},
      {"309499", CardType::Jcb},
      {"309500", CardType::DinersClub},
      {"309599", CardType::DinersClub},
      {"309600", CardType::Jcb},
      {"309999", CardType::Jcb},
      {"310000", CardType::None},
      {"311199", CardType::None},
      {"311200", CardType::Jcb},
      {"312099", CardType::Jcb},
      {"312100", CardType::None},
      {"315799", CardType::None},
      {"315800", CardType::Jcb},
      {"315999", CardType::Jcb},
      {"316000", CardType::None},
      {"333699", CardType::None},
      {"333700", CardType::Jcb},
      {"334999", CardType::Jcb},
      {"335000", CardType::None},
      {"352799", CardType::None},
      {"352800", CardType::Jcb},
      {"358999", CardType::Jcb},
      {"359000", CardType::None},
      {"4", CardType::Visa},
      {"50", CardType::None},
      {"51", CardType::MasterCard},
      {"55", CardType::MasterCard},
      {"56", CardType::None},
      {"6011", CardType::Discover},
      {"6012", CardType::None},
      {"60", CardType::None},
      {"62", CardType::None},
      // The series issued since the table was first drawn up.
      {"2220", CardType::None},
      {"2221", CardType::MasterCard},
      {"2500", CardType::MasterCard},
      {"2720", CardType::MasterCard},
      {"2721", CardType::None},
      {"22", CardType::None},
      {"28", CardType::None},
      {"643", CardType::None},
      {"644", CardType::Discover},
      {"649", CardType::Discover},
      {"64", CardType::None},
      {"65", CardType::Discover},
      {"659999", CardType::Discover},
      {"66", CardType::None},
      {"622125", CardType::None},
      {"622126", CardType::Discover},
      {"622925", CardType::Discover},
      {"622926", CardType::None},
      {"621", CardType::None},
      {"623", CardType::None},
      {"9", CardType::CarteBlanche},
      {"32", CardType::None},
      {"39", CardType::None},
      {"1", CardType::None},
      {"2", CardType::None},
      {"7", CardType::None},
      {"8", CardType::None},
      {"0", CardType::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CardTypeOf(WithPrefix(c.prefix)), c.type) << c.prefix;
  }
  EXPECT_EQ(CardTypeName(CardType::Jcb), "Choice (JCB) Card");
  EXPECT_EQ(CardTypeName(CardType::AmexOptima), "American Express/Optima");
  EXPECT_EQ(CardTypeName(CardType::None), "");
}

TEST(CardChecksTest, ReadsTwoDigitYearsAroundToday) {
  const struct {
    LocalDateTime today;
    int month;
    // Two digits as on the card, so 0 is the year ending in 00 and not a missing one.
    int year;
    bool expired;
  } cases[] = {
      {Day(2025, 3), 3, 25, false},
      {Day(2025, 3), 2, 25, true},
      {Day(2025, 3), 1, 26, false},
      {Day(2025, 3), 12, 24, true},
      // The century is the one nearest today, not always the current one.
      {Day(2025, 3), 12, 99, true},
      {Day(1999, 6), 1, 0, false},
      {Day(1999, 12), 11, 99, true},
      {Day(1999, 12), 12, 99, false},
      {Day(2025, 1), 12, 74, false},
      {Day(2025, 1), 12, 75, true},
      {Day(2000, 1), 1, 0, false},
      {Day(2000, 1), 12, 99, true},
  };
  for (const auto& c : cases) {
    // A card is good through the whole of its month: 3/25 still passes in March 2025 and 2/25 does
    // not. The century turns at fifty years: in 2025, 74 is read as 2074, 49 years ahead, while 75
    // is read as 1975 and has expired.
    EXPECT_EQ(IsCardExpired(c.month, c.year, c.today), c.expired)
        << c.month << "/" << c.year << " in " << c.today.month << "/" << c.today.year;
  }
}

TEST(CardChecksTest, ChecksInTheirOrder) {
  AcceptedCards visaAndMasterCard{};
  // The index is the number behind CardType: 2 is Visa, 3 is MasterCard and, further down, 4 is
  // Discover. Renumbering the enum would change which cards these tests accept without any compile
  // error.
  visaAndMasterCard[2] = visaAndMasterCard[3] = true;
  const LocalDateTime today = Day(1996, 3);

  const CardCheck accepted = CheckCard("4111111111111111", 7, 96, visaAndMasterCard, today);
  EXPECT_EQ(accepted.result, CardCheckResult::Accepted);
  EXPECT_FALSE(accepted.cardExpired);
  EXPECT_TRUE(accepted.cardValid);
  // Month and year take two digits each, with a leading zero where needed: 7 and 96 give 0796.
  EXPECT_EQ(accepted.expiryText, "0796");
  EXPECT_EQ(accepted.checkDigit, 1);
  EXPECT_EQ(accepted.cardType, CardType::Visa);
  EXPECT_EQ(accepted.cardTypeName, "Visa Card");

  // The expiry comes first: nothing else is looked at.
  const CardCheck expired = CheckCard("4111111111111112", 2, 96, visaAndMasterCard, today);
  EXPECT_EQ(expired.result, CardCheckResult::Expired);
  EXPECT_TRUE(expired.cardExpired);
  EXPECT_EQ(expired.expiryText, "");
  EXPECT_EQ(expired.cardTypeName, "");

  // The type is still read when the check digit fails, so an Invalid result can carry a card name.
  const CardCheck wrongDigit = CheckCard("4111111111111112", 7, 96, visaAndMasterCard, today);
  EXPECT_EQ(wrongDigit.result, CardCheckResult::Invalid);
  EXPECT_EQ(wrongDigit.cardTypeName, "Visa Card");

  // A good check digit without a type is invalid, not unaccepted.
  const std::string noType = "2000000000000006";
  // An assertion, because the Invalid result below would prove nothing about the missing type if
  // the check digit were wrong as well. The leading 2 doubles to 4, and 6 completes it to 10.
  ASSERT_EQ(LuhnCheckDigit(noType) + '0', noType.back());
  const CardCheck untyped = CheckCard(noType, 3, 2, visaAndMasterCard, Day(2001, 3));
  EXPECT_EQ(untyped.result, CardCheckResult::Invalid);
  EXPECT_FALSE(untyped.cardValid);
  EXPECT_EQ(untyped.expiryText, "0302");

  // Number and date are good, so acceptance alone decides. The name is filled in for a refusal to
  // quote.
  const CardCheck discover = CheckCard("6011111111111117", 12, 99, visaAndMasterCard, today);
  EXPECT_EQ(discover.result, CardCheckResult::NotAccepted);
  EXPECT_EQ(discover.cardTypeName, "Discover Card");

  AcceptedCards discoverOnly{};
  discoverOnly[4] = true;
  const CardCheck visa = CheckCard("4111111111111111", 12, 99, discoverOnly, today);
  EXPECT_EQ(visa.result, CardCheckResult::NotAccepted);
  EXPECT_EQ(visa.cardTypeName, "Visa Card");
}

// `prefix` completed with zeros to `length` digits and given its right check
// digit.
std::string ValidNumber(std::string prefix, std::size_t length) {
  // The length must exceed the prefix's, or the check digit would overwrite part of the prefix.
  // The zero in the last place may stand while the digit is worked out, since LuhnCheckDigit
  // ignores it. "4" ends in 2 at 16 digits, where the 4 is doubled, but in 6 at 15, where it is
  // not.
  prefix.resize(length, '0');
  prefix.back() = static_cast<char>('0' + LuhnCheckDigit(prefix));
  return prefix;
}

TEST(CardChecksTest, TodaysCardsOfEveryLength) {
  AcceptedCards visaMasterCardDiscover{};
  visaMasterCardDiscover[2] = visaMasterCardDiscover[3] = visaMasterCardDiscover[4] = true;
  const LocalDateTime today = Day(2026, 12);
  const struct {
    const char* prefix;
    CardType type;
    CardCheckResult result;
  } cases[] = {
      {"2221", CardType::MasterCard, CardCheckResult::Accepted},
      {"2720", CardType::MasterCard, CardCheckResult::Accepted},
      {"2220", CardType::None, CardCheckResult::Invalid},
      {"2721", CardType::None, CardCheckResult::Invalid},
      {"2", CardType::None, CardCheckResult::Invalid},
      {"644", CardType::Discover, CardCheckResult::Accepted},
      {"649", CardType::Discover, CardCheckResult::Accepted},
      {"65", CardType::Discover, CardCheckResult::Accepted},
      {"622126", CardType::Discover, CardCheckResult::Accepted},
      {"622925", CardType::Discover, CardCheckResult::Accepted},
      {"622125", CardType::None, CardCheckResult::Invalid},
      {"622926", CardType::None, CardCheckResult::Invalid},
      {"6012", CardType::None, CardCheckResult::Invalid},
      {"4", CardType::Visa, CardCheckResult::Accepted},
      {"3530", CardType::Jcb, CardCheckResult::NotAccepted},
  };
  // Both limits are included. Type and result are expected to be the same at each length, as the
  // leading digits alone decide the type.
  for (std::size_t length = kMinimumCardDigits; length <= kMaximumCardDigits; ++length) {
    for (const auto& c : cases) {
      const std::string number = ValidNumber(c.prefix, length);
      const CardCheck check = CheckCard(number, 12, 28, visaMasterCardDiscover, today);
      EXPECT_EQ(check.cardType, c.type) << number;
      EXPECT_EQ(check.result, c.result) << number;
      EXPECT_EQ(check.cardTypeName, CardTypeName(c.type)) << number;
      // A wrong check digit is invalid at any length.
      std::string wrong = number;
      // Just one last digit is right for a given number, so the next one up is sure to be wrong. A
      // 9 wraps to 0, as adding one to it would give a character that is no digit.
      wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
      // This holds for the Jcb row as well: the check digit is judged before acceptance, so
      // NotAccepted turns into Invalid.
      EXPECT_EQ(CheckCard(wrong, 12, 28, visaMasterCardDiscover, today).result,
                CardCheckResult::Invalid)
          << wrong;
    }
  }
  // Numbers of the new series as issued.
  for (const char* number : {"2223003122003222", "2221000000000009", "6221260000000000001"}) {
    // Doubling counts from the right. In the 19-digit number the first digit is therefore not
    // doubled: 6 + 4 + 2 + 2 + 2 + 3 is 19, and 1 completes it.
    EXPECT_EQ(LuhnCheckDigit(number), std::string_view(number).back() - '0') << number;
  }
  EXPECT_EQ(CardTypeOf("2223003122003222"), CardType::MasterCard);
  EXPECT_EQ(CardTypeOf("6221260000000000001"), CardType::Discover);
}

}  // namespace
}  // namespace meridane
