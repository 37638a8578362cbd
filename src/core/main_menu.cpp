/*
 * Greets the caller, works out which functions are open, offers them on a menu and hands control
 * to the chosen one. ShowWelcome runs into CheckAccessAndOffer, whose loop repeats the access
 * check and MenuRound until a key leads out. A chosen function that returns is followed by
 * DoorExit, so control does not come back to the menu. The renewal flags, the transaction kind and
 * the credit mode are kept in ctx, where the functions called later can read them.
 */
#include "core/main_menu.h"

#include <string>

#include "calendar/day_number.h"
#include "core/door_exit.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

constexpr std::string_view kEnter = "\r";

void CyanLine(Terminal& t, std::string_view text) {
  t.SetColour(Colour::Cyan);
  t.SendLine(text);
}

// The renewal test: a caller in RENEWSEC= renews while the subscription runs
// (a date equal to today has not passed) and is a lapsed subscriber after.
void DecideRenewal(DoorContext& ctx) {
  // Cleared on each showing, since an unknown key brings the menu round again; a caller outside
  // the list keeps both false.
  ctx.isRenewal = false;
  ctx.isLapsed = false;
  if (!InProfileList(ctx.config.renewSec, CallerProfile(ctx))) return;
  ctx.isRenewal = true;
  if (!HasDatePassed(ctx.caller.expirationDate, ctx.clock.Now())) return;
  ctx.isRenewal = false;
  ctx.isLapsed = true;
  Terminal& t = ctx.terminal;
  t.NewLine();
  CyanLine(t, " Your subscription expired on " + ctx.caller.expirationDate);
  CyanLine(t, " Your request will be processed as a new subscription.");
}

// Offers one entry of the menu and allows its key.
void Offer(Terminal& t, std::string& allowed, std::string_view line, char key) {
  CyanLine(t, line);
  t.NewLine();
  allowed += key;
}

// The kind is stored before the hook runs; with no hook set the call simply ends.
[[noreturn]] void RunOrder(DoorContext& ctx, TransactionKind kind) {
  ctx.transaction.kind = kind;
  if (ctx.functions.runOrderMenu) ctx.functions.runOrderMenu(ctx, kind);
  DoorExit(ctx);
}

[[noreturn]] void RunUpgrade(DoorContext& ctx) {
  if (ctx.functions.upgradeByCode) ctx.functions.upgradeByCode(ctx);
  DoorExit(ctx);
}

// One showing of the menu and its key. Returns only for a key it does not
// know, after saying so.
void MenuRound(DoorContext& ctx);

}  // namespace

bool InProfileList(std::string_view list, std::string_view profile) {
  if (profile.empty()) return false;
  // The list must itself begin and end with a blank: NEW is found in " NEW OLD " but not in "NEW
  // OLD".
  const std::string name = ' ' + std::string(profile) + ' ';
  return list.find(name) != std::string_view::npos;
}

std::string CallerProfile(const DoorContext& ctx) {
  return UpperCase(TrimBlanks(ctx.user.Line(kProfileEntry)));
}

void ShowWelcome(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  t.ClearScreen();
  ProperCase(ctx.caller.firstName);
  t.SetColour(Colour::White);
  t.SendLine(" Welcome, " + ctx.caller.firstName + ", to " + ctx.config.doorTitle);
  t.NewLine();
  CyanLine(t, " Version " + ctx.config.doorVersion);
  t.NewLine();
  CyanLine(t, ' ' + t.Port().Identification());
  t.NewLine();
  t.NewLine();
  CheckAccessAndOffer(ctx);
}

void CheckAccessAndOffer(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  DoorConfig& config = ctx.config;
  for (;;) {
    // An empty list restricts nobody. Switching creditMode off in ctx makes the notice appear once
    // and ends the loop at the test below.
    if (!config.creditAccess.empty() && config.creditMode &&
        !InProfileList(config.creditAccess, CallerProfile(ctx))) {
      config.creditMode = false;
      t.NewLine();
      CyanLine(t, kNotVerifiedLine);
      t.NewLine();
    }
    if (!config.creditMode) break;
    MenuRound(ctx);
  }
  if (config.upgradeMode) RunUpgrade(ctx);
  t.NewLine();
  CyanLine(t, kNoFunctionsLine);
  t.NewLine();
  DoorExit(ctx);
}

void ShowMainMenu(DoorContext& ctx) {
  MenuRound(ctx);
  CheckAccessAndOffer(ctx);
}

namespace {

void MenuRound(DoorContext& ctx) {
  Terminal& t = ctx.terminal;
  const DoorConfig& config = ctx.config;
  DecideRenewal(ctx);

  t.NewLine();
  t.SetColour(Colour::Yellow);
  t.SendLine(" Which menu would you like to see? ");
  t.NewLine();
  std::string allowed;
  if (config.hasItems) {
    if (ctx.isRenewal) {
      Offer(t, allowed, "    [R] - Menu of RENEWAL options", 'R');
    } else {
      Offer(t, allowed, "    [S] - Menu of NEW SUBSCRIPTION options", 'S');
    }
  }
  if (config.hasExtras) Offer(t, allowed, "    [T] - Menu of other possible transactions", 'T');
  if (config.upgradeMode) {
    Offer(t, allowed, "    [U] - Enter the upgrade code you received by mail", 'U');
  }
  CyanLine(t, "    [X] Return to the BBS Main Menu");
  allowed += 'X';
  allowed += kEnter;
  t.NewLine();
  t.NewLine();
  t.SetColour(Colour::Yellow);
  t.SendText("                       Your choice: ");

  // Drops keys typed ahead, so that only one struck after the menu is shown counts as the choice.
  t.PurgeInput();
  // Holds just the keys offered in this round: a lapsed caller with items, extras and upgrades all
  // on gets S, T, U, X and Enter.
  t.allowedKeys = allowed;
  const std::string key = t.GetKey();
  if (key == kEnter) DoorExit(ctx);
  t.Echo(key);
  t.ClearScreen();
  if (key == "X") DoorExit(ctx);
  // Both keys start the same kind of order; ctx.isRenewal is what still tells them apart.
  if (key == "R" || key == "S") RunOrder(ctx, TransactionKind::Subscription);
  if (key == "T") RunOrder(ctx, TransactionKind::Extra);
  if (key == "U") RunUpgrade(ctx);

  t.NewLine();
  t.NewLine();
  t.SetColour(Colour::Red);
  t.SendLine("           Unrecognized selection ... try again ...");
  t.NewLine();
}

}  // namespace

}  // namespace meridane
