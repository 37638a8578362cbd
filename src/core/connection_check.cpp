/*
 * Works out which serial device and which console a remote call would use, and records what is
 * wrong with them in the caller's NodeFindings. CheckConnection rebuilds the serial settings from
 * the caller and the configuration, passes them through OpenValuesFor and examines the resulting
 * device, while CheckConsole looks at MERIDANE_CONSOLE and TERM. Both receive their device tests
 * as functions, whose signatures SystemDeviceProblem and SystemDeviceAccess fit.
 */
#include "core/connection_check.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/start_up.h"
#include "hostdata/text_helpers.h"
#include "serial/port_open.h"
#include "serial/serial_setup.h"
#include "terminal/terminal_type.h"

namespace meridane {
namespace {

constexpr std::string_view kNoPortNumber =
    "Port number 0 opens no port: a remote caller would be sent nothing.";
constexpr std::string_view kWrapperSetsPort =
    "Environment variable WCPORTID is missing. A remote call gets it from the wrapper that "
    "starts the door: check the node with the wrapper's environment, for example "
    "WCPORTID=1 WCIRQID=0 meridane --check";
constexpr std::string_view kWrapperSetsIrq =
    "Environment variable WCIRQID is missing: the wrapper that starts the door sets WCIRQID=0.";

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
}

}  // namespace

std::string SystemDeviceProblem(const std::string& hostPath) {
  std::error_code error;
  // With an error_code a missing path gives a not-found status instead of an exception. Symbolic
  // links are followed, so a link to a character device passes.
  const std::filesystem::file_status status = std::filesystem::status(hostPath, error);
  if (!std::filesystem::exists(status)) return hostPath + " does not exist";
  if (!std::filesystem::is_character_file(status)) return hostPath + " is not a device";
  return "";
}

bool SystemDeviceAccess(const std::string& hostPath) {
  // Tests permission for the process's real user and group without opening the device; read and
  // write must both be granted.
  return ::access(hostPath.c_str(), R_OK | W_OK) == 0;
}

void CheckConnection(const NodeFacts& facts, const DeviceProblem& deviceProblem,
                     NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  const CallerInfo& caller = facts.caller;
  SerialSettings settings;
  settings.lineMode = caller.lineMode;
  settings.dataBits = caller.dataBits;
  settings.parityCode = caller.parityCode;
  settings.portSpeed = caller.portSpeed;
  settings.ctsCheckMode = static_cast<std::int16_t>(config.ctsCheckMode);
  settings.useFossil = config.useFossil;

  // The variables the node's wrapper sets: without the port number nothing
  // more can be told about the port.
  const bool noPort = !facts.environment.Get("WCPORTID").has_value();
  if (noPort) findings.Problem("WCPORTID", kWrapperSetsPort);
  if (!facts.environment.Get("WCIRQID").has_value()) findings.Warning("WCIRQID", kWrapperSetsIrq);
  // A non-empty COMBASE is enough to go on without the port number; the problem recorded above
  // stays in the findings either way.
  if (noPort && facts.environment.GetOrEmpty("COMBASE").empty()) return;

  std::int16_t irqNumber = 0;
  const PortOpenValues values = OpenValuesFor(settings, facts.environment, irqNumber);
  // With a FOSSIL driver only the sign of the port number matters, and no device is looked up: 0
  // or less is a problem, 1 passes.
  if (values.fossilFlag == 1) {
    if (values.portNumber <= 0) findings.Problem("WCPORTID", Trimmed(kFossilFailureMessage));
    return;
  }
  // Only exactly 0 stops here. Another number goes on to the device lookup, and port 2 is then
  // reported under MERIDANE_COM2.
  if (values.portNumber == 0) {
    findings.Problem("WCPORTID", kNoPortNumber);
    return;
  }
  const std::string variable = "MERIDANE_COM" + std::to_string(values.portNumber);
  const std::string device = SerialDevicePath(values.portNumber, facts.environment);
  // An empty device path is answered here and never reaches deviceProblem; an empty result means
  // the device passed.
  const std::string wrong = device.empty()
                                ? "port " + std::to_string(values.portNumber) + " names no device"
                                : deviceProblem(device);
  if (!wrong.empty()) {
    findings.Problem(variable, Trimmed(kComPortFailure) + " (" + wrong + ")");
  }
}

void CheckConsole(const Environment& environment, const DeviceProblem& deviceProblem,
                  const DeviceAccess& mayOpen, NodeFindings& findings) {
  const std::string console = environment.GetOrEmpty("MERIDANE_CONSOLE");
  if (console.empty()) return;
  const std::string wrong = deviceProblem(console);
  if (!wrong.empty()) {
    findings.Problem("MERIDANE_CONSOLE", "The call cannot be shown there: " + wrong);
    return;
  }
  // Missing access is only a warning and does not return, so one run can report both this and an
  // unsuitable TERM.
  if (!mayOpen(console)) {
    findings.Warning("MERIDANE_CONSOLE", "The door's account cannot open " + console +
                                             ": the call would go on without being shown there.");
  }
  // The console is drawn for TERM as the local console reads it.
  std::string term = environment.GetOrEmpty("TERM");
  // An unset TERM is tested as xterm, so the warning can name a type the environment does not
  // contain.
  if (term.empty()) term = "xterm";
  if (!TerminalTypeCanDraw(term, -1)) {
    findings.Warning("TERM", "The terminal database cannot draw on a terminal of type \"" + term +
                                 "\": the call would go on without being shown on " + console +
                                 ".");
  }
}

}  // namespace meridane
