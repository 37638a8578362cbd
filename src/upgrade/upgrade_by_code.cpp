#include "upgrade/upgrade_by_code.h"

#include <algorithm>

#include "core/door_exit.h"
#include "core/durable_change.h"
#include "core/ready_to_record.h"
#include "hostdata/text_helpers.h"
#include "hostdata/user_record.h"
#include "order_rules/upgrade_list.h"
#include "upgrade/upgrade_grant.h"

namespace meridane {
namespace {

void SorryLine(DoorContext& ctx, std::string_view rest) {
  Terminal& terminal = ctx.terminal;
  terminal.NewLine();
  terminal.SetColour(Colour::Yellow);
  terminal.SendLine(" Sorry, " + ctx.caller.firstName + std::string(rest));
}

[[noreturn]] void ShowRefusal(DoorContext& ctx) {
  Terminal& terminal = ctx.terminal;
  terminal.NewLine();
  terminal.NewLine();
  terminal.lineCount = 0;
  terminal.ShowTextFile(ctx.files, ctx.config.screens.failed);
  DoorExit(ctx);
}

[[noreturn]] void Refuse(DoorContext& ctx, std::string_view wording) {
  SorryLine(ctx, wording);
  ShowRefusal(ctx);
}

// The grant as a durable change: the list's line struck and the user file
// given the upgrade profile, journaled under the list's lock once the grant
// is decided. False, with why in `outcome`, when the list refuses it.
bool Grant(DoorContext& ctx, const std::string& upperName, const std::string& code,
           const std::string& upgradeProfile, ListOutcome& outcome) {
  const DoorConfig& config = ctx.config;
  const int version = ctx.host.version;
  return MakeDurableChange(ctx, [&](const JournalChange& journal) {
    ChangedFiles files;
    files.userBefore = UserFileBytes(ctx.user, version);
    // The entry shows the upgrade.
    const BeforeStrike journalGrant = [&](const std::string& callerLine) {
      UserRecord upgraded = ctx.user;
      UpgradeRecord(upgraded, version, upgradeProfile, config.upgradeMin);
      files.userAfter = UserFileBytes(upgraded, version);
      files.listPath = config.listFilePath;
      files.listLine = callerLine;
      ctx.transaction.upgradeGranted = true;
      ctx.transaction.upgradeProfile = upgradeProfile;
      journal(files);
    };
    const UpgradeGrant grant =
        GrantUpgrade(ctx.files, config.listFilePath, upperName, code, ctx.user, config.userFilePath,
                     version, upgradeProfile, config.upgradeMin, journalGrant);
    outcome = grant.outcome;
    return ChangeWritten{grant.error, grant.userFileFailed};
  });
}

}  // namespace

bool IsProfileListed(std::string_view profileList, std::string_view profile) {
  if (profile.empty()) return false;
  std::size_t at = 0;
  while (at < profileList.size()) {
    const std::size_t end = std::min(profileList.find(' ', at), profileList.size());
    if (profileList.substr(at, end - at) == profile) return true;
    at = end + 1;
  }
  return false;
}

void UpgradeByCode(DoorContext& ctx) {
  Terminal& terminal = ctx.terminal;
  const DoorConfig& config = ctx.config;
  ctx.transaction.kind = TransactionKind::Upgrade;
  // No code is typed for an upgrade that could not be recorded.
  RequireRecordable(ctx, Recording::Upgrade, config.listFilePath);

  terminal.SetColour(Colour::Yellow);
  terminal.SendText(kUpgradePrompt);
  terminal.PurgeInput();
  terminal.upperCaseInput = true;
  const std::string code = CleanAnswer(terminal.GetLine());
  if (!IsWellFormedCode(code)) Refuse(ctx, kCodeIncorrectWording);

  terminal.NewLine();
  terminal.NewLine();
  terminal.SetColour(Colour::Cyan);
  terminal.SendText(kCheckingLine);
  terminal.PauseSeconds(1);
  terminal.NewLine();

  const std::string name = UpperCase(ctx.user.Line(kNameEntry));
  const std::string profile = UpperCase(TrimBlanks(ctx.user.Line(kProfileEntry)));
  const std::string upgradeProfile(TrimBlanks(config.upgradeSec));
  // The profile shown in the messages, with a blank on each side.
  const std::string shownProfile = " " + upgradeProfile + " ";

  if (IsCodeInsideName(code, name)) Refuse(ctx, kCodeIncorrectWording);
  if (!IsProfileListed(config.upgradeAccess, profile)) {
    SorryLine(ctx, ", your current security level cannot be upgraded in");
    terminal.SetColour(Colour::Yellow);
    terminal.SendLine(" " + config.doorTitle + " at this time.");
    ShowRefusal(ctx);
  }
  if (profile == upgradeProfile) {
    SorryLine(ctx, ", you have already been upgraded to" + shownProfile + "level.");
    terminal.SetColour(Colour::Yellow);
    terminal.SendLine(" No higher upgrade is available through " + config.doorTitle + ".");
    ShowRefusal(ctx);
  }

  // The check line goes out before the change holds the caller's events: a
  // caller who hangs up while it does is not upgraded, and loses nothing,
  // the code staying in the list. From the change on, a hang-up or the end
  // of the caller's time is acted on once the entry is written. The files
  // are written before the caller is told, so that a caller who hangs up on
  // the good news keeps the upgrade the code was spent on.
  terminal.Flush();
  ListOutcome outcome = ListOutcome::NameNotFound;
  const bool granted = Grant(ctx, name, code, upgradeProfile, outcome);
  if (!granted) Refuse(ctx, RefusalWording(outcome));

  terminal.NewLine();
  terminal.SetColour(Colour::Yellow);
  terminal.SendLine(" Congratulations, " + ctx.caller.firstName + ", you have been upgraded to" +
                    shownProfile + "level.");
  terminal.NewLine();
  terminal.NewLine();
  terminal.lineCount = 0;
  terminal.ShowTextFile(ctx.files, config.screens.welcome);
  DoorExit(ctx);
}

}  // namespace meridane
