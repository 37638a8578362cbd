/*
 * Runs the order menu as two nested loops: the outer one shows the information screen, the inner
 * one the listing and its questions. While the entries are sent, a table of the numbers actually
 * shown is built, and the typed choice is checked against it. A refused number or amount goes
 * round the inner loop; an unconfirmed choice returns to the outer one. The other ways out are
 * calls that do not come back.
 */
#include "ordering/order_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/door_exit.h"
#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"
#include "order_rules/card_lines.h"
#include "order_rules/open_amount.h"
#include "ordering/card_dialogue.h"
#include "ordering/order_prompts.h"

namespace meridane {
namespace {

constexpr std::string_view kEnter = "\r";
// A choice typed with more characters than this quits, like 0.
constexpr std::size_t kLongestChoice = 2;
constexpr int kRefusalPauseSeconds = 3;

const std::vector<OrderItem>& Entries(const DoorConfig& config, TransactionKind kind) {
  return kind == TransactionKind::Extra ? config.extraEntries : config.itemEntries;
}

// The smaller of the configured count and the entries held, so a number from 1 to this count can
// index the list: a count of 5 with 3 entries gives 3.
int EntryCount(const DoorConfig& config, TransactionKind kind) {
  const int count = kind == TransactionKind::Extra ? config.extraCount : config.itemCount;
  return std::min(count, static_cast<int>(Entries(config, kind).size()));
}

void ShowHead(DoorContext& ctx, TransactionKind kind) {
  Terminal& t = ctx.terminal;
  t.ClearScreen();
  t.NewLine();
  const TitleLines title = MakeTitleLines(MenuTitle(ctx.host.bbsName, kind));
  SendColourLine(t, Colour::White, title.title);
  SendColourLine(t, Colour::Red, title.underline);
  t.NewLine();
  SendColourLine(t, Colour::Yellow, kCardsHeading);
  for (const std::string& cards : AcceptedCardLines(ctx.config.acceptedCards)) {
    SendColourLine(t, Colour::Cyan, cards);
  }
  t.NewLine();
  SendColourLine(t, Colour::White, kTransactionsHeading);
  t.NewLine();
  SendColourLine(t, Colour::Yellow, kColumnsHeading);
  SendColourLine(t, Colour::Red, ColumnRule());
}

// The listed entries; a malformed price ends the door.
std::vector<bool> ShowEntries(DoorContext& ctx, TransactionKind kind) {
  const int count = EntryCount(ctx.config, kind);
  if (count == 0) FatalConfigError(ctx, kNoItemsMessage);
  // One slot more than the entries, so an entry's number is its index; slot 0 stays false. Three
  // entries give four slots.
  std::vector<bool> listed(static_cast<std::size_t>(count) + 1, false);
  const std::vector<OrderItem>& entries = Entries(ctx.config, kind);
  for (int number = 1; number <= count; ++number) {
    const ListingLine line = MakeListingLine(entries[static_cast<std::size_t>(number - 1)], number);
    if (line.status == ListingStatus::BadPrice) FatalConfigError(ctx, kNoItemsMessage);
    // A skipped entry still uses up its number: if entry 2 of 3 is not listed, the caller sees 1
    // and 3, and 2 is refused.
    if (line.status != ListingStatus::Listed) continue;
    listed[static_cast<std::size_t>(number)] = true;
    SendColourLine(ctx.terminal, Colour::Cyan, line.text);
  }
  return listed;
}

void Refuse(Terminal& t) {
  t.NewLine();
  t.NewLine();
  SendColourLine(t, Colour::Red, kNotAvailableMessage);
  // The listing clears the screen next, so without the pause the refusal would vanish before it
  // could be read.
  t.PauseSeconds(kRefusalPauseSeconds);
}

void RefuseAmount(Terminal& t, const std::string& message) {
  t.NewLine();
  SendColourLine(t, Colour::White, message);
  t.PauseSeconds(kRefusalPauseSeconds);
}

// The amount of an OPEN entry within the limits, or nothing once the caller
// has been told why it is refused.
std::optional<std::string> AskOpenAmount(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  const DoorConfig& config = ctx.config;
  t.NewLine();
  const std::string typed = AskLine(t, OpenAmountPrompt(config.minimumAmount));
  t.NewLine();
  const OpenAmount amount = CheckOpenAmount(typed, config.minimumAmount, config.maximumAmount);
  switch (amount.status) {
    case OpenAmountStatus::Accepted:
      return amount.amountText;
    case OpenAmountStatus::BelowMinimum:
      RefuseAmount(t, MinimumAmountMessage(config.minimumAmount));
      break;
    case OpenAmountStatus::AboveMaximum:
      RefuseAmount(t, MaximumAmountMessage(config.maximumAmount));
      break;
    case OpenAmountStatus::NotAvailable:
      Refuse(t);
      break;
  }
  return std::nullopt;
}

// Whether the caller confirms the choice (the key is echoed, Enter not).
bool Confirm(Terminal& t, const OrderChoice& choice) {
  t.lineCount = 0;
  t.NewLine();
  t.NewLine();
  SendColourLine(t, Colour::Yellow, ChosenLine(choice));
  SendColourLine(t, Colour::Yellow, PriceLine(choice));
  t.NewLine();
  t.SetColour(Colour::White);
  t.SendText(kConfirmPrompt);
  // Keys typed before the question appeared must not confirm an order. After this only y or Y
  // does; any other key, Enter included, means no.
  t.PurgeInput();
  const std::string key = UpperCase(t.GetKey());
  if (key != kEnter) t.Echo(key);
  return key == "Y";
}

}  // namespace

void RunOrderMenu(DoorContext& ctx, TransactionKind kind) {
  ctx.transaction.kind = kind;
  Terminal& t = ctx.terminal;
  const ScreenPaths& screens = ctx.config.screens;
  for (;;) {
    t.ClearScreen();
    t.NewLine();
    t.lineCount = 0;
    const std::string& info = kind == TransactionKind::Extra ? screens.ordInfo : screens.subInfo;
    if (const int error = t.ShowTextFile(ctx.files, info)) FileErrorExit(ctx, error);
    ShowOrderListing(ctx, kind);
  }
}

void ShowOrderListing(DoorContext& ctx, TransactionKind kind) {
  Terminal& t = ctx.terminal;
  for (;;) {
    ShowHead(ctx, kind);
    const std::vector<bool> listed = ShowEntries(ctx, kind);
    t.NewLine();
    std::string typed = AskLine(t, kChoicePrompt);
    // "12" is kept, while "123" becomes "0" and leaves the door instead of being refused.
    if (typed.size() > kLongestChoice) typed = "0";
    const std::int64_t number = WholeValue(typed);
    if (number == 0) DoorExit(ctx);
    // The size is the entry count plus one, so with 3 entries 4 and above are refused. The range
    // tests must come before the table is read: a negative or large number would index outside it.
    if (number < 1 || number >= static_cast<std::int64_t>(listed.size()) ||
        !listed[static_cast<std::size_t>(number)]) {
      Refuse(t);
      continue;
    }

    const OrderItem& item = Entries(ctx.config, kind)[static_cast<std::size_t>(number - 1)];
    std::string openAmount;
    if (IsOpenAmount(item)) {
      std::optional<std::string> amount = AskOpenAmount(ctx);
      // The caller has already been told why, so the listing simply starts again.
      if (!amount) continue;
      openAmount = std::move(*amount);
    }
    // For an entry with a fixed price openAmount is still empty here. An entry can pass the
    // listing and yet give no choice; the caller cannot remedy that, so the door ends as for a
    // malformed price.
    const std::optional<OrderChoice> choice =
        MakeOrderChoice(kind, static_cast<int>(number), item, openAmount);
    if (!choice) FatalConfigError(ctx, kNoItemsMessage);

    // The card dialogue never returns, so the lines below run only for an unconfirmed choice.
    if (Confirm(t, *choice)) RunCardDialogue(ctx, *choice);
    t.ClearScreen();
    return;
  }
}

}  // namespace meridane
