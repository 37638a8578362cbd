// The caller's keys out of the bytes the caller's terminal sends. A terminal
// sends a cursor or function key as an escape sequence of several bytes; the
// door must see it as one key, never as the letters and digits it is spelt
// with (F3 arrives as ESC O R, and the R is not the caller's R). Bytes in,
// keys out; no time and no port here, so the whole grammar is tested with
// literals.
//
// What is read as one key:
// - CSI, ESC [ with any parameter bytes (0x30-0x3F) and intermediate bytes
//   (0x20-0x2F) and one final byte (0x40-0x7E): the cursor keys (A B C D),
//   Home and End (H F), F1-F4 (P Q R S), the ESC [ n ~ family (Home, Insert,
//   Delete, End, Page Up/Down, F1-F12), and the Linux console's F1-F5
//   (ESC [ [ A-E). Modifiers (ESC [ 1 ; 5 A) are ignored: Ctrl-Up is Up.
// - SS3, ESC O with one final byte: the cursor keys, Home, End, F1-F4; the
//   keypad's application keys are keys without a name.
// - ESC and one other printable byte (Alt with a key): a key without a name.
// - CSI code u, the form of terminals that report a key by its character, for
//   a letter the PC set lacks: the charset port sends a UTF-8 caller's ł, ő or
//   Œ on in this form, as no byte stands for it. Such a letter with a plain
//   form (terminal/plain_letters.h) is a letter key, which a line keeps as
//   that form; any other code, an ASCII one included, is a key without a name.
// A named key is the two-character form of the local keyboard (local_keyboard.h):
// "\0" and its PC scan code; any other sequence is ExtendedKey(kScanNone).
// A sequence broken by a byte that cannot continue it ends there as a key
// without a name, and that byte is read anew, so a CR after a broken sequence
// still ends the line. A long sequence keeps no more than a few bytes.
//
// The 8-bit introducers (0x9B CSI, 0x8F SS3) are not decoded: they are the PC
// characters ¢ and Å, which a caller types, and a UTF-8 caller's ¢ reaches the
// door as 0x9B too.
//
// Every other byte is a key of its own, as it came.
//
// A lone Esc cannot be told from the start of a sequence by the bytes alone:
// the one reading the port calls Pause() when no further byte has come within
// a short wait; what is held then ends (ESC alone: the Esc key, "\x1b").
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "terminal/local_keyboard.h"

namespace meridane {

// A letter key: "\0", this mark, then the letter's plain form ("l" for ł,
// "OE" for Œ). Never a scan code of a key pressed.
inline constexpr unsigned char kLetterMark = 0xFF;

inline std::string LetterKey(std::string_view plainForm) {
  return std::string(1, '\0') + static_cast<char>(kLetterMark) + std::string(plainForm);
}

// The plain form a letter key carries; "" for every other key.
inline std::string_view LetterKeyText(std::string_view key) {
  if (key.size() < 3 || key[0] != '\0' || static_cast<unsigned char>(key[1]) != kLetterMark) {
    return {};
  }
  return key.substr(2);
}

// A key that is not a character to show or keep as it is: a key with a scan
// code, a letter key (only a line takes its plain form), or Esc (shown back,
// Esc would make the caller's terminal read the next echoed characters as a
// command).
inline bool IsNamedKey(std::string_view key) {
  return IsExtendedKey(key) || !LetterKeyText(key).empty() || key == "\x1b";
}

class KeyDecoder {
 public:
  // Takes one received byte; the keys it completes are queued.
  void Feed(unsigned char byte);
  // No byte came within the wait: a held sequence start ends as its key.
  void Pause();
  // True while the start of a sequence is held, waiting for more bytes or a
  // Pause().
  bool Holding() const { return state_ != State::Ground; }
  // The next complete key, or "" when none is queued.
  std::string NextKey();
  bool HasKey() const { return !keys_.empty(); }
  // Forgets what is held and queued (the caller's type-ahead is purged).
  void Clear();

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3 };
  void EndCsi(unsigned char final);
  void Emit(std::string key);

  State state_ = State::Ground;
  int firstNumber_ = 0;     // the first parameter of a CSI, when a number
  bool firstDone_ = false;  // a ';' or another byte ended the first parameter
  bool plainCsi_ = true;    // no parameter or intermediate byte yet
  bool onlyNumber_ = true;  // the parameters are one number's digits
  std::deque<std::string> keys_;
};

}  // namespace meridane
