#include "terminal/key_decoder.h"

#include <utility>

#include "terminal/plain_letters.h"

namespace meridane {
namespace {

constexpr unsigned char kEscape = 0x1b;

bool IsParameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// The keys both CSI and SS3 spell with one final letter.
unsigned char ScanForLetter(unsigned char final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<unsigned char>(kScanF1 + (final - 'P'));
    default:
      return kScanNone;
  }
}

// ESC [ n ~, as the VT220 family numbers its keys.
unsigned char ScanForNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      break;
  }
  // F1-F5 are 11-15 and F6-F10 are 17-21: 16 was left out.
  if (number >= 11 && number <= 15) return static_cast<unsigned char>(kScanF1 + number - 11);
  if (number >= 17 && number <= 21) return static_cast<unsigned char>(kScanF1 + 5 + number - 17);
  return kScanNone;
}

}  // namespace

void KeyDecoder::Emit(std::string key) {
  keys_.push_back(std::move(key));
}

void KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      if (byte == kEscape) {
        state_ = State::Escape;
      } else {
        Emit(std::string(1, static_cast<char>(byte)));
      }
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        firstNumber_ = 0;
        firstDone_ = false;
        plainCsi_ = true;
        onlyNumber_ = true;
      } else if (byte == 'O') {
        state_ = State::Ss3;
      } else if (byte == kEscape) {
        Emit(std::string(1, static_cast<char>(kEscape)));  // this one starts anew
      } else if (byte >= 0x20 && byte <= 0x7E) {
        Emit(ExtendedKey(kScanNone));  // Alt with a key
        state_ = State::Ground;
      } else {
        Emit(std::string(1, static_cast<char>(kEscape)));
        state_ = State::Ground;
        Feed(byte);
      }
      return;
    case State::Csi:
      if (IsParameter(byte)) {
        if (byte >= '0' && byte <= '9' && !firstDone_) {
          if (firstNumber_ < 10000) firstNumber_ = firstNumber_ * 10 + (byte - '0');
        } else {
          firstDone_ = true;
          onlyNumber_ = false;
        }
        plainCsi_ = false;
        return;
      }
      if (IsIntermediate(byte)) {
        firstDone_ = true;
        plainCsi_ = false;
        onlyNumber_ = false;
        return;
      }
      if (IsFinal(byte)) {
        if (byte == '[' && plainCsi_) {
          state_ = State::LinuxFunction;
          return;
        }
        state_ = State::Ground;
        EndCsi(byte);
        return;
      }
      break;
    case State::LinuxFunction:
      if (IsFinal(byte)) {
        state_ = State::Ground;
        Emit(ExtendedKey(byte >= 'A' && byte <= 'E'
                             ? static_cast<unsigned char>(kScanF1 + (byte - 'A'))
                             : kScanNone));
        return;
      }
      break;
    case State::Ss3:
      if (IsParameter(byte)) return;  // an old modifier form: ESC O 2 P
      if (IsFinal(byte)) {
        state_ = State::Ground;
        Emit(ExtendedKey(ScanForLetter(byte)));
        return;
      }
      break;
  }
  // A byte that cannot continue the sequence: the sequence ends as a key
  // without a name, and the byte is read on its own.
  state_ = State::Ground;
  Emit(ExtendedKey(kScanNone));
  Feed(byte);
}

void KeyDecoder::EndCsi(unsigned char final) {
  if (final == 'u') {
    // Only a letter the PC set lacks: an ASCII code in this form is no
    // letter or digit of the caller's, as F3's R is not.
    const std::string_view plain =
        onlyNumber_ && firstNumber_ >= 0x80 ? PlainFormOf(static_cast<char32_t>(firstNumber_)) : "";
    Emit(plain.empty() ? ExtendedKey(kScanNone) : LetterKey(plain));
    return;
  }
  Emit(ExtendedKey(final == '~' ? ScanForNumber(firstNumber_) : ScanForLetter(final)));
}

void KeyDecoder::Pause() {
  if (state_ == State::Ground) return;
  Emit(state_ == State::Escape ? std::string(1, static_cast<char>(kEscape))
                               : ExtendedKey(kScanNone));
  state_ = State::Ground;
}

std::string KeyDecoder::NextKey() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Clear() {
  state_ = State::Ground;
  keys_.clear();
}

}  // namespace meridane
