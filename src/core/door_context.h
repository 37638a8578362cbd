// The door's one state record for the call, passed by reference to every part
// of the door: what was read at start-up (configuration, drop file, host
// configuration, user record), the caller's terminal and the door's seams to
// the outside (files, clock, environment), the main menu's decisions and the
// call's one transaction. Nothing else holds state between steps.
//
// The order and upgrade functions sit above the door core; the main menu
// reaches them through DoorFunctions, which main() fills in (tests install
// stubs). Like every path through the door they end in one of the exits of
// core/door_exit.h and never return.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calendar/clock.h"
#include "core/door_config.h"
#include "core/drop_file.h"
#include "core/node_check.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "hostdata/host_config.h"
#include "hostdata/user_record.h"
#include "order_rules/authorization_rules.h"
#include "order_rules/card_details.h"
#include "order_rules/order_item.h"
#include "serial/serial_setup.h"
#include "terminal/terminal.h"

namespace meridane {

struct DoorContext;

// The functions behind the main menu's keys. Each ends the door.
struct DoorFunctions {
  // [R] and [S]: TransactionKind::Subscription; [T]: TransactionKind::Extra.
  std::function<void(DoorContext&, TransactionKind)> runOrderMenu;
  // [U], and the upgrade offered at once when card orders are not.
  std::function<void(DoorContext&)> upgradeByCode;
  // What `--check` asks of the subsystems above the core, after its own checks.
  std::vector<NodeCheck> nodeChecks;
};

// The call's one transaction. Nothing is set until the caller enters an order
// menu or starts typing an upgrade code; then a carrier loss or the end of the
// caller's time reports it as far as it got.
struct Transaction {
  std::optional<TransactionKind> kind;
  OrderChoice choice;
  CardDetails card;
  OrderOutcome outcome;
  // The reply file answers this order's own request (its request was written
  // and the authoriser run for it), so the report may copy and delete it. A
  // reply lying there for another order is never read.
  bool ownReplyReadable = false;
  // The entry has been written, or is held by the journal of a durable
  // change (core/durable_change.h) that appends it; a later carrier loss or
  // time-out adds none.
  bool reported = false;
  // The order's journal is on disk (core/order_under_way.h): written before
  // its request, replaced once the order is decided, removed with its entries.
  bool underWayJournaled = false;
  // A granted upgrade, and the profile given (UPGRADESEC= without its blanks).
  bool upgradeGranted = false;
  std::string upgradeProfile;
  // Lines for the sysop in the entry: what the door did beside the order
  // itself (a file it kept aside, an authoriser it had to stop).
  std::vector<std::string> notes;
};

struct DoorContext {
  DoorContext(Terminal& terminalIn, DosFiles& filesIn, Clock& clockIn,
              const Environment& environmentIn, DoorFunctions functionsIn = {})
      : terminal(terminalIn),
        files(filesIn),
        clock(clockIn),
        environment(environmentIn),
        functions(std::move(functionsIn)) {}
  DoorContext(const DoorContext&) = delete;
  DoorContext& operator=(const DoorContext&) = delete;

  DoorConfig config;
  CallerInfo caller;
  HostConfig host;
  UserRecord user;

  Terminal& terminal;
  DosFiles& files;
  Clock& clock;
  const Environment& environment;

  // The main menu's decisions, read by the order.
  bool isRenewal = false;  // the profile is in RENEWSEC= and the subscription runs
  bool isLapsed = false;   // the profile is in RENEWSEC= but the subscription has ended

  Transaction transaction;
  DoorFunctions functions;

  // Opens the caller's connection at start-up; empty means the door's own
  // SerialSetup (serial/serial_setup.h). Tests hand in a scripted caller here.
  std::function<SerialSetupResult(DoorContext&, const SerialSettings&)> serialSetup;

  // Clock::Monotonic() when start-up began; the caller's minutes count from here.
  std::chrono::milliseconds startedAt{0};
  // An exit is under way: the time limit is no longer taken.
  bool ending = false;
};

}  // namespace meridane
