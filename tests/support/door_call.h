// A whole call played in-process: a node directory in a temporary folder with
// every file a BBS leaves there (DOOR.SYS, MAKEWILD.DAT, the user file) and
// the door's own (MERIDANE.CFG, the text screens), a headless local console
// with a scripted keyboard, a fixed clock and a fixed environment. A remote
// caller is a scripted port handed to the door in place of the real serial
// set-up. Run() plays the call through RunDoor.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/start_up.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "serial/status_rows.h"
#include "support/borrowed_port.h"
#include "support/drop_file_builder.h"
#include "support/fake_clock.h"
#include "support/host_files.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace meridane::testing {

// A configuration offering everything: subscriptions, other orders and
// upgrade codes, to the profiles MEMBER and NEWUSER, renewals for MEMBER.
inline const char* const kFullConfig =
    "MODE=BOTH\r\n"
    "TEXTPATH=TEXT\r\n"
    "LISTPATH=.\\\r\n"
    "CREDITACCESS=MEMBER,NEWUSER\r\n"
    "RENEWSEC=MEMBER\r\n"
    "NEWSUBSEC=MEMBER\r\n"
    "UPGRADEACCESS=NEWUSER\r\n"
    "UPGRADESEC=GOLD\r\n"
    "ITEM=30.00,One year subscription,365\r\n"
    "EXTRA=10.00,Netmail credit,0 NETMAIL BALANCE\r\n"
    "CARDLIST=23\r\n"
    "CCREPLY=REPLY.DAT\r\n";

inline const char* const kScreenNames[] = {
    "WELCOME.TXT", "FAILED.TXT",  "SUBINFO.TXT", "BADCARD.TXT", "EXPCARD.TXT", "NEWSUB.TXT",
    "RENEW.TXT",   "NEWPEND.TXT", "RENPEND.TXT", "ORDINFO.TXT", "ORDER.TXT",   "ORDPEND.TXT"};

class DoorCall {
 public:
  DoorCall() {
    node.Write("MERIDANE.CFG", kFullConfig);
    for (const char* name : kScreenNames) {
      node.Write(std::string("TEXT/") + name, std::string(name) + " text\r\n");
    }
    SetDropFile({});
    node.Write("MAKEWILD.DAT", MakewildImage(MakewildFields{}));
    UserRecordFields user;
    user.profile = "MEMBER";
    user.expiryWord = 46750;  // 12/31/27
    node.Write("USERREC.BIN", UserRecordImage(user));
  }

  // DOOR.SYS for JOHN SMITH: local (COM0:) unless `lines` says otherwise,
  // colour off, no paging, no time limit, a subscription to 12/31/27.
  void SetDropFile(std::map<int, std::string> lines) {
    DropFileLines all = LocalCallerLines();
    for (auto& [n, text] : lines) all[n] = text;
    node.Write("DOOR.SYS", DropFileText(all));
  }

  // A remote caller on a scripted line (colour from DOOR.SYS), typing each
  // of `answers` when the door asks its next question. When the answers run
  // out and the door waits for a key, the caller hangs up.
  ScriptedPort& MakeRemote(std::vector<std::string> answers = {}, bool armCarrier = true) {
    remote_ = std::make_unique<ScriptedPort>();
    answers_.assign(answers.begin(), answers.end());
    armCarrier_ = armCarrier;
    return *remote_;
  }

  // Plays the call; returns when the door has ended.
  void Run(std::string_view commandLine = "") {
    files = std::make_unique<DosFiles>(node.str(), environment);
    auto keys = std::make_unique<ScriptedKeyboard>(&clock);
    keyboard = keys.get();
    for (auto& [at, key] : localKeys_) keys->PressAt(at, key);
    if (localInputEnds_) keys->EndInput();
    terminal = std::make_unique<Terminal>(std::make_unique<LocalConsole>(std::move(keys)), clock);
    ctx = std::make_unique<DoorContext>(*terminal, *files, clock, environment, functions);
    if (remote_) {
      ctx->serialSetup = [this](DoorContext& door, const SerialSettings& settings) {
        DrawStatusRows(door.terminal.Screen(), settings.status, true, door.clock.Now());
        SerialSetupResult result;
        result.port = std::make_unique<BorrowedPort>(*remote_, &answers_);
        result.portNumber = 1;
        result.armCarrierLost = armCarrier_;
        return result;
      };
    }
    RunDoor(*ctx, commandLine);
  }

  // A key on the local keyboard, pressed once the clock has reached `at`.
  // The local keyboard gives no key after those pressed.
  void EndLocalInput() { localInputEnds_ = true; }
  void PressLocal(std::string key, std::chrono::milliseconds at = {}) {
    localKeys_.emplace_back(at, std::move(key));
  }

  // The local screen's text window and status rows as text.
  std::string Screen() const { return terminal->Screen().ToString(); }
  std::string Report() const { return node.Read("MERIDANE.RPT"); }
  std::string Log() const { return node.Read("MERIDANE.LOG"); }
  std::string TextReport() const { return node.Read("TEXT/MERIDANE.RPT"); }
  std::string TextLog() const { return node.Read("TEXT/MERIDANE.LOG"); }

  ScopedTempDir node;
  MapEnvironment environment;
  FakeClock clock{LocalDateTime{2026, 12, 22, 10, 0, 0, 0}};
  DoorFunctions functions;

 private:
  // Declared before the terminal, which may still close its port on the way out.
  std::unique_ptr<ScriptedPort> remote_;
  std::deque<std::string> answers_;

 public:
  std::unique_ptr<DosFiles> files;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<DoorContext> ctx;
  ScriptedKeyboard* keyboard = nullptr;

 private:
  bool armCarrier_ = true;
  bool localInputEnds_ = false;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> localKeys_;
};

}  // namespace meridane::testing
