// A caller played from a script, for tests of everything above the port: the
// keys the caller types are queued in, every byte the door sends is captured,
// and the carrier can be dropped at a chosen moment.
//
// Keys come in two ways. Typed ahead (the constructor, Feed()): already
// received, so a purge before a question discards them. Answers (Answer()):
// each arrives only when the door finds nothing waiting, the way a caller
// types once the question is on the screen; a purge never reaches them. When
// both run out and the door asks for more, the caller counts as having hung up
// (unless told to wait), so a test that asks for one key too many ends in the
// carrier-lost path instead of waiting forever.
//
// Also a scripted local keyboard: keys pressed at once or at a chosen moment
// of a test clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "calendar/clock.h"
#include "terminal/caller_port.h"
#include "terminal/local_keyboard.h"

namespace meridane::testing {

class ScriptedPort final : public SerialPort {
 public:
  explicit ScriptedPort(std::string keys = "", std::string identification = "Scripted caller")
      : keys_(std::move(keys)), identification_(std::move(identification)) {}

  // More keys, received now.
  void Feed(std::string_view keys) { keys_.append(keys); }
  // Keys typed once the door waits for them; each call is one answer.
  void Answer(std::string keys) { answers_.push_back(std::move(keys)); }
  // The line drops once `count` bytes in all have been sent: the byte that
  // would be number count + 1 is refused.
  void DropCarrierAfterWritten(std::size_t count) { dropAfter_ = count; }
  // The line drops now.
  void DropCarrier() { dropAfter_ = written_.size(); }
  // The line is found gone when the gathered output is next sent, as a port
  // that gathers its writes finds it.
  void DropCarrierAtNextFlush() { dropAtFlush_ = true; }
  // When false, running out of keys is not a hang-up: nothing is waiting.
  void SetHangUpWhenExhausted(bool hangUp) { hangUpWhenExhausted_ = hangUp; }

  // Everything sent so far, and the same emptied for the next step.
  const std::string& Written() const { return written_; }
  std::string TakeWritten();
  // Received keys not yet read (answers not counted).
  std::string_view Unread() const { return std::string_view(keys_).substr(readPos_); }
  std::size_t AnswersLeft() const { return answers_.size(); }

  int closeCalls = 0;
  int purgeCalls = 0;
  int flushCalls = 0;
  // Bytes written since the last Flush() (what a gathering port holds).
  std::size_t unflushed = 0;

  void Close() override { ++closeCalls; }
  void PurgeInput() override;
  bool DataWaiting() override;
  unsigned char ReadChar() override;
  bool WriteChar(unsigned char c) override;
  void WriteString(std::string_view text) override;
  void Flush() override;
  std::string Identification() const override { return identification_; }

 private:
  bool LineDown() const { return written_.size() >= dropAfter_; }

  std::string keys_;
  std::size_t readPos_ = 0;
  std::deque<std::string> answers_;
  std::string written_;
  std::size_t dropAfter_ = std::numeric_limits<std::size_t>::max();
  bool hangUpWhenExhausted_ = true;
  bool dropAtFlush_ = false;
  std::string identification_;
};

// Keys for the local keyboard, each taken by one ReadKey(). A key given with a
// moment is pressed only once `clock` has reached it (Clock::Monotonic()).
class ScriptedKeyboard final : public LocalKeyboard {
 public:
  explicit ScriptedKeyboard(const Clock* clock = nullptr) : clock_(clock) {}

  void Press(std::string key) { keys_.push_back({std::chrono::milliseconds(0), std::move(key)}); }
  void PressAt(std::chrono::milliseconds at, std::string key) {
    keys_.push_back({at, std::move(key)});
  }
  std::size_t Left() const { return keys_.size(); }
  // No key comes after the ones pressed so far, like standard input at its end.
  void EndInput() { ended_ = true; }
  int reads = 0;

  std::string ReadKey() override;
  bool Ended() const override { return ended_ && keys_.empty(); }

 private:
  const Clock* clock_;
  bool ended_ = false;
  std::deque<std::pair<std::chrono::milliseconds, std::string>> keys_;
};

}  // namespace meridane::testing
