// Terminal's making and its connection to the caller. Its other parts each
// have a file of their own: the output (terminal_output.cpp), the input and
// its waits (terminal_input.cpp), the text screens (terminal_text_screen.cpp)
// and the events (terminal_events.cpp).
#include "terminal/terminal.h"

#include <utility>

namespace meridane {

Terminal::Terminal(std::unique_ptr<LocalConsole> console, Clock& clock)
    : console_(console ? std::move(console) : std::make_unique<LocalConsole>()),
      clock_(clock),
      port_(std::make_unique<ClosedPort>()) {}

Terminal::~Terminal() {
  // Whatever is still gathered goes out; no handler runs from here.
  port_->Flush();
  console_->Present();
}

void Terminal::AttachPort(std::unique_ptr<SerialPort> port, std::int16_t portNumber) {
  port_ = port ? std::move(port) : std::make_unique<ClosedPort>();
  portNumber_ = portNumber;
  PassDeadline();
}

void Terminal::ClosePort() {
  // The port goes away before its replacement is in place, so a handler
  // called from here would still find a port; none is.
  std::unique_ptr<SerialPort> old = std::exchange(port_, std::make_unique<ClosedPort>());
  const bool reset = portNumber_ != 0 && (colorOn_ || sentEscape_);
  portNumber_ = 0;
  keys_.Clear();
  if (reset && !old->CarrierLost()) old->WriteString(kResetAttributes);
  old->Flush();
  old->Close();
}

}  // namespace meridane
