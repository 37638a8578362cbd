// Where the local console's model is shown: the inside of LocalConsole. A
// terminal display draws the model itself; a stream display shows the text
// that was written, as it was written.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/console_model.h"
#include "terminal/local_console.h"

namespace meridane {

class ConsoleDisplay {
 public:
  virtual ~ConsoleDisplay() = default;
  ConsoleDisplay() = default;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  virtual ConsoleKind Kind() const = 0;
  // The text window's output as it happens, for a display that shows text
  // rather than the grid.
  virtual void Text(std::string_view /*text*/, std::uint8_t /*attribute*/) {}
  virtual void LineEnd() {}
  virtual void EraseBack() {}
  // Brings what is shown up to date with `model`.
  virtual void Present(const ConsoleModel& model) = 0;
  virtual void Restore() = 0;
  // Async-signal-safe.
  virtual void RestoreFromSignal() const noexcept = 0;
  virtual int OutputDescriptor() const = 0;
};

}  // namespace meridane
