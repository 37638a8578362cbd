// One call played in-process: a Terminal on a scripted caller, a scripted
// local keyboard on a headless console, and a fake clock. The carrier-lost and
// time-limit handlers throw, as the door's own do, so a test sees the call end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/fake_clock.h"
#include "support/scripted_port.h"
#include "terminal/terminal.h"

namespace meridane::testing {

struct CarrierLostEnd {};
struct TimeExpiredEnd {};

struct TerminalCall {
  explicit TerminalCall(std::string keys = "", bool remote = true) {
    auto scriptedKeyboard = std::make_unique<ScriptedKeyboard>(&clock);
    keyboard = scriptedKeyboard.get();
    terminal = std::make_unique<Terminal>(
        std::make_unique<LocalConsole>(std::move(scriptedKeyboard)), clock);
    auto scriptedPort = std::make_unique<ScriptedPort>(std::move(keys));
    port = scriptedPort.get();
    terminal->AttachPort(std::move(scriptedPort), remote ? 1 : 0);
    if (remote) terminal->ArmCarrierLost([] { throw CarrierLostEnd{}; });
  }

  // The local screen's rows as text, trailing blanks removed.
  std::string Row(int row) const {
    std::string text = terminal->Screen().RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  FakeClock clock;
  ScriptedKeyboard* keyboard = nullptr;
  ScriptedPort* port = nullptr;
  std::unique_ptr<Terminal> terminal;
};

// "\b \b" `count` times: what erasing sends.
inline std::string Erased(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "\b \b";
  return bytes;
}

inline constexpr std::string_view kEsc = "\x1b";

}  // namespace meridane::testing
