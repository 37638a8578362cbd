// The local screen as a stream of text, for a local call whose standard
// output is not a terminal: what the door writes in the text window goes out
// as UTF-8 (every byte as its PC glyph, line ends as "\n"), with an ANSI
// colour sequence wherever the colour changes. Erasing a character is
// backspace, blank, backspace. Nothing is drawn at fixed places (the status
// rows), and cleared rows leave no trace.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/console_display.h"

namespace meridane {

class StreamDisplay final : public ConsoleDisplay {
 public:
  // `fd` is not owned.
  explicit StreamDisplay(int fd) : fd_(fd) {}

  ConsoleKind Kind() const override { return ConsoleKind::Stream; }
  void Text(std::string_view text, std::uint8_t attribute) override;
  void LineEnd() override;
  void EraseBack() override;
  void Present(const ConsoleModel& model) override;
  void Restore() override;
  void RestoreFromSignal() const noexcept override;
  int OutputDescriptor() const override { return fd_; }

  // The ANSI sequence that shows `attribute` (light grey on black: a reset).
  static std::string SequenceFor(std::uint8_t attribute);

 private:
  void Send();

  int fd_;
  bool broken_ = false;
  std::uint8_t shownAttribute_ = 0x07;
  std::string pending_;
};

}  // namespace meridane
