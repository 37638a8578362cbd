// The sysop's local console: the 80x25 screen model the door always keeps,
// where that screen is shown, and where the local keys come from. The door
// chooses the place once at start-up (OpenLocalConsole does it by the rules
// below); everything else only writes through this object and reads its keys.
//
// - Shown on a terminal (the local call's own terminal, or the device named by
//   MERIDANE_CONSOLE for a remote call): the model is drawn there with its 16
//   foreground colours and the PC glyphs as their Unicode equivalents, and the
//   keyboard decodes function and cursor keys. The terminal's settings are put
//   back by Restore(), by the destructor, and from a signal handler by
//   RestoreFromSignal() (see ConsoleRescue).
// - A stream (a local call whose standard input and output are not a
//   terminal): keys are read from the input as bytes; what the door writes to
//   the screen goes to the output as UTF-8 text with ANSI colours, line by
//   line (the status rows and cursor placement are not part of it).
// - Headless: the model is kept, nothing is shown, no key is ever pressed.
//
// Drawing is not done per byte: Present() brings the shown screen up to date,
// and the terminal layer calls it before every wait.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hostdata/environment.h"
#include "terminal/console_model.h"
#include "terminal/local_keyboard.h"

namespace meridane {

enum class ConsoleKind { Headless, Stream, Terminal };

// How a shown console is drawn and put back; internal to the console.
class ConsoleDisplay;

class LocalConsole {
 public:
  // Headless: no key is ever pressed.
  LocalConsole();
  // Headless, with keys from `keyboard` (a scripted keyboard in tests).
  explicit LocalConsole(std::unique_ptr<LocalKeyboard> keyboard);
  // Shows the screen on the terminal at `inFd` (keys) and `outFd` (drawing),
  // of terminal type `termType` (TERM). The descriptors are not owned unless
  // `ownsFd` (then `inFd`, which must equal `outFd`, is closed at the end).
  // Returns nothing and sets `error` when the terminal cannot be used (the
  // descriptors are then left open and as they were).
  static std::unique_ptr<LocalConsole> OnTerminal(int inFd, int outFd, const std::string& termType,
                                                  bool ownsFd, std::string& error);
  // Keys as bytes from `inFd`, the screen as text to `outFd`; not owned.
  static std::unique_ptr<LocalConsole> OnStreams(int inFd, int outFd);

  ~LocalConsole();
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  ConsoleKind Kind() const;

  // The screen as the door keeps it. Parts that draw fixed places (the status
  // rows) may write to it directly; those writes are shown by a terminal at
  // the next Present() but are not part of a stream's text.
  ConsoleModel& Model() { return model_; }
  const ConsoleModel& Model() const { return model_; }
  LocalKeyboard& Keyboard() { return *keyboard_; }

  // The text window's output, on the model and on a stream alike.
  void SetColour(int foreground, int background);
  void Write(std::string_view text);
  void NewLine();
  // Write(glyphs) then NewLine(), for a text of glyphs alone (no CR or LF).
  void WriteLine(std::string_view glyphs);
  // One column back, a blank, one column back: the local half of erasing a
  // typed character.
  void EraseBack();
  void ClearRows(int first, int last);

  // A line meant for the sysop alone: written on the local screen (text and
  // line end, in the current colour) and, when a copy descriptor is set,
  // also there as one line of UTF-8 text.
  void SysopLine(std::string_view text);
  // Where sysop lines are copied (standard error, 2), or -1 for nowhere. The
  // door decides; see SysopCopyWanted.
  void SetSysopCopy(int fd) { sysopCopyFd_ = fd; }

  // Brings the shown screen up to date (draws the model's changes, sends a
  // stream's gathered text). Cheap when nothing changed.
  void Present();
  // Puts the terminal back as it was found and stops showing; later output
  // only changes the model. Safe to call twice.
  void Restore();
  // The same from a signal handler: only async-signal-safe calls (tcsetattr,
  // write), no allocation. Does nothing when nothing is shown.
  void RestoreFromSignal() const noexcept;

  // The descriptor the screen is shown on, -1 when headless.
  int OutputDescriptor() const;

  // The screen is the sysop's window on a remote call (MERIDANE_CONSOLE),
  // not the caller's own terminal.
  bool WatchesRemoteCall() const { return watchesRemoteCall_; }
  void SetWatchesRemoteCall() { watchesRemoteCall_ = true; }

 private:
  ConsoleModel model_;
  std::unique_ptr<ConsoleDisplay> display_;
  std::unique_ptr<LocalKeyboard> keyboard_;
  int sysopCopyFd_ = -1;
  bool watchesRemoteCall_ = false;
};

struct LocalConsoleChoice {
  std::unique_ptr<LocalConsole> console;  // never null
  // Why the wanted terminal could not be used (empty when it could): for the
  // door to tell the sysop once the console is up.
  std::string warning;
};

// Where the door's console goes. A local call: the terminal on standard input
// and output when both are terminals (TERM from `environment`), else the
// streams of standard input and output. A remote call: the terminal device
// named by MERIDANE_CONSOLE, when set; else headless. A terminal that cannot
// be used leaves the console headless (or, for a local call, on the streams)
// with a warning.
LocalConsoleChoice OpenLocalConsole(bool localCall, const Environment& environment);

// Whether sysop lines should also go to standard error: it is open, it is not
// the caller's connection (in a remote call: not the same file as standard
// output) and not the shown console.
bool SysopCopyWanted(bool remoteCall, const LocalConsole& console);

// Puts the shown console back when the door is killed by a crash signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or by SIGTERM or SIGHUP when
// those are not blocked: the handler restores the terminal and the signal then
// takes its default course. One console at a time; the previous handlers are
// put back when this goes away. The console must outlive this object.
class ConsoleRescue {
 public:
  explicit ConsoleRescue(const LocalConsole& console);
  ~ConsoleRescue();
  ConsoleRescue(const ConsoleRescue&) = delete;
  ConsoleRescue& operator=(const ConsoleRescue&) = delete;

  static constexpr std::size_t kSignals = 7;

 private:
  struct sigaction previous_[kSignals];
};

}  // namespace meridane
