/*
 * Lays out menu texts for an 80-column screen: a centred title with its underline, the accepted
 * card names in padded columns, and a rule above the order columns. AcceptedCardLines walks the
 * kCardSteps table in order, so the table fixes both the order of the names and where a line may
 * break.
 */
#include "order_rules/card_lines.h"

#include <array>

namespace meridane {
namespace {

constexpr std::size_t kScreenWidth = 80;
// Must be at least as long as each name in kCardSteps: the padding is an unsigned subtraction and
// would wrap to a huge count for a longer name.
constexpr std::size_t kCardNameWidth = 26;
// A line holding more than this is full: three padded names are 78.
constexpr std::size_t kCardLineLimit = 75;

struct CardStep {
  CardType type;
  std::string_view names[2];
  bool endsLine;  // the line is sent after this step once it is full
};

constexpr std::array<CardStep, 7> kCardSteps = {{
    {CardType::AmexOptima, {"American Express Card", "Optima Card"}, false},
    {CardType::Visa, {"Visa Card", {}}, true},
    {CardType::MasterCard, {"MasterCard", {}}, true},
    {CardType::Discover, {"Discover Card", {}}, true},
    {CardType::CarteBlanche, {"Carte Blanche Card", {}}, true},
    {CardType::DinersClub, {"Diner's Club Card", {}}, true},
    {CardType::Jcb, {"Choice (JCB) Card", {}}, false},
}};

}  // namespace

std::string MenuTitle(std::string_view bbsName, TransactionKind kind) {
  std::string title(bbsName);
  title += kind == TransactionKind::Extra ? " Online Order Menu" : " Subscription Menu";
  return title;
}

TitleLines MakeTitleLines(std::string_view title) {
  // A title of 80 or more characters gets no indent; without the test the unsigned subtraction
  // would wrap. A 40-character title is set in by 20.
  const std::size_t indent = title.size() < kScreenWidth ? (kScreenWidth - title.size()) / 2 : 0;
  return {std::string(indent, ' ') + std::string(title),
          std::string(indent, ' ') + std::string(title.size(), kDoubleLine)};
}

std::vector<std::string> AcceptedCardLines(const AcceptedCards& accepted) {
  std::vector<std::string> lines;
  std::string line;
  for (const CardStep& step : kCardSteps) {
    if (IsCardAccepted(accepted, step.type)) {
      for (std::string_view name : step.names) {
        if (name.empty()) continue;
        line += name;
        line.append(kCardNameWidth - name.size(), ' ');
      }
    }
    // With all types accepted, the line reaches 78 after Visa and again after Carte Blanche;
    // Diner's Club and JCB make 52 and are sent after the loop.
    if (step.endsLine && line.size() > kCardLineLimit) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is emptied before the next names are
      // added.
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string ColumnRule() {
  return ' ' + std::string(6, kDoubleLine) + "  " + std::string(6, kDoubleLine) + "     " +
         std::string(45, kDoubleLine);
}

}  // namespace meridane
