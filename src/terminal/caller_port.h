// The door's view of the caller's connection. The terminal layer talks to the
// caller only through this interface; the transports (the connection the BBS
// handed over, a serial device, telnet on a socket) implement it, and so does a
// scripted port in the tests.
//
// Carrier loss: DataWaiting() and WriteString() raise the carrier-lost flag
// when they find the caller gone (DataWaiting then answers false, WriteString
// stops at the failing character). The flag stays raised; the door acts on it
// right after the call that raised it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/clock.h"

namespace meridane {

// What the caller's client has said of the characters it shows: a telnet
// client can name its character set (telnet CHARSET). Unknown on other
// connections, and on telnet when the door did not ask.
enum class ClientCharset {
  Unknown,
  Asking,  // asked; the client has not answered yet
  Utf8,    // the client takes UTF-8
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Releases the connection and puts it back as it was found. Later calls
  // behave as on a closed port. Safe to call twice.
  virtual void Close() = 0;
  // Discards every character received so far.
  virtual void PurgeInput() = 0;
  // True when a received character is waiting; never blocks.
  virtual bool DataWaiting() = 0;
  // The next received character; only after DataWaiting() answered true.
  virtual unsigned char ReadChar() = 0;
  // Sends one character; false when the carrier was found down first.
  virtual bool WriteChar(unsigned char c) = 0;
  // Sends the characters in order; stops at the first that fails and raises
  // the carrier-lost flag.
  virtual void WriteString(std::string_view text) = 0;
  // Sends everything gathered so far. Called before the door waits, pauses,
  // runs a program, changes a file or ends.
  virtual void Flush() {}
  // A text naming the connection, for the third line of the welcome.
  virtual std::string Identification() const = 0;
  // The descriptor to wait on for input (-1: none).
  virtual int WaitDescriptor() const { return -1; }
  // Bounds the port's own waits for a line that takes no output by
  // `deadline` on clock.Monotonic() (the caller's time limit). Such a wait
  // then ends with the output not yet sent kept, and DeadlineReached()
  // answers true. nullopt lifts the deadline. The clock must outlive the port.
  virtual void SetDeadline(const Clock& /*clock*/,
                           std::optional<std::chrono::milliseconds> /*deadline*/) {}
  virtual bool DeadlineReached() const { return false; }
  // Answers arrive while the port is read (DataWaiting).
  virtual ClientCharset AnnouncedCharset() const { return ClientCharset::Unknown; }

  bool CarrierLost() const { return carrierLost_; }

 protected:
  void RaiseCarrierLost() { carrierLost_ = true; }

 private:
  bool carrierLost_ = false;
};

// Port number 0: no port. Writes are accepted and dropped, nothing is ever
// waiting, and the carrier is never lost.
class ClosedPort final : public SerialPort {
 public:
  void Close() override {}
  void PurgeInput() override {}
  bool DataWaiting() override { return false; }
  unsigned char ReadChar() override { return 0; }
  bool WriteChar(unsigned char) override { return true; }
  void WriteString(std::string_view) override {}
  std::string Identification() const override { return ""; }
};

}  // namespace meridane
