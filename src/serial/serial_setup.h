// Setting up the caller's connection once at start-up, after the drop file,
// the host configuration and the user record have been read: the port numbers
// from WCPORTID, WCIRQID and COMBASE, the line values from the drop file and
// the configuration, the open, and the status rows on the sysop's screen.
// The door core fills SerialSettings from what it has read and acts on the
// result: a FOSSIL open that failed, a failure text to stop with, and whether
// to arm the carrier-lost ending.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "hostdata/environment.h"
#include "serial/port_open.h"
#include "serial/status_rows.h"
#include "terminal/caller_port.h"
#include "terminal/console_model.h"

namespace meridane {

struct SerialSettings {
  // From the drop file.
  std::string lineMode;  // "LOCAL" or "REMOTE"
  std::int16_t dataBits = 0;
  std::int16_t parityCode = 0;
  std::string portSpeed;
  // From the configuration.
  std::int16_t ctsCheckMode = 0;
  bool useFossil = false;
  // What the status rows show.
  StatusRowsText status;
};

struct SerialSetupResult {
  // Never null: a ClosedPort when no port was opened (local mode, a failure).
  std::unique_ptr<SerialPort> port;
  std::int16_t portNumber = 0;
  // WCIRQID as read; after a FOSSIL open, the open status.
  std::int16_t irqNumber = 0;
  // The caller is remote: the carrier-lost ending is to be armed.
  bool armCarrierLost = false;
  // A FOSSIL open did not report kFossilReady; start-up stops with
  // " Unable to initialize FOSSIL port.".
  bool fossilInitFailed = false;
  // Start-up stops with this text when it is not empty (kComPortFailure,
  // kCtsFailure). No status rows are drawn then.
  std::string failure;
};

// Receives each line meant for the sysop alone, in order; an empty text is an
// empty line.
using SysopLines = std::function<void(std::string_view line)>;

// The values handed to open, from the settings and the environment; also
// gives the port number and the IRQ value as read.
PortOpenValues OpenValuesFor(const SerialSettings& settings, const Environment& environment,
                             std::int16_t& irqNumber);

// Reads the environment (warning through `sysopLines` about a WCPORTID or
// WCIRQID that is not set), opens the port unless the line is local, and
// draws the status rows on `console` with the time from `clock`.
SerialSetupResult SerialSetup(const SerialSettings& settings, const Environment& environment,
                              const Clock& clock, ConsoleModel& console,
                              const SysopLines& sysopLines);

}  // namespace meridane
