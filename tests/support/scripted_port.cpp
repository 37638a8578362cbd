/*
 * Plays the caller's end of the line from memory: input comes from a key buffer refilled from
 * queued answers, output collects until the test takes it, and carrier loss can be set off by
 * either side.
 */
#include "support/scripted_port.h"

namespace meridane::testing {

std::string ScriptedPort::TakeWritten() {
  std::string taken = std::move(written_);
  written_.clear();
  // The limit counts from the start of `written_`, so it shrinks by what is taken: 10 less 4 taken
  // leaves 6. The maximum value means no limit.
  if (dropAfter_ != std::numeric_limits<std::size_t>::max()) {
    dropAfter_ = dropAfter_ > taken.size() ? dropAfter_ - taken.size() : 0;
  }
  return taken;
}

void ScriptedPort::PurgeInput() {
  ++purgeCalls;
  readPos_ = keys_.size();
}

bool ScriptedPort::DataWaiting() {
  if (CarrierLost()) return false;
  // The next answer is released only when all earlier keys are read, so PurgeInput cannot discard
  // answers still queued.
  if (readPos_ >= keys_.size() && !answers_.empty()) {
    keys_.append(answers_.front());
    answers_.pop_front();
  }
  if (LineDown() || (readPos_ >= keys_.size() && hangUpWhenExhausted_)) {
    RaiseCarrierLost();
    return false;
  }
  return readPos_ < keys_.size();
}

unsigned char ScriptedPort::ReadChar() {
  if (readPos_ >= keys_.size()) return 0;
  return static_cast<unsigned char>(keys_[readPos_++]);
}

bool ScriptedPort::WriteChar(unsigned char c) {
  if (CarrierLost() || LineDown()) return false;
  written_.push_back(static_cast<char>(c));
  ++unflushed;
  return true;
}

void ScriptedPort::WriteString(std::string_view text) {
  for (char c : text) {
    if (!WriteChar(static_cast<unsigned char>(c))) {
      RaiseCarrierLost();
      return;
    }
  }
}

void ScriptedPort::Flush() {
  ++flushCalls;
  unflushed = 0;
  if (dropAtFlush_) {
    dropAfter_ = written_.size();
    RaiseCarrierLost();
  }
}

std::string ScriptedKeyboard::ReadKey() {
  ++reads;
  if (keys_.empty()) return "";
  // A key not yet due also holds back those behind it.
  if (clock_ != nullptr && clock_->Monotonic() < keys_.front().first) return "";
  std::string key = std::move(keys_.front().second);
  keys_.pop_front();
  return key;
}

}  // namespace meridane::testing
