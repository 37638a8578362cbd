/*
 * Checks the layout of the order menu: the names of the accepted cards in columns, three to a
 * line, and a title centred over an underline of its own length. Accepting and Padded build the
 * sets and the expected columns.
 */
#include "order_rules/card_lines.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

// Sets one flag for each type, so the order in which types are given is lost and cannot affect the
// lines.
AcceptedCards Accepting(std::initializer_list<CardType> types) {
  AcceptedCards accepted{};
  for (CardType type : types) accepted[static_cast<std::size_t>(type)] = true;
  return accepted;
}

std::string Padded(std::string name) {
  // Columns are 26 wide and the last one on a line is padded too, so expected lines end in blanks.
  name.resize(26, ' ');
  return name;
}

TEST(CardLinesTest, PutsThreeNamesToALineInTheirFixedOrder) {
  // Seven types make eight names, since AmexOptima fills two columns.
  const AcceptedCards all =
      Accepting({CardType::AmexOptima, CardType::Visa, CardType::MasterCard, CardType::Discover,
                 CardType::CarteBlanche, CardType::DinersClub, CardType::Jcb});
  const std::vector<std::string> expected = {
      Padded("American Express Card") + Padded("Optima Card") + Padded("Visa Card"),
      Padded("MasterCard") + Padded("Discover Card") + Padded("Carte Blanche Card"),
      Padded("Diner's Club Card") + Padded("Choice (JCB) Card"),
  };
  EXPECT_EQ(AcceptedCardLines(all), expected);

  EXPECT_EQ(AcceptedCardLines(Accepting({CardType::MasterCard, CardType::Visa})),
            std::vector<std::string>{Padded("Visa Card") + Padded("MasterCard")});
  EXPECT_EQ(AcceptedCardLines(Accepting(
                {CardType::Jcb, CardType::Discover, CardType::Visa, CardType::DinersClub})),
            (std::vector<std::string>{
                Padded("Visa Card") + Padded("Discover Card") + Padded("Diner's Club Card"),
                Padded("Choice (JCB) Card")}));
  // No cards means no lines at all, not one blank line.
  EXPECT_TRUE(AcceptedCardLines(AcceptedCards{}).empty());
}

TEST(CardLinesTest, CentresTheTitleOverItsUnderline) {
  const std::string title = MenuTitle("Coinvale BBS", TransactionKind::Subscription);
  EXPECT_EQ(title, "Coinvale BBS Subscription Menu");
  EXPECT_EQ(MenuTitle("Coinvale BBS", TransactionKind::Extra), "Coinvale BBS Online Order Menu");
  const TitleLines lines = MakeTitleLines(title);  // 30 characters: (80 - 30) / 2 blanks
  EXPECT_EQ(lines.title, std::string(25, ' ') + title);
  EXPECT_EQ(lines.underline, std::string(25, ' ') + std::string(30, '\xCD'));
  // An odd remainder is dropped; a title of a full line or more gets no indent.
  EXPECT_EQ(MakeTitleLines("abc").title, std::string(38, ' ') + "abc");
  // The underline follows the title past the 80 columns and is not cut.
  EXPECT_EQ(MakeTitleLines(std::string(81, 'x')).underline, std::string(81, '\xCD'));
}

}  // namespace
}  // namespace meridane
