// The caller's connection for a terminal that shows UTF-8 rather than the
// PC's own characters. It sits on the port, where every byte the door sends
// passes (texts, screens, echoes, erasing), so nothing reaches the caller
// untranslated:
// - out: every byte 128-255 goes as the UTF-8 form of its PC character (the
//   local console's glyphs, byte 205 as U+2550); with colour on, a form feed
//   is followed by the ANSI home-and-clear, which such terminals need to
//   clear the screen. Bytes 0-127 are unchanged.
// - in: a key typed as a UTF-8 sequence is one key, the byte of its PC
//   character. A Latin letter the PC set lacks (ł, ő, š, Œ) goes on as
//   ESC [ code u, which the key decoder reads as one letter key, kept by a
//   line as its plain form (L, O, S, OE) and taken by no menu. Any other
//   character the PC set lacks (Greek and Cyrillic letters beyond it, CJK,
//   emoji), a stray or broken sequence, and a character that would be a
//   plain ASCII byte are dropped: such a key is refused, not echoed, as a
//   prompt ignores any key it does not take. Plain ASCII keys pass as they are.
//
// Then, for MERIDANE_CHARSET=AUTO, how the door tells which kind of terminal
// the caller has, and the choice of port for the setting.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "hostdata/environment_settings.h"
#include "terminal/caller_port.h"

namespace meridane {

class CharsetPort final : public SerialPort {
 public:
  // REQUIRES: `inner` is not null.
  CharsetPort(std::unique_ptr<SerialPort> inner, bool colorOn);

  void Close() override;
  void PurgeInput() override;
  bool DataWaiting() override;
  unsigned char ReadChar() override;
  bool WriteChar(unsigned char c) override;
  void WriteString(std::string_view text) override;
  void Flush() override;
  std::string Identification() const override { return inner_->Identification(); }
  int WaitDescriptor() const override { return inner_->WaitDescriptor(); }
  ClientCharset AnnouncedCharset() const override { return inner_->AnnouncedCharset(); }
  void SetDeadline(const Clock& clock, std::optional<std::chrono::milliseconds> deadline) override {
    inner_->SetDeadline(clock, deadline);
  }
  bool DeadlineReached() const override { return inner_->DeadlineReached(); }

 private:
  void Decode(unsigned char byte);
  void MirrorCarrier();

  std::unique_ptr<SerialPort> inner_;
  bool colorOn_;
  std::string keys_;        // decoded keys not yet read
  std::size_t keyPos_ = 0;  // the next of keys_
  char32_t code_ = 0;       // the character being decoded
  int continuations_ = 0;   // bytes it still needs
  std::string translated_;  // the last text translated, its room kept for the next
};

// The UTF-8 form of `bytes`, as CharsetPort sends them.
std::string TranslateToUtf8(std::string_view bytes, bool colorOn);

// What the caller's terminal is found to take.
enum class Charset { Cp437, Utf8 };

// The probe of a terminal, for the start of a remote call: in colour mode the
// UTF-8 form of one character (é, two bytes) is sent at the start of the line
// and followed by a cursor-position request; a UTF-8 terminal has moved one
// column, a PC terminal two. The line is then cleared again. A telnet client
// that names UTF-8 (telnet CHARSET) is taken at its word, also in plain mode.
// Waits at most `patience` for the answers; no answer is CP437. Keys typed
// meanwhile are dropped. A lost carrier ends the probe (CP437).
Charset ProbeCharset(SerialPort& port, Clock& clock, bool colorOn,
                     std::chrono::milliseconds patience = std::chrono::seconds(1));

// The port as the setting wants it: as it is for CP437 (and for AUTO when the
// probe finds a PC terminal), translated for UTF-8.
std::unique_ptr<SerialPort> PortForCharset(std::unique_ptr<SerialPort> port, CharsetSetting setting,
                                           bool colorOn, Clock& clock);

}  // namespace meridane
