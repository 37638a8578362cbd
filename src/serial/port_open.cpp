/*
 * Turns the set-up values into a port by one of two paths: wrapping descriptors that are already
 * open, or opening a serial device. Either path prepares the terminal through a TerminalLine first
 * and then moves it into the port's options, so closing the port restores the settings; a failure
 * found before that move has to restore them here. OpenPort chooses the path and replaces a null
 * port with a ClosedPort, so its caller gets an object to call in every case.
 */
#include "serial/port_open.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>

#include "hostdata/environment_settings.h"
#include "serial/connection_kind.h"
#include "serial/descriptor_port.h"

namespace meridane {
namespace {

FlowControl FlowFor(int value) {
  if (value == 1) return FlowControl::XonXoff;
  if (value == 2) return FlowControl::RtsCts;
  return FlowControl::None;
}

// F_GETFD only reads the descriptor's flags, so asking changes nothing on the connection.
bool IsOpen(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

// A decimal descriptor number, blanks around it allowed; -1 when the text is
// anything else.
int HandleNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int fd = -1;
  // Parsing stops at the first character that is not a digit: "7" gives 7, while "7x" leaves `end`
  // before the x and gives -1. "-3" does parse, and IsOpen refuses it later.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
  return fd;
}

std::string HandedName(const std::string& source, const ConnectionInfo& info) {
  switch (info.kind) {
    case ConnectionKind::TcpSocket:
      return info.name.empty() ? "Connected by telnet" : "Connected by telnet from " + info.name;
    case ConnectionKind::Terminal:
      // The caller is shown this: the devices of the sysop's machine are
      // none of the caller's business.
      return source + " (terminal)";
    case ConnectionKind::Pipe:
      return source + " (pipe)";
    case ConnectionKind::OtherSocket:
      return source + " (socket)";
    case ConnectionKind::File:
      return source + " (file)";
    default:
      return source;
  }
}

// A device that reports no modem lines cannot show CTS down, so a pseudo-terminal passes even when
// RTS/CTS is asked for.
bool CtsDown(const TerminalLine& line, FlowControl flow) {
  if (flow != FlowControl::RtsCts) return false;
  const auto lines = line.ModemLines();
  return lines.has_value() && (*lines & TIOCM_CTS) == 0;
}

OpenedPort Closed(std::string failure = "") {
  return {std::make_unique<ClosedPort>(), std::move(failure)};
}

}  // namespace

std::chrono::milliseconds StallLimit(const Environment& environment) {
  const std::optional<std::chrono::seconds> limit = SecondsSetting(environment, "MERIDANE_STALL");
  return limit ? std::chrono::milliseconds(*limit) : DescriptorPortOptions::kDefaultStallLimit;
}

OpenedPort OpenHandedConnection(int readFd, int writeFd, const std::string& source,
                                FlowControl flow, std::chrono::milliseconds stallLimit,
                                bool askCharset) {
  // Null rather than a ClosedPort, so that OpenPort can tell this case apart and leave irqNumber
  // alone.
  if (!IsOpen(readFd) || !IsOpen(writeFd)) return {nullptr, ""};
  // The reading side alone decides on telnet, raw mode and the name shown, even when the writing
  // side is another kind of descriptor.
  const ConnectionInfo info = DescribeConnection(readFd);
  DescriptorPortOptions options;
  options.readFd = readFd;
  options.writeFd = writeFd;
  options.stallLimit = stallLimit;
  options.telnet = info.kind == ConnectionKind::TcpSocket;
  options.askCharset = askCharset;
  options.identification = HandedName(source, info);
  if (info.kind == ConnectionKind::Terminal) {
    // A line that refuses its settings has usually hung up already; the
    // port then finds the caller gone at its first look, so it is kept.
    auto line = std::make_unique<TerminalLine>(readFd);
    // When this fails, options.line stays null, so the port neither watches DCD nor has settings
    // to restore at Close().
    if (line->MakeRaw(flow, false)) {
      if (CtsDown(*line, flow)) {
        // Only the settings are put back; the descriptors were handed over and stay open.
        line->Restore();
        return Closed(kCtsFailure);
      }
      options.line = std::move(line);
    }
  }
  return {std::make_unique<DescriptorPort>(std::move(options)), ""};
}

std::string SerialDevicePath(int portNumber, const Environment& environment) {
  if (portNumber <= 0) return "";
  // The variable wins over the built-in names: port 2 takes MERIDANE_COM2 if set, else /dev/ttyS1.
  // Port 5 without a variable yields an empty path, which OpenSerialDevice reports as
  // kComPortFailure.
  const std::string named = environment.GetOrEmpty("MERIDANE_COM" + std::to_string(portNumber));
  if (!named.empty()) return named;
  if (portNumber <= 4) return "/dev/ttyS" + std::to_string(portNumber - 1);
  return "";
}

OpenedPort OpenSerialDevice(const std::string& path, const LineFormat& format, FlowControl flow,
                            std::chrono::milliseconds stallLimit) {
  if (path.empty() || format.speed < 0) return Closed(kComPortFailure);
  // O_NONBLOCK keeps the open from waiting for carrier on a modem line, and O_NOCTTY keeps the
  // device from becoming the door's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Closed(kComPortFailure);
  auto line = std::make_unique<TerminalLine>(fd);
  const bool modem = line->ModemLines().has_value();
  std::string failure;
  // The order matters: each step runs only if those before it succeeded, and a speed of 0 skips
  // SetFormat so the line keeps its own.
  if (!line->Valid() || !line->MakeRaw(flow, modem) ||
      (format.speed > 0 && !line->SetFormat(format))) {
    failure = kComPortFailure;
  } else if (CtsDown(*line, flow)) {
    failure = kCtsFailure;
  }
  if (failure.empty() && modem && !line->RaiseDtrAndRts()) failure = kComPortFailure;
  if (!failure.empty()) {
    // Restoring needs the descriptor, so it comes before the close. No port exists yet to do
    // either.
    line->Restore();
    close(fd);
    return Closed(failure);
  }
  DescriptorPortOptions options;
  options.readFd = fd;
  options.writeFd = fd;
  // From here the port closes the device, so nothing below may close `fd` again.
  options.ownsDescriptor = true;
  options.stallLimit = stallLimit;
  options.line = std::move(line);
  // Shown to the caller, so without the device's path.
  options.identification =
      "Serial line" + (format.speed > 0 ? " at " + std::to_string(format.speed) : "");
  return {std::make_unique<DescriptorPort>(std::move(options)), ""};
}

OpenedPort OpenPort(const PortOpenValues& values, std::int16_t& irqNumber,
                    const Environment& environment) {
  if (values.portNumber == 0) return Closed();
  const FlowControl flow = FlowFor(values.flowControl);
  if (values.fossilFlag == 1) {
    // A negative port number ends here without a failure text, whereas with the flag at 0 it goes
    // on to an empty path and kComPortFailure.
    if (values.portNumber < 0) return Closed();
    // Like every variable the door reads, an empty one counts as not set.
    const std::string handleText = environment.GetOrEmpty("MERIDANE_HANDLE");
    // Tested on the text, not on the parsed number: "abc" counts as named with handle -1, so the
    // open is refused instead of falling back to standard input.
    const bool named = !handleText.empty();
    const int handle = HandleNumber(handleText);
    const bool askCharset = CharsetSettingOf(environment) == CharsetSetting::Auto;
    OpenedPort opened =
        named ? OpenHandedConnection(handle, handle, "Handle " + std::to_string(handle), flow,
                                     StallLimit(environment), askCharset)
              : OpenHandedConnection(STDIN_FILENO, STDOUT_FILENO, "Standard input and output", flow,
                                     StallLimit(environment), askCharset);
    // A CTS failure carries a ClosedPort, not null, so it passes this test and irqNumber is set to
    // ready beside the failure text.
    if (opened.port == nullptr) return Closed();
    irqNumber = kFossilReady;
    return opened;
  }
  const LineFormat format{values.speed, values.dataBits, values.parity, values.stopBits};
  return OpenSerialDevice(SerialDevicePath(values.portNumber, environment), format, flow,
                          StallLimit(environment));
}

}  // namespace meridane
