// The sysop's keyboard, read without ever waiting. A key comes back as the
// text the door handles: one character (0-255, in the PC character set), or
// two for a function or cursor key, character 0 followed by the key's PC scan
// code (F1 "\0;", cursor up "\0H"). Keys the door cannot name are dropped.
#pragma once

#include <string>
#include <string_view>

namespace meridane {

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  LocalKeyboard() = default;
  LocalKeyboard(const LocalKeyboard&) = delete;
  LocalKeyboard& operator=(const LocalKeyboard&) = delete;

  // The next key pressed, or "" when none is waiting. Never blocks.
  virtual std::string ReadKey() = 0;
  // A descriptor that becomes readable when a key may be waiting, for the
  // door's waits; -1 when no key can ever come (none is shown, or the
  // keyboard has gone away).
  virtual int WaitDescriptor() const { return -1; }
  // True once no key can ever come again: the input has ended, or there is
  // no keyboard at all.
  virtual bool Ended() const { return false; }
};

// No keyboard at all: no key is ever pressed.
class NoKeyboard final : public LocalKeyboard {
 public:
  std::string ReadKey() override { return ""; }
  bool Ended() const override { return true; }
};

// Keys read as bytes from a descriptor that is not a terminal (the local
// caller's standard input when it is a pipe or a file): every byte is one key,
// nothing is decoded. At end of input, or when reading fails, no key comes any
// more and WaitDescriptor() turns -1, so a wait never spins on a spent input.
// The descriptor is not owned; its flags are left as they were.
class ByteKeyboard final : public LocalKeyboard {
 public:
  explicit ByteKeyboard(int fd) : fd_(fd) {}
  std::string ReadKey() override;
  int WaitDescriptor() const override { return fd_; }
  bool Ended() const override { return fd_ < 0 && position_ >= buffered_.size(); }

 private:
  int fd_;
  std::string buffered_;
  std::size_t position_ = 0;
};

// PC scan codes for the keys a terminal keyboard can give. kScanNone is a key
// the door has no name for (Shift-F5, Alt-x): still a key, never a character.
inline constexpr unsigned char kScanNone = 0;
inline constexpr unsigned char kScanF1 = 59;  // F1-F10 are 59-68
inline constexpr unsigned char kScanF11 = 133;
inline constexpr unsigned char kScanF12 = 134;
inline constexpr unsigned char kScanHome = 71;
inline constexpr unsigned char kScanUp = 72;
inline constexpr unsigned char kScanPageUp = 73;
inline constexpr unsigned char kScanLeft = 75;
inline constexpr unsigned char kScanRight = 77;
inline constexpr unsigned char kScanEnd = 79;
inline constexpr unsigned char kScanDown = 80;
inline constexpr unsigned char kScanPageDown = 81;
inline constexpr unsigned char kScanInsert = 82;
inline constexpr unsigned char kScanDelete = 83;

// The two-character key for a scan code.
inline std::string ExtendedKey(unsigned char scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

// Whether `key` is a key with a scan code rather than a character typed.
inline bool IsExtendedKey(std::string_view key) {
  return key.size() == 2 && key[0] == '\0';
}

}  // namespace meridane
