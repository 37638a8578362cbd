/*
 * Turns environment text and settings into one set of open values, opens the line from them and
 * packs the outcome into a result. Both missing-variable warnings go out before the open. A local
 * line skips the open and gets a ClosedPort; a failed open returns early, so the status rows are
 * drawn only for a local line or an open that succeeded.
 */
#include "serial/serial_setup.h"

#include <algorithm>
#include <limits>

#include "hostdata/numeric_value.h"

namespace meridane {
namespace {

template <typename Whole>
Whole Clamped(std::int64_t value) {
  // Out-of-range values stop at the nearer limit: 70000 becomes 32767 for a 16-bit target, where a
  // bare cast would wrap it to 4464.
  return static_cast<Whole>(std::clamp<std::int64_t>(value, std::numeric_limits<Whole>::min(),
                                                     std::numeric_limits<Whole>::max()));
}

std::int16_t Short(std::string_view text) {
  return Clamped<std::int16_t>(WholeValue(text));
}

void WarnWhenMissing(const Environment& environment, const char* name,
                     const SysopLines& sysopLines) {
  if (!environment.GetOrEmpty(name).empty() || !sysopLines) return;
  sysopLines("");
  sysopLines(std::string("Environment variable ") + name + " is missing - SEE DOC");
  sysopLines("");
}

}  // namespace

PortOpenValues OpenValuesFor(const SerialSettings& settings, const Environment& environment,
                             std::int16_t& irqNumber) {
  PortOpenValues values;
  values.portNumber = Short(environment.GetOrEmpty("WCPORTID"));
  irqNumber = Short(environment.GetOrEmpty("WCIRQID"));
  const std::int64_t base = WholeValue(environment.GetOrEmpty("COMBASE"));
  // A positive COMBASE replaces the WCPORTID number; zero or less leaves it.
  if (base > 0) values.portNumber = Clamped<std::int16_t>(base);
  // Comes after both variables, so a local line has port 0 whatever the environment holds.
  if (settings.lineMode == "LOCAL") values.portNumber = 0;
  values.dataBits = settings.dataBits;
  values.parity = settings.parityCode;
  values.stopBits = 0;
  values.speed = settings.useFossil ? 0 : Clamped<std::int32_t>(WholeValue(settings.portSpeed));
  values.flowControl = settings.ctsCheckMode;
  values.fossilFlag = settings.useFossil ? 1 : 0;
  return values;
}

SerialSetupResult SerialSetup(const SerialSettings& settings, const Environment& environment,
                              const Clock& clock, ConsoleModel& console,
                              const SysopLines& sysopLines) {
  WarnWhenMissing(environment, "WCPORTID", sysopLines);
  WarnWhenMissing(environment, "WCIRQID", sysopLines);
  SerialSetupResult result;
  const PortOpenValues values = OpenValuesFor(settings, environment, result.irqNumber);
  result.portNumber = values.portNumber;
  if (settings.lineMode == "LOCAL") {
    result.port = std::make_unique<ClosedPort>();
    DrawStatusRows(console, settings.status, false, clock.Now());
    return result;
  }
  OpenedPort opened = OpenPort(values, result.irqNumber, environment);
  result.port = std::move(opened.port);
  // Tested before the failure text, so a failed FOSSIL open is reported by the flag alone and
  // result.failure stays empty.
  if (values.fossilFlag == 1 && result.irqNumber != kFossilReady) {
    result.fossilInitFailed = true;
    return result;
  }
  if (!opened.failure.empty()) {
    result.failure = std::move(opened.failure);
    return result;
  }
  result.armCarrierLost = result.portNumber > 0;
  DrawStatusRows(console, settings.status, result.portNumber > 0, clock.Now());
  return result;
}

}  // namespace meridane
