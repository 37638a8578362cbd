/*
 * Gathers the text window's output as UTF-8 and colour sequences in one buffer and writes it to
 * the descriptor in larger pieces. Text, line ends and erasures only append; a full buffer after a
 * text, a Present or a Restore sends it. The attribute last queued is remembered, so a sequence
 * goes in only when the colour changes.
 */
#include "terminal/stream_display.h"

#include <unistd.h>

#include "terminal/cp437.h"
#include "terminal/quiet_write.h"

namespace meridane {
namespace {

constexpr std::uint8_t kPlain = 0x07;
constexpr std::size_t kSendThreshold = 4096;
constexpr char kReset[] = "\x1b[0m";

// PC palette order (blue, green, cyan, red, ...) to ANSI order (red, green,
// yellow, blue, ...).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string StreamDisplay::SequenceFor(std::uint8_t attribute) {
  if (attribute == kPlain) return kReset;
  // For example, 0x1E has foreground 14 and background 1: bold, 30 + 3 and 40 + 4, so
  // "\x1b[0;1;33;44m". The leading 0 clears a bold left by the colour before; the attribute's top
  // bit is ignored.
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  if (foreground >= 8) sequence += "1;";
  sequence += std::to_string(30 + kPcToAnsi[foreground & 7]) + ";" +
              std::to_string(40 + kPcToAnsi[background]) + "m";
  return sequence;
}

void StreamDisplay::Text(std::string_view text, std::uint8_t attribute) {
  if (text.empty()) return;
  if (attribute != shownAttribute_) {
    pending_ += SequenceFor(attribute);
    shownAttribute_ = attribute;
  }
  for (char c : text) {
    // A lone CR only returns the cursor on a screen; a line of text ends with
    // the LF alone.
    if (c == '\r') continue;
    if (c == '\n') {
      pending_.push_back('\n');
    } else {
      AppendUtf8(pending_, Cp437ToUnicode(static_cast<unsigned char>(c)));
    }
  }
  if (pending_.size() >= kSendThreshold) Send();
}

void StreamDisplay::LineEnd() {
  pending_.push_back('\n');
}

void StreamDisplay::EraseBack() {
  pending_ += "\b \b";
}

void StreamDisplay::Present(const ConsoleModel&) {
  Send();
}

void StreamDisplay::Restore() {
  if (shownAttribute_ != kPlain) {
    pending_ += kReset;
    shownAttribute_ = kPlain;
  }
  Send();
}

void StreamDisplay::RestoreFromSignal() const noexcept {
  if (shownAttribute_ != kPlain && !broken_) {
    // Writes directly, leaving the buffer alone, since a signal may have interrupted a change to
    // it.
    [[maybe_unused]] ssize_t n = write(fd_, kReset, sizeof kReset - 1);
  }
}

void StreamDisplay::Send() {
  // After one failed write nothing more is tried, but the buffer is still emptied, so it cannot
  // grow for a reader who has gone.
  if (!broken_ && !pending_.empty() && !QuietWrite(fd_, pending_)) broken_ = true;
  pending_.clear();
}

}  // namespace meridane
