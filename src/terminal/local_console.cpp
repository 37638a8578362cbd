/*
 * Keeps the screen model as the full record of the local screen and passes output on to a display
 * when there is one. Text output changes the model first and then goes to the display with the
 * model's colour; Present() later lets the display catch up from the model. A null display_ means
 * headless, so it is tested before use. OpenLocalConsole() picks terminal, streams or headless,
 * and ConsoleRescue lets a signal handler reach the console through one process-wide pointer.
 */
#include "terminal/local_console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "terminal/console_display.h"
#include "terminal/cp437.h"
#include "terminal/curses_display.h"
#include "terminal/quiet_write.h"
#include "terminal/stream_display.h"

namespace meridane {

LocalConsole::LocalConsole() : keyboard_(std::make_unique<NoKeyboard>()) {}

// A null keyboard is replaced here, so Keyboard() can dereference keyboard_ without a test.
LocalConsole::LocalConsole(std::unique_ptr<LocalKeyboard> keyboard)
    : keyboard_(keyboard ? std::move(keyboard) : std::make_unique<NoKeyboard>()) {}

std::unique_ptr<LocalConsole> LocalConsole::OnTerminal(int inFd, int outFd,
                                                       const std::string& termType, bool ownsFd,
                                                       std::string& error) {
  std::unique_ptr<CursesDisplay> display =
      CursesDisplay::Open(inFd, outFd, termType, ownsFd, error);
  if (!display) return nullptr;
  // MakeKeyboard() has to be called before the move below empties display.
  auto console = std::make_unique<LocalConsole>(display->MakeKeyboard());
  console->display_ = std::move(display);
  return console;
}

std::unique_ptr<LocalConsole> LocalConsole::OnStreams(int inFd, int outFd) {
  auto console = std::make_unique<LocalConsole>(std::make_unique<ByteKeyboard>(inFd));
  console->display_ = std::make_unique<StreamDisplay>(outFd);
  return console;
}

LocalConsole::~LocalConsole() {
  // The keyboard of a terminal display reads through it, so it goes first.
  keyboard_.reset();
  Restore();
}

ConsoleKind LocalConsole::Kind() const {
  return display_ ? display_->Kind() : ConsoleKind::Headless;
}

void LocalConsole::SetColour(int foreground, int background) {
  model_.SetColour(foreground, background);
}

void LocalConsole::Write(std::string_view text) {
  model_.Write(text);
  if (display_) display_->Text(text, model_.Attribute());
}

void LocalConsole::NewLine() {
  model_.NewLine();
  if (display_) display_->LineEnd();
}

void LocalConsole::WriteLine(std::string_view glyphs) {
  model_.WriteLine(glyphs);
  if (display_) {
    display_->Text(glyphs, model_.Attribute());
    display_->LineEnd();
  }
}

// With "ab" typed from column 0, the model's cursor goes from 2 to 1, the blank over the b takes
// it to 2 again, and the last step leaves it at 1.
void LocalConsole::EraseBack() {
  model_.CursorLeft();
  model_.Write(" ");
  model_.CursorLeft();
  if (display_) display_->EraseBack();
}

// Changes the model alone: a terminal shows the cleared rows at the next Present(), and no text is
// sent for them.
void LocalConsole::ClearRows(int first, int last) {
  model_.ClearRows(first, last);
}

void LocalConsole::SysopLine(std::string_view text) {
  Write(text);
  NewLine();
  // The screen takes the text as PC characters; only this copy is converted.
  if (sysopCopyFd_ >= 0) QuietWrite(sysopCopyFd_, Cp437ToUtf8(text) + "\n");
}

void LocalConsole::Present() {
  if (display_) display_->Present(model_);
}

void LocalConsole::Restore() {
  if (!display_) return;
  // Draws the last changes before the terminal is given back. display_ stays set, so Kind() and
  // OutputDescriptor() still ask it afterwards.
  display_->Present(model_);
  display_->Restore();
}

// No Present() here, unlike Restore(): the signal may have stopped the door halfway through
// changing the model.
void LocalConsole::RestoreFromSignal() const noexcept {
  if (display_) display_->RestoreFromSignal();
}

int LocalConsole::OutputDescriptor() const {
  return display_ ? display_->OutputDescriptor() : -1;
}

namespace {

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

std::string TermType(const Environment& environment) {
  std::string type = environment.GetOrEmpty("TERM");
  return type.empty() ? "xterm" : type;
}

// Compares device and inode, so two descriptors on one file match though their numbers differ; a
// failed fstat counts as different.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

LocalConsoleChoice OpenLocalConsole(bool localCall, const Environment& environment) {
  LocalConsoleChoice choice;
  if (localCall) {
    if (IsTerminal(STDIN_FILENO) && IsTerminal(STDOUT_FILENO)) {
      std::string error;
      choice.console = LocalConsole::OnTerminal(STDIN_FILENO, STDOUT_FILENO, TermType(environment),
                                                false, error);
      if (choice.console) return choice;
      choice.warning = "The local screen cannot be drawn (" + error + "); it is written as text.";
    }
    choice.console = LocalConsole::OnStreams(STDIN_FILENO, STDOUT_FILENO);
    return choice;
  }

  const std::string device = environment.GetOrEmpty("MERIDANE_CONSOLE");
  if (!device.empty()) {
    // Not made the controlling terminal, and not held up by a device that
    // waits for its carrier on open.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      choice.warning = "MERIDANE_CONSOLE " + device + " cannot be opened: " + std::strerror(errno);
    } else if (!IsTerminal(fd)) {
      close(fd);
      choice.warning = "MERIDANE_CONSOLE " + device + " is not a terminal.";
    } else {
      // The non-blocking flag was wanted for the open alone; left on, a write to a busy device
      // could fail instead of waiting.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::string error;
      choice.console = LocalConsole::OnTerminal(fd, fd, TermType(environment), true, error);
      if (choice.console) {
        choice.console->SetWatchesRemoteCall();
        return choice;
      }
      // OnTerminal() leaves fd open when it fails, even with ownsFd true, so it is closed here
      // before going on headless.
      close(fd);
      choice.warning = "MERIDANE_CONSOLE " + device + " cannot be drawn on (" + error + ").";
    }
  }
  choice.console = std::make_unique<LocalConsole>();
  return choice;
}

bool SysopCopyWanted(bool remoteCall, const LocalConsole& console) {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) return false;
  // With 2>&1 on a remote call, the sysop's lines would otherwise reach the caller.
  if (remoteCall && SameFile(STDERR_FILENO, STDOUT_FILENO)) return false;
  const int shown = console.OutputDescriptor();
  if (shown >= 0 && SameFile(STDERR_FILENO, shown)) return false;
  return true;
}

namespace {

// A signal handler can reach the console only through the process, so the one
// console being rescued is kept here while a ConsoleRescue lives.
std::atomic<const LocalConsole*> rescuedConsole{nullptr};

// previous_[i] holds the old action of entry i, so both loops in ConsoleRescue must use this same
// order.
constexpr int kRescuedSignals[ConsoleRescue::kSignals] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                                          SIGABRT, SIGTERM, SIGHUP};

void RescueHandler(int signal) {
  if (const LocalConsole* console = rescuedConsole.load()) console->RestoreFromSignal();
  // The handler was reset on entry, so the signal now takes its default
  // course: the process ends as it would have without a console.
  raise(signal);
}

}  // namespace

ConsoleRescue::ConsoleRescue(const LocalConsole& console) {
  // Stored before the first handler is installed, so a signal arriving between two sigaction calls
  // already finds the console.
  rescuedConsole.store(&console);
  struct sigaction action {};
  action.sa_handler = RescueHandler;
  // SA_RESETHAND puts the default action back as the handler is entered, so its raise() cannot
  // call it again; SA_NODEFER leaves the signal unblocked, so that raise() takes effect at once.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals; ++i) {
    sigaction(kRescuedSignals[i], &action, &previous_[i]);
  }
}

// The old handlers go back before the pointer is cleared, so RescueHandler finds the console for
// as long as it is installed.
ConsoleRescue::~ConsoleRescue() {
  for (std::size_t i = 0; i < kSignals; ++i) {
    sigaction(kRescuedSignals[i], &previous_[i], nullptr);
  }
  rescuedConsole.store(nullptr);
}

}  // namespace meridane
