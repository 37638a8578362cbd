// Terminal's input: keys and lines from the caller, the waits for them, the
// more prompt and the pauses.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "terminal/control_bytes.h"
#include "terminal/terminal.h"

namespace meridane {
namespace {

// Upper case for the letters a-z only; PC letters above 127 stay as they are.
std::string UpperAZ(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

int SecondOfDay(const LocalDateTime& now) {
  return (now.hour * 60 + now.minute) * 60 + now.second;
}

}  // namespace

void Terminal::MorePrompt() {
  SetColour(Colour::Yellow);
  SendText(kMorePrompt);
  PurgeInput();
  // The prompt takes any key; a filter the door set for its own next key is
  // kept for that key.
  std::string keptFilter = std::exchange(allowedKeys, "");
  const std::string key = UpperAZ(GetKey());
  allowedKeys = std::move(keptFilter);
  const bool shown = key != std::string(1, kCarriageReturn) && !IsNamedKey(key);
  if (shown) Echo(key);
  nonstop = key == "N";
  lineCount = 0;
  EraseChars(shown ? static_cast<int>(kMorePrompt.size()) + 1
                   : static_cast<int>(kMorePrompt.size()));
}

void Terminal::PurgeInput() {
  keys_.Clear();
  if (Remote()) port_->PurgeInput();
}

std::optional<std::string> Terminal::PollKey() {
  std::string local = console_->Keyboard().ReadKey();
  if (!Remote()) {
    if (local.empty()) return std::nullopt;
    return local;
  }
  // Remote: the caller's keys count; one pressed locally meanwhile is dropped.
  while (!keys_.HasKey()) {
    const bool waiting = port_->DataWaiting();
    CheckCarrier();
    CheckPortDeadline();
    if (!Remote()) return std::nullopt;
    if (!waiting) {
      if (!keys_.Holding() || clock_.Monotonic() - lastByteAt_ < kEscapeWait) return std::nullopt;
      keys_.Pause();
      break;
    }
    keys_.Feed(port_->ReadChar());
    lastByteAt_ = clock_.Monotonic();
  }
  return keys_.NextKey();
}

std::string Terminal::GetKey() {
  IdleWait idle{clock_.Monotonic()};
  for (;;) {
    CheckDeadline();
    const std::optional<std::chrono::milliseconds> idleStep = CheckIdle(idle);
    if (std::optional<std::string> key = PollKey()) {
      // Any key shows that the caller is there, one the filter drops too.
      idle = IdleWait{clock_.Monotonic()};
      if (allowedKeys.empty()) return *key;
      std::string upper = UpperAZ(*key);
      if (allowedKeys.find(upper) != std::string::npos) {
        allowedKeys.clear();
        return upper;
      }
      continue;
    }
    std::optional<std::chrono::milliseconds> wakeAt = idleStep;
    if (keys_.Holding()) {
      const std::chrono::milliseconds rest = lastByteAt_ + kEscapeWait;
      wakeAt = wakeAt ? std::min(*wakeAt, rest) : rest;
    }
    WaitForInput(wakeAt);
  }
}

void Terminal::WaitForInput(std::optional<std::chrono::milliseconds> until) {
  Flush();
  std::vector<int> descriptors;
  descriptors.push_back(console_->Keyboard().WaitDescriptor());
  if (Remote()) {
    if (port_->CarrierLost()) {
      // A caller who has gone cannot answer, so a loss held while the events
      // are suspended is acted on here rather than waiting without end.
      if (onCarrierLost_ && !carrierFired_) {
        carrierFired_ = true;
        onCarrierLost_();
      }
    } else {
      descriptors.push_back(port_->WaitDescriptor());
    }
  }
  std::optional<std::chrono::milliseconds> wakeAt = until;
  if (deadline_ && onTimeExpired_ && !timeFired_ && !suspended_) {
    wakeAt = wakeAt ? std::min(*wakeAt, *deadline_) : *deadline_;
  }
  std::chrono::milliseconds timeout(-1);
  if (wakeAt) timeout = std::max(std::chrono::milliseconds(0), *wakeAt - clock_.Monotonic());
  if (!Remote() && console_->Keyboard().Ended() && onInputEnded_ && !inputEndFired_) {
    inputEndFired_ = true;
    onInputEnded_();
  }
  clock_.Wait(descriptors, timeout);
}

std::string Terminal::GetLine() {
  allowedKeys.clear();
  std::string line;
  for (;;) {
    std::string key = GetKey();
    if (key == std::string(1, kDelete)) key = std::string(1, kBackspace);
    if (key == std::string(1, kBackspace)) {
      if (!line.empty()) {
        EraseChars(1);
        line.pop_back();
      }
      continue;
    }
    // A letter no PC byte stands for is kept, and shown, as its plain form.
    if (const std::string_view plain = LetterKeyText(key); !plain.empty()) {
      key = std::string(plain);
    }
    // The line is edited at its end only, so no cursor key has work to do.
    if (IsNamedKey(key)) continue;
    if (key == std::string(1, kCarriageReturn)) {
      WriteToPort(kLineEnd);
      console_->NewLine();
      upperCaseInput = false;
      return line;
    }
    if (upperCaseInput) key = UpperAZ(std::move(key));
    if (line.size() + key.size() > kMaxLineLength) continue;
    Echo(key);
    line += key;
  }
}

void Terminal::AnyKeyPause() {
  NewLine();
  SetColour(Colour::Yellow);
  SendText(kAnyKeyLine);
  std::string keptFilter = std::exchange(allowedKeys, "");
  GetKey();
  allowedKeys = std::move(keptFilter);
}

void Terminal::PauseSeconds(int seconds) {
  Flush();
  while (seconds > 0) {
    // One step: until the wall clock's whole second changes. Only the time is
    // waited on; a key pressed meanwhile is looked at when the step ends.
    const int start = SecondOfDay(clock_.Now());
    for (;;) {
      const LocalDateTime now = clock_.Now();
      if (SecondOfDay(now) != start) break;
      clock_.Wait({}, std::chrono::milliseconds(std::max(1, 1000 - now.millisecond)));
    }
    --seconds;
    if (!console_->Keyboard().ReadKey().empty()) seconds = 0;
  }
}

}  // namespace meridane
