/*
 * Checks how the answers typed while ordering are read, and the lines shown in reply. Card number
 * and expiry come back with a status: Ok, WrongFormat for an answer to be refused, or Quit when
 * the answer does not start with a number above zero. Names and telephone numbers have no status;
 * characters that are not kept simply drop out, possibly leaving nothing.
 */
#include "order_rules/card_details.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

TEST(CardDetailsTest, TakesTheDigitsOfTheCardNumber) {
  const struct {
    const char* typed;
    AnswerStatus status;
    // Between 12 and 19 digits are taken once blanks and hyphens are gone; 11 and 20 are refused.
    // The number stays empty unless the status is Ok. Quit is settled before length, so "0000" is
    // not WrongFormat.
    const char* number;
  } cases[] = {
      {"4111 1111 1111 1111", AnswerStatus::Ok, "4111111111111111"},
      {"4111-1111-1111-1111", AnswerStatus::Ok, "4111111111111111"},
      {"  411111111111  ", AnswerStatus::Ok, "411111111111"},
      {"41111111111", AnswerStatus::WrongFormat, ""},
      {"41111111111111111", AnswerStatus::Ok, "41111111111111111"},
      {"4111 1111 1111 1111 111", AnswerStatus::Ok, "4111111111111111111"},
      {"4111-1111-1111-1111-1111", AnswerStatus::WrongFormat, ""},
      {"411111111111111111111111", AnswerStatus::WrongFormat, ""},
      {"", AnswerStatus::Quit, ""},
      {"abc", AnswerStatus::Quit, ""},
      {"0000", AnswerStatus::Quit, ""},
      // Its number is that of its start.
      {"0 4111 1111 1111 1111", AnswerStatus::Quit, ""},
      {"#4111111111111111", AnswerStatus::Quit, ""},
  };
  for (const auto& c : cases) {
    const CardNumberAnswer answer = ReadCardNumber(c.typed);
    EXPECT_EQ(answer.status, c.status) << c.typed;
    EXPECT_EQ(answer.cardNumber, c.number) << c.typed;
  }
}

TEST(CardDetailsTest, AcceptsOnlyMonthSeparatorYear) {
  const struct {
    // The text with \x01 is written in two pieces because a hex escape takes in every hex digit
    // after it and would swallow the 25.
    const char* typed;
    AnswerStatus status;
    int month;
    // The year needs at least two digits and a value below 100: 025 passes as 25, 5 is too short
    // and 100 too large.
    int year;
  } cases[] = {
      {"12/25", AnswerStatus::Ok, 12, 25},
      {"1/25", AnswerStatus::Ok, 1, 25},
      {"01-25", AnswerStatus::Ok, 1, 25},
      {" 7/96 ", AnswerStatus::Ok, 7, 96},
      {"1/025", AnswerStatus::Ok, 1, 25},
      {"12/00", AnswerStatus::Ok, 12, 0},
      {"12/5", AnswerStatus::WrongFormat, 0, 0},
      {"13/25", AnswerStatus::WrongFormat, 0, 0},
      {"12.25", AnswerStatus::WrongFormat, 0, 0},
      {"1225", AnswerStatus::WrongFormat, 0, 0},
      {"12/2025", AnswerStatus::WrongFormat, 0, 0},
      {"1/2x5", AnswerStatus::WrongFormat, 0, 0},
      {"12/ 5", AnswerStatus::WrongFormat, 0, 0},
      {"1/-25", AnswerStatus::WrongFormat, 0, 0},
      {"1/100", AnswerStatus::WrongFormat, 0, 0},
      {"1/\x01"
       "25",
       AnswerStatus::WrongFormat, 0, 0},
      {"00/25", AnswerStatus::Quit, 0, 0},
      {"0/25", AnswerStatus::Quit, 0, 0},
      {"", AnswerStatus::Quit, 0, 0},
      {"/25", AnswerStatus::Quit, 0, 0},
  };
  for (const auto& c : cases) {
    const ExpiryAnswer answer = ReadExpiry(c.typed);
    EXPECT_EQ(answer.status, c.status) << c.typed;
    // The zeros in the other rows are fillers; what month and year hold after a refusal is not
    // tested.
    if (c.status == AnswerStatus::Ok) {
      EXPECT_EQ(answer.month, c.month) << c.typed;
      EXPECT_EQ(answer.year, c.year) << c.typed;
    }
  }
  // Blanks around the answer go, but the separator and the unpadded month stay as typed.
  EXPECT_EQ(ReadExpiry(" 1-25 ").asTyped, "1-25");
}

TEST(CardDetailsTest, ReducesNamesAndTelephonesToTheirCharacters) {
  EXPECT_EQ(ReadNameAnswer("O'Brien, Apt #4"), "OBRIEN APT 4");
  EXPECT_EQ(ReadNameAnswer("  Al Li  "), "AL LI");
  EXPECT_EQ(ReadNameAnswer("12 Main St./(Rear)-B"), "12 MAIN ST./(REAR)-B");
  EXPECT_EQ(ReadNameAnswer("###"), "");
  // A letter outside ASCII is dropped, not replaced by its plain form.
  EXPECT_EQ(ReadNameAnswer("Zo\xEB"), "ZO");
  // The letters and the point of "ext." go but the blanks on both sides stay, which leaves two
  // before the 9.
  EXPECT_EQ(ReadPhoneAnswer("(555) 123-4567 ext. 9"), "(555) 123-4567  9");
  EXPECT_EQ(ReadPhoneAnswer("call"), "");
}

TEST(CardDetailsTest, OrderLinesAndTheRefusal) {
  OrderChoice choice;
  choice.choiceNumber = 2;
  choice.description = "One year subscription";
  choice.amountText = "30.00";
  EXPECT_EQ(ChoiceLine(choice), "Choice # 2: One year subscription");
  EXPECT_EQ(AmountLine(choice), "Amount charged: $30.00");
  EXPECT_EQ(NotAcceptedLine("John", "Discover Card"),
            "Sorry, John, we do not accept Discover Card.");
}

}  // namespace
}  // namespace meridane
