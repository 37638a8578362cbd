// What a caller types, any bytes at any prompt: the first byte chooses colour,
// paging, the caller's side (the port, or the local keyboard; UTF-8 or not)
// and the prompts;
// the rest are the keys. Keys are answered by line reads, filtered single
// keys, any-key pauses and more prompts until the keys run out (the caller
// hangs up, or the time limit ends a local call). The same bytes go through
// the key decoder on its own: every byte ends in exactly one key or in a
// sequence, and no key is a sequence's letter.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/fake_clock.h"
#include "support/scripted_port.h"
#include "terminal/charset_port.h"
#include "terminal/key_decoder.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace {

struct CallEnded {};

// Decodes `bytes` with the line pausing after every `pauseEvery`-th byte (0:
// never): a key is one byte or a named key, there are never more one-byte
// keys than bytes, and a pause leaves nothing held.
void CheckDecoder(const std::string& bytes, unsigned pauseEvery) {
  meridane::KeyDecoder decoder;
  std::size_t plainKeys = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    decoder.Feed(static_cast<unsigned char>(bytes[i]));
    if (pauseEvery != 0 && i % pauseEvery == 0) decoder.Pause();
    while (decoder.HasKey()) {
      const std::string key = decoder.NextKey();
      if (key.size() == 1) {
        ++plainKeys;
      } else if (!meridane::IsExtendedKey(key)) {
        // Else only a letter key, whose plain form is ASCII letters.
        const std::string_view plain = meridane::LetterKeyText(key);
        if (plain.empty() || plain.size() > 2) std::abort();
        for (const char c : plain) {
          if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) std::abort();
        }
      }
    }
  }
  if (plainKeys > bytes.size()) std::abort();
  decoder.Pause();
  if (decoder.Holding()) std::abort();
}

void CheckCursor(const meridane::ConsoleModel& screen) {
  if (screen.CursorRow() < 1 || screen.CursorRow() > 25) std::abort();
  if (screen.CursorColumn() < 1 || screen.CursorColumn() > 80) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string keys(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool remote = (flags & 1) != 0;
  CheckDecoder(keys, flags >> 4);

  meridane::testing::FakeClock clock;
  auto keyboard = std::make_unique<meridane::testing::ScriptedKeyboard>();
  if (!remote) {
    for (char key : keys) keyboard->Press(std::string(1, key));
  }
  meridane::Terminal terminal(std::make_unique<meridane::LocalConsole>(std::move(keyboard)), clock);
  if (remote) {
    std::unique_ptr<meridane::SerialPort> port =
        std::make_unique<meridane::testing::ScriptedPort>(keys);
    // Bit 6: a caller whose terminal takes UTF-8, its keys decoded.
    if ((flags & 64) != 0) {
      port = std::make_unique<meridane::CharsetPort>(std::move(port), (flags & 2) != 0);
    }
    terminal.AttachPort(std::move(port), 1);
  }
  terminal.SetUpColour((flags & 2) != 0);
  terminal.pageLength = (flags >> 2) & 3;  // 0 (no paging) to 3 lines a page
  terminal.ArmCarrierLost([] { throw CallEnded{}; });
  terminal.SetTimeLimit(std::chrono::hours(1), [] { throw CallEnded{}; });

  try {
    for (unsigned round = 0;; ++round) {
      switch ((round + (flags >> 4)) % 4) {
        case 0: {
          terminal.upperCaseInput = (round & 4) != 0;
          const bool upper = terminal.upperCaseInput;
          const std::string line = terminal.GetLine();
          if (line.size() > meridane::kMaxLineLength) std::abort();
          if (line.find('\r') != std::string::npos) std::abort();
          if (upper && line.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
            std::abort();
          }
          if (terminal.upperCaseInput) std::abort();
          // Esc is never kept: echoed, it would start a command on the
          // caller's terminal.
          if (line.find('\x1b') != std::string::npos) std::abort();
          terminal.SendLine(line);  // the answer shown back, as on a confirmation
          break;
        }
        case 1: {
          terminal.allowedKeys = "YN";
          const std::string key = terminal.GetKey();
          if (key != "Y" && key != "N") std::abort();
          if (!terminal.allowedKeys.empty()) std::abort();
          break;
        }
        case 2:
          terminal.AnyKeyPause();
          break;
        default: {
          const std::string key = terminal.GetKey();
          if (key.empty()) std::abort();
          terminal.SendLine(key);
          break;
        }
      }
      CheckCursor(terminal.Screen());
    }
  } catch (const CallEnded&) {
  }
  CheckCursor(terminal.Screen());
  return 0;
}
