#include "ordering/card_dialogue.h"

#include <optional>
#include <string>

#include "core/door_exit.h"
#include "core/ready_to_record.h"
#include "hostdata/text_helpers.h"
#include "order_rules/ascii_letters.h"
#include "order_rules/card_checks.h"
#include "order_rules/card_details.h"
#include "ordering/authorize_order.h"
#include "ordering/order_endings.h"
#include "ordering/order_menu.h"
#include "ordering/order_prompts.h"

namespace meridane {
namespace {

constexpr int kRetypePauseSeconds = 2;

void AskCardNumber(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  for (;;) {
    t.ClearScreen();
    t.NewLine();
    const CardNumberAnswer answer = ReadCardNumber(AskLine(t, kCardNumberPrompt));
    if (answer.status == AnswerStatus::Quit) DoorExit(ctx);
    if (answer.status == AnswerStatus::Ok) {
      ctx.transaction.card.cardNumber = answer.cardNumber;
      return;
    }
    t.NewLine();
    SendColourLine(t, Colour::Red, kWrongCardFormatLine);
  }
}

void AskExpiry(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  CardDetails& card = ctx.transaction.card;
  for (;;) {
    t.NewLine();
    const ExpiryAnswer answer = ReadExpiry(AskLine(t, kExpiryPrompt));
    if (answer.status == AnswerStatus::Quit) DoorExit(ctx);
    if (answer.status == AnswerStatus::Ok) {
      // Only a date of the right form is kept for the report.
      card.expiryAsTyped = answer.asTyped;
      card.expiryMonth = answer.month;
      card.expiryYear = answer.year;
      return;
    }
    t.NewLine();
    SendColourLine(t, Colour::Red, kWrongDateLine);
  }
}

void Retry(Terminal& t, std::string_view message) {
  SendColourLine(t, Colour::Yellow, message);
  t.PauseSeconds(kRetypePauseSeconds);
}

// A name or address line as it is kept. What the caller typed and what the
// card is charged under must not differ unseen: accented letters made plain
// are shown in their kept form, and a letter with no plain form has the
// line asked for again (nothing, once the caller has been told).
std::optional<std::string> KeptNameLine(Terminal& t, const std::string& typed) {
  if (HasLetterWithoutPlainForm(typed)) {
    Retry(t, kPlainLettersLine);
    return std::nullopt;
  }
  std::string kept = ReadNameAnswer(typed);
  if (PlainLetters(typed) != typed) {
    SendColourLine(t, Colour::Yellow, std::string(kKeptAsText) + kept);
  }
  return kept;
}

// The address and the telephone; false (after saying so) when an answer that
// is required was left empty.
bool AskAddress(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  CardDetails& card = ctx.transaction.card;
  t.NewLine();
  for (std::string_view line : kAddressLines) SendColourLine(t, Colour::Green, line);
  t.NewLine();
  SendColourLine(t, Colour::Green, kThirdLineLine);
  t.NewLine();

  const std::string typedAddress1 = AskLine(t, kAddress1Prompt);
  t.NewLine();
  std::optional<std::string> address1 = KeptNameLine(t, typedAddress1);
  if (!address1) return false;
  if (address1->empty()) {
    Retry(t, kResponseRequiredLine);
    return false;
  }
  const std::string typedAddress2 = AskLine(t, kAddress2Prompt);
  t.NewLine();
  std::optional<std::string> address2 = KeptNameLine(t, typedAddress2);
  if (!address2) return false;
  const std::string typedCity = AskLine(t, kCityPrompt);
  t.NewLine();
  std::optional<std::string> city = KeptNameLine(t, typedCity);
  if (!city) return false;
  card.address1 = std::move(*address1);
  card.address2 = std::move(*address2);
  card.cityStateZip = std::move(*city);
  if (!card.cityStateZip.empty()) {
    card.phone = ReadPhoneAnswer(AskLine(t, kPhonePrompt));
    t.NewLine();
    if (!card.phone.empty()) return true;
  }
  Retry(t, kResponseRequiredLine);
  // The whole address is asked again.
  card.address1.clear();
  return false;
}

// The cardholder and, unless an earlier card of the call gave them, the
// address and telephone: at most three passes in all.
void AskCardholder(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  CardDetails& card = ctx.transaction.card;
  for (int pass = 1;; ++pass) {
    if (pass > kMaxNamePasses) DoorExit(ctx);
    t.ClearScreen();
    t.NewLine();
    SendColourLine(t, Colour::Green, kNameRequestLine);
    t.NewLine();
    const std::string typedName = AskLine(t, kNamePrompt, true);
    t.NewLine();
    std::optional<std::string> name = KeptNameLine(t, typedName);
    if (!name) continue;
    card.cardholderName = std::move(*name);
    if (card.cardholderName.size() < kMinimumNameLength) {
      Retry(t, kIncompleteNameLine);
      card.cardholderName.clear();
      continue;
    }
    if (!card.address1.empty() || AskAddress(ctx)) return;
  }
}

// A card of a type the door does not take: another card, or the exit.
[[noreturn]] void OfferAnotherCard(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  t.lineCount = 0;
  t.NewLine();
  SendColourLine(t, Colour::Yellow,
                 NotAcceptedLine(ctx.caller.firstName, ctx.transaction.card.cardTypeName));
  t.NewLine();
  t.SetColour(Colour::Cyan);
  t.SendText(kAnotherCardPrompt);
  t.PurgeInput();
  const std::string key = UpperCase(t.GetKey());
  if (key != "Y") DoorExit(ctx);
  t.Echo(key);
  RunOrderMenu(ctx, ctx.transaction.choice.kind);
}

}  // namespace

void RunCardDialogue(DoorContext& ctx, const OrderChoice& choice) {
  // No card is typed for an order that could not be recorded.
  RequireRecordable(ctx, Recording::Order);
  Transaction& order = ctx.transaction;
  order.choice = choice;
  // A new card: everything of an earlier one goes but its address.
  CardDetails card;
  card.address1 = std::move(order.card.address1);
  card.address2 = std::move(order.card.address2);
  card.cityStateZip = std::move(order.card.cityStateZip);
  card.phone = std::move(order.card.phone);
  card.choiceLine = ChoiceLine(choice);
  card.amountLine = AmountLine(choice);
  order.card = std::move(card);
  order.outcome = OrderOutcome{};
  ctx.terminal.NewLine();

  AskCardNumber(ctx);
  AskExpiry(ctx);
  AskCardholder(ctx);

  CardDetails& details = order.card;
  const CardCheck check = CheckCard(details.cardNumber, details.expiryMonth, details.expiryYear,
                                    ctx.config.acceptedCards, ctx.clock.Now());
  details.expiryText = check.expiryText;
  details.checkDigit = check.checkDigit;
  details.cardType = check.cardType;
  details.cardTypeName = check.cardTypeName;
  order.outcome.cardExpired = check.cardExpired;
  order.outcome.cardValid = check.cardValid;
  switch (check.result) {
    case CardCheckResult::Expired:
      FinishExpiredCard(ctx);
    case CardCheckResult::Invalid:
      FinishBadCard(ctx);
    case CardCheckResult::Accepted:
      AuthorizeOrder(ctx);
    case CardCheckResult::NotAccepted:
      break;
  }
  OfferAnotherCard(ctx);
}

}  // namespace meridane
