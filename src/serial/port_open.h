// Opening the caller's connection from the values the serial set-up hands
// over, and the two kinds of connection behind them:
//
// - FOSSIL flag 1, the connection the BBS handed over: the descriptor in
//   MERIDANE_HANDLE when that is set and not empty (a decimal number; any
//   other text names no open descriptor), else standard input for reading and
//   standard output for writing. The open reports the ready status 0x1954 in
//   the IRQ value when the port number is positive and the descriptors are
//   open; otherwise the IRQ value is left as it was. A terminal device is put
//   in raw mode with the flow control asked for; its speed and format stay.
// - FOSSIL flag 0, a serial device the door opens itself: MERIDANE_COMn for
//   port number n, else /dev/ttyS0 to /dev/ttyS3 for 1 to 4. Raw mode, the
//   speed with data bits, parity and stop bits when the speed is not 0, the
//   flow control, DTR and RTS raised; DCD is the carrier where the device has
//   modem lines.
//
// Port number 0 opens nothing. A TCP connection speaks telnet; with
// MERIDANE_CHARSET=AUTO it asks the client for its character set.
//
// MERIDANE_STALL: the seconds the caller's side may take no output at all
// before the caller counts as gone (a whole number above 0; 60 when not set
// or not such a number).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hostdata/environment.h"
#include "serial/descriptor_port.h"
#include "serial/terminal_line.h"
#include "terminal/caller_port.h"

namespace meridane {

// The open status of a connection that is ready.
inline constexpr std::int16_t kFossilReady = 0x1954;

inline constexpr const char* kComPortFailure = " Unable to initialize COM port.";
inline constexpr const char* kCtsFailure = "CTS not raised - check Modem or Configuration.";

// The values handed to open, in the order the set-up prepares them (the IRQ
// value, second in that order, is passed by reference beside these).
struct PortOpenValues {
  std::int16_t portNumber = 0;
  std::int16_t dataBits = 0;
  std::int16_t parity = 0;       // 0 none, 2 even
  std::int16_t stopBits = 0;     // 2 two, else one
  std::int32_t speed = 0;        // 0 keeps the line's speed and format
  std::int16_t flowControl = 0;  // 0 none, 1 XON/XOFF, 2 RTS/CTS
  std::int16_t fossilFlag = 0;
  bool operator==(const PortOpenValues&) const = default;
};

struct OpenedPort {
  // Never null: a ClosedPort when nothing was opened.
  std::unique_ptr<SerialPort> port;
  // Empty, or the text start-up stops with (kComPortFailure, kCtsFailure).
  std::string failure;
};

// Opens the connection `values` describe. FOSSIL: `irqNumber` becomes
// kFossilReady when the connection is ready.
OpenedPort OpenPort(const PortOpenValues& values, std::int16_t& irqNumber,
                    const Environment& environment);

// The connection handed over on `readFd` and `writeFd` (which may be the
// same), named `source` ("Standard input and output", "Handle 5") on the
// welcome screen. The port is null when a descriptor is not open.
OpenedPort OpenHandedConnection(
    int readFd, int writeFd, const std::string& source, FlowControl flow,
    std::chrono::milliseconds stallLimit = DescriptorPortOptions::kDefaultStallLimit,
    bool askCharset = false);

// The stall limit MERIDANE_STALL sets.
std::chrono::milliseconds StallLimit(const Environment& environment);

// The device of port number `portNumber`, or an empty text when it has none.
std::string SerialDevicePath(int portNumber, const Environment& environment);

// The serial device at `path`, opened and set up for the call.
OpenedPort OpenSerialDevice(
    const std::string& path, const LineFormat& format, FlowControl flow,
    std::chrono::milliseconds stallLimit = DescriptorPortOptions::kDefaultStallLimit);

}  // namespace meridane
