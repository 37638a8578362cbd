// A terminal device used as the caller's line: its settings saved at the start
// of the call and put back at the end, the raw mode the door needs (bytes in
// and out unchanged, no echo, no line editing, no signal keys), the line
// format and flow control, and the modem lines where the device has them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace meridane {

enum class FlowControl { None, XonXoff, RtsCts };

// How the line is programmed when a speed is given.
struct LineFormat {
  std::int32_t speed = 0;  // bits per second
  int dataBits = 8;        // 5 to 8; anything else is taken as 8
  int parity = 0;          // 2 even, anything else none
  int stopBits = 0;        // 2 two stop bits, anything else one
};

class TerminalLine {
 public:
  // Saves the settings of `fd`, which stays the caller's; Valid() is false
  // when `fd` is not a terminal device.
  explicit TerminalLine(int fd);
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  bool Valid() const { return valid_; }

  // Raw mode for the call with the given flow control; the speed and the
  // line format stay as they are. With `watchCarrier` the modem-control
  // handling is switched on, so that the device hangs up when DCD drops.
  bool MakeRaw(FlowControl flow, bool watchCarrier);
  // Programs the speed, data bits, parity and stop bits. REQUIRES: speed > 0.
  bool SetFormat(const LineFormat& format);
  // Puts back the settings found at construction.
  void Restore();

  // The modem lines (TIOCM_* bits), or nothing when the device has none (a
  // pseudo-terminal).
  std::optional<int> ModemLines() const;
  // Raises DTR and RTS; false when the device has no modem lines.
  bool RaiseDtrAndRts();

 private:
  int fd_;
  bool valid_ = false;
  termios saved_{};
};

// Sets the line speed of `fd` to `speed` bits per second, also to a rate that
// has no standard constant. REQUIRES: speed > 0.
bool SetLineSpeed(int fd, std::int32_t speed);

}  // namespace meridane
