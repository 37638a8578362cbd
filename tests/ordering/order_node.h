// One node of the door set up for the ordering road, in process: a node
// directory in a temporary folder with the text screens and the caller's user
// file, a remote caller on a scripted line who answers each question once it
// is asked, a headless local console, a fixed clock (pauses take no time) and
// a fixed environment. The sysop's authoriser is a real shell script in the
// node directory that takes the request file away and leaves the reply the
// test chose.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/door_context.h"
#include "core/door_exit.h"
#include "hostdata/user_record.h"
#include "support/borrowed_port.h"
#include "support/fake_clock.h"
#include "support/host_files.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace meridane::testing {

inline const char* const kOrderScreens[] = {
    "SUBINFO.TXT", "ORDINFO.TXT", "BADCARD.TXT", "EXPCARD.TXT", "NEWSUB.TXT",
    "RENEW.TXT",   "NEWPEND.TXT", "RENPEND.TXT", "ORDER.TXT",   "ORDPEND.TXT"};

// The version-3 user file: entry 1 the name, entry 8 a number, entry 12 the
// profile, and a line after the twenty that the door holds.
inline std::string TextUserFile(std::string_view profile) {
  std::string text;
  for (int line = 1; line <= 21; ++line) {
    if (line == 1) {
      text += "JOHN SMITH";
    } else if (line == 8) {
      text += "5";
    } else if (line == 12) {
      text += profile;
    } else {
      text += "line " + std::to_string(line);
    }
    text += "\r\n";
  }
  return text;
}

// The authoriser: counts its runs, keeps each request it was given (and the
// request file's mode), takes the request away and leaves as its reply the
// file answer.N of run N, else the file answer, else no reply at all.
inline constexpr std::string_view kAuthoriserScript =
    "#!/bin/sh\n"
    "n=$(( $(cat runs 2>/dev/null || echo 0) + 1 ))\n"
    "echo $n > runs\n"
    "cat REQUEST.DAT >> requests\n"
    "stat -c %a REQUEST.DAT >> request-modes\n"
    "rm -f REQUEST.DAT\n"
    "if [ -f answer.$n ]; then cp answer.$n REPLY.DAT\n"
    "elif [ -f answer ]; then cp answer REPLY.DAT; fi\n";

class OrderNode {
 public:
  explicit OrderNode(int hostVersion = 4) {
    for (const char* name : kOrderScreens) {
      node.Write(std::string("TEXT/") + name, std::string(name) + " text\r\n");
    }
    DoorConfig& config = ctx.config;
    config.textPath = "TEXT\\";
    ScreenPaths& screens = config.screens;
    screens.subInfo = "TEXT\\SUBINFO.TXT";
    screens.ordInfo = "TEXT\\ORDINFO.TXT";
    screens.badCard = "TEXT\\BADCARD.TXT";
    screens.expCard = "TEXT\\EXPCARD.TXT";
    screens.newSub = "TEXT\\NEWSUB.TXT";
    screens.renew = "TEXT\\RENEW.TXT";
    screens.newPend = "TEXT\\NEWPEND.TXT";
    screens.renPend = "TEXT\\RENPEND.TXT";
    screens.order = "TEXT\\ORDER.TXT";
    screens.ordPend = "TEXT\\ORDPEND.TXT";
    config.newSubSec = " MEMBER ";
    config.ccFile = "REQUEST.DAT";
    config.ccReply = "REPLY.DAT";
    config.ccBatch = "AUTH.SH";
    config.ccFormat = "TELEPC";
    config.ccFormatCode = 1;
    config.acceptedCards[2] = true;  // Visa
    config.acceptedCards[3] = true;  // MasterCard

    ctx.host.version = hostVersion;
    ctx.host.bbsName = "Coinvale BBS";
    ctx.caller.firstName = "John";
    ctx.caller.expirationDate = "12/31/26";
    if (hostVersion == 4) {
      UserRecordFields user;
      user.profile = "NEWUSER";
      user.expiryWord = 46387;  // 01/02/2027
      user.accountBalance = 1000;
      user.netmailBalance = 200;
      SetUserFile("USERREC.BIN", UserRecordImage(user));
    } else {
      SetUserFile("USERINFO.DAT", TextUserFile("NEWUSER"));
    }

    terminal.AttachPort(std::make_unique<BorrowedPort>(line), 1);
    ArmErrorTrap(ctx);
    ArmCarrierLost(ctx);
  }

  void SetUserFile(const std::string& name, const std::string& bytes) {
    node.Write(name, bytes);
    ctx.config.userFilePath = name;
    ctx.user = ReadUserRecord(files, name, ctx.host.version).record;
  }

  // A Visa order of `amount` for choice 1 (a year), its card checked and
  // accepted.
  void SetVisaOrder(TransactionKind kind, std::string amount = "25.00") {
    Transaction& order = ctx.transaction;
    order.kind = kind;
    order.choice.kind = kind;
    order.choice.choiceNumber = 1;
    order.choice.amountText = amount;
    order.choice.description = "One year subscription";
    order.choice.daysToAdd = 365;
    CardDetails& card = order.card;
    card.choiceLine = "Choice # 1: One year subscription";
    card.amountLine = "Amount charged: $" + amount;
    card.cardNumber = "4111111111111111";
    card.expiryAsTyped = "07/96";
    card.expiryMonth = 7;
    card.expiryYear = 96;
    card.expiryText = "0796";
    card.cardholderName = "JOHN Q SMITH";
    card.address1 = "12 MAIN ST";
    card.cityStateZip = "SPRINGFIELD IL 62701";
    card.phone = "217-555-0100";
    card.cardType = CardType::Visa;
    card.cardTypeName = "Visa Card";
    order.outcome.cardValid = true;
  }

  // The authoriser script at `name`, executable or a plain file for /bin/sh.
  void WriteAuthoriser(std::string_view name = "auth.sh", bool executable = true) {
    const auto path = node.Write(name, kAuthoriserScript);
    ::chmod(path.c_str(), executable ? 0700 : 0600);
  }
  // The reply the authoriser leaves on every run (answer) or on run n.
  void Answer(std::string_view reply) { node.Write("answer", reply); }
  void AnswerOnRun(int run, std::string_view reply) {
    node.Write("answer." + std::to_string(run), reply);
  }
  int Runs() const {
    const std::string runs = node.Read("runs");
    return runs.empty() ? 0 : std::stoi(runs);
  }

  std::string Report() const { return node.Read("TEXT/MERIDANE.RPT"); }
  std::string Log() const { return node.Read("TEXT/MERIDANE.LOG"); }
  std::string Sent() const { return line.Written(); }

  ScopedTempDir node;
  MapEnvironment environment;
  FakeClock clock{LocalDateTime{2026, 12, 22, 10, 0, 0, 0}};
  DosFiles files{node.str(), environment};
  ScriptedPort line;
  Terminal terminal{std::make_unique<LocalConsole>(std::make_unique<ScriptedKeyboard>(&clock)),
                    clock};
  DoorContext ctx{terminal, files, clock, environment};
};

}  // namespace meridane::testing
