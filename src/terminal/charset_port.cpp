#include "terminal/charset_port.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// characters is mostly such bytes. Four bytes a form, so that one is copied
// as a word and the output moves on by its size.
struct Utf8Form {
  char bytes[3];
  std::uint8_t size;
};
static_assert(sizeof(Utf8Form) == 4);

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

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;

// Whether any of the eight bytes in `word` needs translating: an upper byte,
// or (with colour on) a form feed.
bool WordTranslated(std::uint64_t word, bool colorOn) {
  if ((word & kTopBits) != 0) return true;
  if (!colorOn) return false;
  const std::uint64_t feeds = word ^ (kEveryByte * static_cast<unsigned char>(kFormFeed));
  return ((feeds - kEveryByte) & ~feeds & kTopBits) != 0;
}

// Where the next byte the translation changes is: an upper byte, or a form
// feed when the caller's terminal is cleared by the ANSI sequence. What lies
// before it goes as it is, in one piece. Sixteen or eight bytes are looked
// at a time.
std::size_t NextTranslated(std::string_view bytes, std::size_t from, bool colorOn) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8(colorOn ? kFormFeed : '\x80');
  // The top bit of each byte, or of each form feed's compared lane.
  const auto flagged = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
    return _mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, feed));
  };
  // Thirty-two bytes a look while nothing is found (a plain line is then
  // two or three looks), then sixteen to find the piece that holds it.
  for (; i + 32 <= bytes.size(); i += 32) {
    if (_mm_movemask_epi8(_mm_or_si128(flagged(i), flagged(i + 16))) != 0) break;
  }
  for (; i + 16 <= bytes.size(); i += 16) {
    if (_mm_movemask_epi8(flagged(i)) != 0) break;
  }
  if (i + 16 > bytes.size() && bytes.size() >= 16) {
    // The last sixteen bytes, overlapping those looked at already: a text
    // with nothing to translate ends here.
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + bytes.size() - 16));
    if (_mm_movemask_epi8(_mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, feed))) == 0) {
      return bytes.size();
    }
  }
#endif
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (WordTranslated(word, colorOn)) break;
  }
  for (; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80 || (colorOn && bytes[i] == kFormFeed)) return i;
  }
  return bytes.size();
}

// Appends the UTF-8 form of `bytes` to `out`, the first translated byte at
// `first`.
void AppendTranslated(std::string& out, std::string_view bytes, std::size_t first, bool colorOn) {
  const std::array<Utf8Form, 128>& forms = UpperForms();
  std::size_t at = 0;
  std::size_t next = first;
  while (true) {
    out.append(bytes.data() + at, next - at);
    if (next == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[next]) < 0x80) {
      out.push_back(bytes[next]);
      out += kHomeAndClear;
      at = next + 1;
    } else {
      // A run of upper bytes, each at most three out; one byte to spare for
      // the last form's word.
      std::size_t end = next;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
      const std::size_t old = out.size();
      out.resize(old + (end - next) * 3 + 1);
      char* to = out.data() + old;
      for (std::size_t i = next; i < end; ++i) {
        const Utf8Form& form = forms[static_cast<unsigned char>(bytes[i]) - 0x80];
        std::memcpy(to, &form, sizeof form);
        to += form.size;
      }
      out.resize(static_cast<std::size_t>(to - out.data()));
      at = end;
    }
    next = NextTranslated(bytes, at, colorOn);
  }
}

}  // namespace

std::string TranslateToUtf8(std::string_view bytes, bool colorOn) {
  std::string out;
  out.reserve(bytes.size());
  AppendTranslated(out, bytes, NextTranslated(bytes, 0, colorOn), colorOn);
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
  // without a copy; any other is translated into a buffer the port keeps.
  const std::size_t first = NextTranslated(text, 0, colorOn_);
  if (first == text.size()) {
    inner_->WriteString(text);
  } else {
    translated_.clear();
    AppendTranslated(translated_, text, first, colorOn_);
    inner_->WriteString(translated_);
  }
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
