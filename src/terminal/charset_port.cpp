#include "terminal/charset_port.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "terminal/cp437.h"
#include "terminal/plain_letters.h"

namespace meridane {
namespace {

constexpr char kFormFeed = '\x0c';
constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";
// é in UTF-8, the start of the line first, then the cursor-position request.
constexpr std::string_view kProbe = "\r\xC3\xA9\x1b[6n";
constexpr std::string_view kProbeErased = "\r\x1b[K";

// Reads the answer to a cursor-position request, ESC [ row ; column R, out of
// whatever else arrives.
class PositionReport {
 public:
  // The column once a whole answer has been read.
  std::optional<int> Feed(unsigned char byte) {
    if (byte == 0x1b) {
      state_ = State::Bracket;
      return std::nullopt;
    }
    switch (state_) {
      case State::Idle:
        break;
      case State::Bracket:
        state_ = byte == '[' ? State::Row : State::Idle;
        row_ = column_ = 0;
        break;
      case State::Row:
        if (byte >= '0' && byte <= '9' && row_ < 1000) {
          row_ = row_ * 10 + (byte - '0');
        } else {
          state_ = byte == ';' ? State::Column : State::Idle;
        }
        break;
      case State::Column:
        if (byte >= '0' && byte <= '9' && column_ < 1000) {
          column_ = column_ * 10 + (byte - '0');
        } else {
          state_ = State::Idle;
          if (byte == 'R') return column_;
        }
        break;
    }
    return std::nullopt;
  }

 private:
  enum class State { Idle, Bracket, Row, Column };
  State state_ = State::Idle;
  int row_ = 0;
  int column_ = 0;
};

// The UTF-8 form of each upper byte, worked out once: a screen of box
// characters is mostly such bytes.
struct Utf8Form {
  char bytes[3];
  std::uint8_t size;
};

const std::array<Utf8Form, 128>& UpperForms() {
  static const std::array<Utf8Form, 128> forms = [] {
    std::array<Utf8Form, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::string form;
      AppendUtf8(form, Cp437ToUnicode(static_cast<unsigned char>(0x80 + i)));
      form.copy(table[i].bytes, sizeof table[i].bytes);
      table[i].size = static_cast<std::uint8_t>(form.size());
    }
    return table;
  }();
  return forms;
}

}  // namespace

namespace {

// Where the next byte the translation changes is: an upper byte, or a form
// feed when the caller's terminal is cleared by the ANSI sequence. What lies
// before it goes as it is, in one piece.
std::size_t NextTranslated(std::string_view bytes, std::size_t from, bool colorOn) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80 || (colorOn && bytes[i] == kFormFeed)) return i;
  }
  return bytes.size();
}

}  // namespace

std::string TranslateToUtf8(std::string_view bytes, bool colorOn) {
  const std::array<Utf8Form, 128>& forms = UpperForms();
  std::string out;
  out.reserve(bytes.size() * 3);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t next = NextTranslated(bytes, at, colorOn);
    out.append(bytes.substr(at, next - at));
    if (next == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[next]);
    if (byte >= 0x80) {
      const Utf8Form& form = forms[byte - 0x80];
      out.append(form.bytes, form.size);
    } else {
      out.push_back(bytes[next]);
      out += kHomeAndClear;
    }
    at = next + 1;
  }
  return out;
}

CharsetPort::CharsetPort(std::unique_ptr<SerialPort> inner, bool colorOn)
    : inner_(std::move(inner)), colorOn_(colorOn) {}

void CharsetPort::MirrorCarrier() {
  if (inner_->CarrierLost()) RaiseCarrierLost();
}

void CharsetPort::Close() {
  inner_->Close();
}

void CharsetPort::PurgeInput() {
  inner_->PurgeInput();
  keys_.clear();
  keyPos_ = 0;
  continuations_ = 0;
}

void CharsetPort::Decode(unsigned char byte) {
  if (continuations_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_ = code_ << 6 | (byte & 0x3F);
      if (--continuations_ == 0) {
        // Only a character of the PC's upper half: one typed as a sequence
        // never stands for an ASCII byte or a control character.
        const int pc = UnicodeToCp437(code_);
        if (pc >= 0x80) {
          keys_.push_back(static_cast<char>(pc));
        } else if (code_ >= 0x80 && !PlainFormOf(code_).empty()) {
          // A letter no PC byte stands for goes on by its character, for a
          // line to keep as its plain form; no menu takes it for one of its keys.
          keys_ += "\x1b[" + std::to_string(static_cast<std::uint32_t>(code_)) + "u";
        }
      }
      return;
    }
    continuations_ = 0;  // a broken sequence: dropped, this byte read anew
  }
  if (byte < 0x80) {
    keys_.push_back(static_cast<char>(byte));
  } else if ((byte & 0xE0) == 0xC0) {
    code_ = byte & 0x1F;
    continuations_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    code_ = byte & 0x0F;
    continuations_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    code_ = byte & 0x07;
    continuations_ = 3;
  }
  // A continuation byte without its start, or no UTF-8 at all: dropped.
}

bool CharsetPort::DataWaiting() {
  while (keyPos_ >= keys_.size()) {
    keys_.clear();
    keyPos_ = 0;
    const bool waiting = inner_->DataWaiting();
    MirrorCarrier();
    if (!waiting || CarrierLost()) return false;
    Decode(inner_->ReadChar());
  }
  return true;
}

unsigned char CharsetPort::ReadChar() {
  if (keyPos_ >= keys_.size()) return 0;
  return static_cast<unsigned char>(keys_[keyPos_++]);
}

bool CharsetPort::WriteChar(unsigned char c) {
  bool sent = true;
  for (char out :
       TranslateToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1), colorOn_)) {
    sent = inner_->WriteChar(static_cast<unsigned char>(out));
    if (!sent) break;
  }
  MirrorCarrier();
  return sent;
}

void CharsetPort::WriteString(std::string_view text) {
  // A text the translation leaves as it is (every all-ASCII screen) goes on
  // without a copy.
  if (NextTranslated(text, 0, colorOn_) == text.size()) {
    inner_->WriteString(text);
    return;
  }
  inner_->WriteString(TranslateToUtf8(text, colorOn_));
  MirrorCarrier();
}

void CharsetPort::Flush() {
  inner_->Flush();
  MirrorCarrier();
}

Charset ProbeCharset(SerialPort& port, Clock& clock, bool colorOn,
                     std::chrono::milliseconds patience) {
  const std::chrono::milliseconds deadline = clock.Monotonic() + patience;
  if (colorOn) {
    port.WriteString(kProbe);
    port.Flush();
  }
  PositionReport report;
  std::optional<int> column;
  for (;;) {
    // Reading also takes in the telnet client's answers.
    if (port.DataWaiting()) {
      if (std::optional<int> answer = report.Feed(port.ReadChar())) column = answer;
      continue;
    }
    if (port.CarrierLost()) break;
    const bool awaitingColumn = colorOn && !column;
    if (!awaitingColumn && port.AnnouncedCharset() != ClientCharset::Asking) break;
    const std::chrono::milliseconds left = deadline - clock.Monotonic();
    if (left <= std::chrono::milliseconds(0)) break;
    const int descriptor = port.WaitDescriptor();
    clock.Wait(std::span<const int>(&descriptor, 1), left);
  }
  if (colorOn && !port.CarrierLost()) {
    port.WriteString(kProbeErased);
    port.Flush();
  }
  if (port.AnnouncedCharset() == ClientCharset::Utf8) return Charset::Utf8;
  // From column 1, one character further on.
  return colorOn && column == 2 ? Charset::Utf8 : Charset::Cp437;
}

std::unique_ptr<SerialPort> PortForCharset(std::unique_ptr<SerialPort> port, CharsetSetting setting,
                                           bool colorOn, Clock& clock) {
  if (setting == CharsetSetting::Cp437) return port;
  if (setting == CharsetSetting::Auto && ProbeCharset(*port, clock, colorOn) == Charset::Cp437) {
    return port;
  }
  return std::make_unique<CharsetPort>(std::move(port), colorOn);
}

}  // namespace meridane
