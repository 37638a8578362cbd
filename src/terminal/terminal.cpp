#include "terminal/terminal.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "hostdata/dos_error.h"
#include "hostdata/dos_text_lines.h"

namespace meridane {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kBackspace = 8;
constexpr char kDelete = 127;
constexpr char kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";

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

std::string IdleEndLine(std::chrono::milliseconds limit) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  return " No key for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
         " - the call ends.";
}

Terminal::Terminal(std::unique_ptr<LocalConsole> console, Clock& clock)
    : console_(console ? std::move(console) : std::make_unique<LocalConsole>()),
      clock_(clock),
      port_(std::make_unique<ClosedPort>()) {}

Terminal::~Terminal() {
  // Whatever is still gathered goes out; no handler runs from here.
  port_->Flush();
  console_->Present();
}

void Terminal::AttachPort(std::unique_ptr<SerialPort> port, std::int16_t portNumber) {
  port_ = port ? std::move(port) : std::make_unique<ClosedPort>();
  portNumber_ = portNumber;
  PassDeadline();
}

void Terminal::ClosePort() {
  // The port goes away before its replacement is in place, so a handler
  // called from here would still find a port; none is.
  std::unique_ptr<SerialPort> old = std::exchange(port_, std::make_unique<ClosedPort>());
  portNumber_ = 0;
  old->Flush();
  old->Close();
}

void Terminal::SetUpColour(bool colorOn) {
  colorOn_ = colorOn;
  colourSequence_ = colorOn ? std::string(meridane::ColourSequence(Colour::Yellow)) : "";
}

void Terminal::SetColour(Colour colour) {
  if (!colorOn_) colour = Colour::Plain;
  console_->SetColour(LocalForeground(colour), 0);
  colourSequence_ = std::string(meridane::ColourSequence(colour));
}

void Terminal::WriteToPort(std::string_view text) {
  if (!Remote()) return;
  port_->WriteString(text);
  CheckCarrier();
  CheckPortDeadline();
}

void Terminal::SendText(std::string_view text) {
  if (Remote()) {
    if (!colourSequence_.empty()) WriteToPort(colourSequence_);
    if (!text.empty()) WriteToPort(text);
  }
  console_->Write(text);
}

void Terminal::NewLine() {
  WriteToPort(kLineEnd);
  console_->NewLine();
  if (pageLength == 0) return;
  if (lineCount < std::numeric_limits<std::int16_t>::max()) ++lineCount;
  if (nonstop) lineCount = 0;
  if (lineCount > pageLength) MorePrompt();
}

void Terminal::SendLine(std::string_view text) {
  SendText(text);
  NewLine();
}

void Terminal::MorePrompt() {
  SetColour(Colour::Yellow);
  SendText(kMorePrompt);
  PurgeInput();
  // The prompt takes any key; a filter the door set for its own next key is
  // kept for that key.
  std::string keptFilter = std::exchange(allowedKeys, "");
  const std::string key = UpperAZ(GetKey());
  allowedKeys = std::move(keptFilter);
  const bool shown = key != std::string(1, kCarriageReturn);
  if (shown) Echo(key);
  nonstop = key == "N";
  lineCount = 0;
  EraseChars(shown ? static_cast<int>(kMorePrompt.size()) + 1
                   : static_cast<int>(kMorePrompt.size()));
}

void Terminal::ClearScreen() {
  WriteToPort(std::string_view(&kFormFeed, 1));
  ClearLocalRows(1, 23);
  console_->Model().MoveCursor(1, 1);
  lineCount = 0;
}

void Terminal::ClearLocalRows(int first, int last) {
  console_->ClearRows(first, last);
}

void Terminal::EraseChars(int count) {
  for (int i = 0; i < count; ++i) {
    if (Remote()) {
      const bool sent =
          port_->WriteChar(kBackspace) && port_->WriteChar(' ') && port_->WriteChar(kBackspace);
      if (!sent) {
        // A port that raises the carrier loss on a refused character has it
        // acted on now; otherwise the next write or data check raises it.
        CheckCarrier();
        CheckPortDeadline();
        return;
      }
    }
    console_->EraseBack();
  }
}

void Terminal::Echo(std::string_view text) {
  WriteToPort(text);
  console_->Write(text);
}

void Terminal::Flush() {
  port_->Flush();
  CheckCarrier();
  CheckPortDeadline();
  console_->Present();
}

void Terminal::PurgeInput() {
  if (Remote()) port_->PurgeInput();
}

std::optional<std::string> Terminal::PollKey() {
  std::string local = console_->Keyboard().ReadKey();
  if (!Remote()) {
    if (local.empty()) return std::nullopt;
    return local;
  }
  // Remote: the caller's keys count; one pressed locally meanwhile is dropped.
  const bool waiting = port_->DataWaiting();
  CheckCarrier();
  CheckPortDeadline();
  if (!waiting || !Remote()) return std::nullopt;
  return std::string(1, static_cast<char>(port_->ReadChar()));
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
    WaitForInput(idleStep);
  }
}

std::optional<std::chrono::milliseconds> Terminal::CheckIdle(IdleWait& wait) {
  using std::chrono::milliseconds;
  if (idleLimit_ <= milliseconds(0) || !onIdle_ || idleFired_) return std::nullopt;
  if (suspended_) {
    // Held time is not idle time: the count starts again afterwards.
    wait = IdleWait{clock_.Monotonic()};
    return std::nullopt;
  }
  const milliseconds warnAfter =
      idleLimit_ > std::chrono::minutes(1) ? idleLimit_ - std::chrono::minutes(1) : idleLimit_ / 2;
  const milliseconds idle = clock_.Monotonic() - wait.since;
  if (idle >= idleLimit_) {
    idleFired_ = true;
    NoticeLine(IdleEndLine(idleLimit_));
    Flush();
    onIdle_();
    return std::nullopt;
  }
  if (!wait.warned && idle >= warnAfter) {
    wait.warned = true;
    NoticeLine(kIdleWarningLine);
  }
  return wait.since + (wait.warned ? idleLimit_ : warnAfter);
}

void Terminal::NoticeLine(std::string_view text) {
  std::string line(kLineEnd);
  line += text;
  line += kLineEnd;
  WriteToPort(line);
  console_->NewLine();
  console_->Write(text);
  console_->NewLine();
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

namespace {

// How much of a screen is read at a time, and the most of one line held
// before its part so far is sent: a screen of any size, even one line
// without an end, costs no more memory than these.
constexpr std::size_t kScreenBlock = 64 * 1024;
constexpr std::size_t kMostHeldOfALine = 64 * 1024;

}  // namespace

// The lines of a screen as the blocks of its file come in: CR LF, a lone LF
// or a lone CR ends a line, a last line needs no end, ^Z ends the text.
class Terminal::ScreenLines {
 public:
  explicit ScreenLines(Terminal& terminal) : t_(terminal) {}

  // False once the text has ended (^Z).
  bool Feed(std::string_view block) {
    held_.append(block);
    std::size_t start = 0;
    for (std::size_t i = 0; i < held_.size(); ++i) {
      const char c = held_[i];
      if (c == kEndOfText) {
        held_ = held_.substr(start, i - start);
        Finish();
        return false;
      }
      if (c != '\r' && c != '\n') continue;
      // A CR at the end of what has come may be the first half of CR LF.
      if (c == '\r' && i + 1 == held_.size()) break;
      EndLine(std::string_view(held_).substr(start, i - start));
      if (c == '\r' && held_[i + 1] == '\n') ++i;
      start = i + 1;
    }
    held_.erase(0, start);
    if (held_.size() > kMostHeldOfALine && held_.back() != '\r') {
      SendPart(held_);
      held_.clear();
    }
    return true;
  }

  // The end of the file: a last line without a line end (or with a lone CR).
  void Finish() {
    if (!held_.empty() && held_.back() == '\r') held_.pop_back();
    if (!held_.empty() || partSent_) EndLine(held_);
    held_.clear();
  }

 private:
  void SendPart(std::string_view text) {
    t_.SetColour(Colour::Cyan);
    t_.SendText(text);
    partSent_ = true;
  }
  void EndLine(std::string_view rest) {
    if (!partSent_ || !rest.empty()) SendPart(rest);
    partSent_ = false;
    t_.NewLine();
  }

  Terminal& t_;
  std::string held_;
  bool partSent_ = false;  // the line's start has been sent already
};

int Terminal::ShowTextFile(const DosFiles& files, std::string_view path) {
  ScreenLines lines(*this);
  bool ended = false;
  const int error = files.ForEachBlock(
      path,
      [&](std::string_view block) {
        ended = !lines.Feed(block);
        return !ended;
      },
      kScreenBlock);
  if (error != 0) {
    if (onError_) onError_(TrapNumberForDosError(error), error);
    return error;
  }
  if (!ended) lines.Finish();
  NewLine();
  AnyKeyPause();
  return 0;
}

void Terminal::ArmCarrierLost(std::function<void()> handler) {
  onCarrierLost_ = std::move(handler);
  carrierFired_ = false;
}

void Terminal::SetTimeLimit(std::chrono::milliseconds deadline, std::function<void()> handler) {
  deadline_ = deadline;
  onTimeExpired_ = std::move(handler);
  timeFired_ = false;
  PassDeadline();
}

void Terminal::SetIdleLimit(std::chrono::milliseconds limit, std::function<void()> handler) {
  idleLimit_ = limit;
  onIdle_ = std::move(handler);
  idleFired_ = false;
}

void Terminal::ArmErrorTrap(std::function<void(int trapNumber, int dosError)> handler) {
  onError_ = std::move(handler);
}

void Terminal::ArmInputEnded(std::function<void()> handler) {
  onInputEnded_ = std::move(handler);
}

void Terminal::Suspend() {
  suspended_ = true;
  PassDeadline();
}

void Terminal::Resume() {
  suspended_ = false;
  PassDeadline();
  CheckCarrier();
}

void Terminal::PassDeadline() {
  const bool live = deadline_ && onTimeExpired_ && !timeFired_ && !suspended_;
  port_->SetDeadline(clock_, live ? deadline_ : std::nullopt);
}

void Terminal::CheckPortDeadline() {
  if (port_->DeadlineReached()) CheckDeadline();
}

void Terminal::CheckCarrier() {
  if (suspended_ || carrierFired_ || !onCarrierLost_) return;
  if (!Remote() || !port_->CarrierLost()) return;
  carrierFired_ = true;
  onCarrierLost_();
}

void Terminal::CheckDeadline() {
  if (suspended_ || timeFired_ || !onTimeExpired_ || !deadline_) return;
  if (clock_.Monotonic() < *deadline_) return;
  timeFired_ = true;
  PassDeadline();
  onTimeExpired_();
}

}  // namespace meridane
