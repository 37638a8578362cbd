// The caller's terminal: every byte the caller sees and every key the caller
// types passes through here, and everything the caller sees is shown on the
// sysop's local console as well. The door's logic above never asks whether
// the caller is local or remote: with port number 0 nothing goes to or comes
// from the port and the local keyboard is the caller's keyboard.
//
// Events. The door arms handlers that never return (they unwind to the door's
// end by throwing); the terminal calls them at fixed points and never catches
// what they throw:
// - carrier lost (armed for a remote caller only): checked right after every
//   port call that can find the caller gone (DataWaiting, WriteString,
//   WriteChar, Flush). The rest of the output operation under way does not
//   happen (a text the port refused is not shown locally either). A wait for
//   a key cannot be answered by a caller who has gone, so a loss held while
//   the events are suspended is acted on when such a wait would begin.
// - time limit: a deadline on Clock::Monotonic(). A wait for a key under way
//   when it comes ends, and every later one ends at once, by calling the
//   handler.
// - idle limit: no key for that long during one wait for a key (GetKey, and
//   so GetLine, the any-key pause and the more prompt). Kept per wait: the
//   clock starts when a wait begins and again at every key the caller sends,
//   so the door's own pauses and the authoriser's run never count. One
//   warning line goes to the caller a minute before the end (half-way with a
//   limit of a minute or less), then a closing line and the handler. The
//   warning names the time it leaves, and the end comes that long after the
//   warning was given, even when the door looked late.
// - error trap: ShowTextFile of a screen that cannot be read.
// Suspend() holds the carrier loss, the time limit and the idle limit while the door
// runs the authoriser or writes its files; Resume() acts on a loss held
// meanwhile. Each handler is called at most once.
//
// Waiting costs no processor time: GetKey, the more prompt and PauseSeconds
// sleep in Clock::Wait on the port's and the keyboard's descriptors (or on the
// time alone). Before every wait and pause the gathered output is flushed to
// the port and the local screen is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "hostdata/dos_files.h"
#include "terminal/caller_port.h"
#include "terminal/colour.h"
#include "terminal/key_decoder.h"
#include "terminal/local_console.h"

namespace meridane {

// The longest line GetLine keeps; further characters are neither echoed nor
// kept, so a caller cannot grow the door's memory without end.
inline constexpr std::size_t kMaxLineLength = 255;

// How long the terminal waits after an Esc, or after the start of an escape
// sequence, for the rest of a cursor or function key before it takes what it
// holds as the key (a lone Esc). Longer than the gap between the bytes of one
// key on a slow line (a byte takes 33 ms at 300 bits a second), shorter than
// a caller would notice.
inline constexpr std::chrono::milliseconds kEscapeWait{200};

// Back to the terminal's own colours and attributes, sent as the line is
// handed back.
inline constexpr std::string_view kResetAttributes = "\x1b[0m";

inline constexpr std::string_view kMorePrompt = " [C]ontinue, [S]top, [N]onstop: ";
inline constexpr std::string_view kAnyKeyLine = "                     [ any key to continue ]";
inline constexpr std::string_view kIdleWarningLine =
    " Are you still there? Without a key the call ends in a minute.";
// The warning for `left` until the end: kIdleWarningLine for a minute, else
// " Are you still there? Without a key the call ends in 30 seconds." (whole
// minutes above one as minutes, anything else in seconds, rounded up).
std::string IdleWarningLine(std::chrono::milliseconds left);
// " No key for 5 minutes - the call ends."
std::string IdleEndLine(std::chrono::milliseconds limit);

class Terminal {
 public:
  // Starts local (port number 0, a closed port), colour off, no paging.
  Terminal(std::unique_ptr<LocalConsole> console, Clock& clock);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // --- The connection.
  // Takes the port that the serial set-up opened. Port number 0 is local:
  // the port is then never written or read.
  void AttachPort(std::unique_ptr<SerialPort> port, std::int16_t portNumber);
  // Flushes and closes the port; from then on the call is local (port number
  // 0, a closed port). Safe to call when already local. A caller still on
  // the line gets kResetAttributes first, so the terminal is handed back in
  // its own colours: always in colour mode; in plain mode only when an
  // escape sequence went out during the call (a screen file's own colours),
  // as a terminal without ANSI would show the reset as text.
  void ClosePort();
  SerialPort& Port() { return *port_; }
  std::int16_t PortNumber() const { return portNumber_; }
  bool Remote() const { return portNumber_ != 0; }

  LocalConsole& Console() { return *console_; }
  ConsoleModel& Screen() { return console_->Model(); }
  Clock& GetClock() { return clock_; }

  // --- Colour.
  // Once per call, after the drop file: colour mode when the caller's
  // graphics mode is colour; the sequence ahead of the next text is then
  // Yellow's. The local colour is not changed.
  void SetUpColour(bool colorOn);
  bool ColorOn() const { return colorOn_; }
  const std::string& ColourSequence() const { return colourSequence_; }
  // The local colour at once, the caller's from the next SendText. Colour off:
  // light grey locally and no sequence, whatever is asked.
  void SetColour(Colour colour);

  // --- Output.
  // The colour sequence (colour mode, not Plain; also ahead of an empty text)
  // and the text to the port, then the text on the local screen. No line end.
  void SendText(std::string_view text);
  // CR LF on both sides; counts the line for paging and may run the more
  // prompt (with page length P, after P + 1 lines).
  void NewLine();
  void SendLine(std::string_view text);
  // A form feed to the caller, local rows 1-23 blanked and the cursor home;
  // lineCount 0.
  void ClearScreen();
  // Local only: blanks rows first to last; the cursor ends at the first of
  // them, column 1.
  void ClearLocalRows(int first, int last);
  // Backspace, blank, backspace n times on both sides, one character at a
  // time; stops at the first character the port refuses.
  void EraseChars(int count);
  // What the caller typed, shown back: unchanged to the port (no colour
  // sequence, so it shows in the prompt's colour) and on the local screen;
  // no line end, not counted. A named key (IsNamedKey) shows nothing.
  void Echo(std::string_view text);
  // Sends what the port has gathered and draws the local screen. For the
  // door to call before it runs a program, changes a file or ends.
  void Flush();
  // A line for the sysop alone (local screen, and standard error when the
  // console is set to copy there). Nothing goes to the caller.
  void SysopLine(std::string_view text) { console_->SysopLine(text); }

  // --- Input.
  // Discards what the caller has typed ahead (remote only).
  void PurgeInput();
  // Waits for one key: from the port when remote (local keys are then
  // dropped), else from the local keyboard; no echo. When allowedKeys is not
  // empty only a key found in it (after upper-casing a-z) is taken, returned
  // upper-cased, and allowedKeys is emptied; else the key comes as typed. A
  // cursor or function key is two characters, "\0" and its scan code, from
  // either side: the caller's escape sequences are decoded (key_decoder.h),
  // an Esc or a sequence's start waiting kEscapeWait for the rest.
  std::string GetKey();
  // Reads a line with echo: backspace (or DEL) erases, on an empty line it is
  // ignored; Enter ends it with CR LF (not counted for paging); cursor and
  // function keys and Esc are ignored, as the line is edited at its end
  // only; a letter key (key_decoder.h) is echoed and kept as its plain form;
  // any other character, control characters too, is echoed and kept,
  // upper-cased when upperCaseInput is set. Keeps at most kMaxLineLength characters. Clears
  // allowedKeys at the start and upperCaseInput at the end.
  std::string GetLine();
  // A line end, the any-key line in Yellow, and a wait for any key. Nothing
  // is purged first, so a key already waiting ends it at once.
  void AnyKeyPause();
  // Waits `seconds` whole-second steps of the wall clock (the first step ends
  // at the next second boundary); a local key ends it at the end of its step.
  // The port is not read.
  void PauseSeconds(int seconds);

  // --- Screens.
  // Shows the text file `path` (a DOS or host name): every line in Cyan
  // through SendLine, with paging, then a line end and the any-key pause.
  // The file is sent as it is read, a block at a time, so a screen of any
  // size costs the door no more memory than a small one. A file that cannot
  // be opened calls the error trap with its trap number
  // (TrapNumberForDosError; 0 for an error without one) and the file
  // service's error number, and shows nothing; one that fails while it is
  // read does the same after the lines read so far. Returns that error
  // number (0 when shown), for a terminal whose error trap is not armed.
  int ShowTextFile(const DosFiles& files, std::string_view path);

  // --- Events (see the top of this file).
  void ArmCarrierLost(std::function<void()> handler);
  // `deadline` on clock.Monotonic(); replaces an earlier one.
  void SetTimeLimit(std::chrono::milliseconds deadline, std::function<void()> handler);
  // `limit` without a key during a wait ends the call through `handler`;
  // replaces an earlier limit. A limit of 0 or less is none.
  void SetIdleLimit(std::chrono::milliseconds limit, std::function<void()> handler);
  void ArmErrorTrap(std::function<void(int trapNumber, int dosError)> handler);
  // Called when a local caller waits for a key that can never come: no
  // connection, and a keyboard whose input has ended (or no keyboard at all).
  // Without it such a wait would last for ever, or until the time limit.
  void ArmInputEnded(std::function<void()> handler);
  void Suspend();
  // Ends the suspension; a carrier loss found meanwhile is acted on now.
  void Resume();
  bool Suspended() const { return suspended_; }

  // --- State the door reads and sets.
  std::int32_t pageLength = 0;  // lines per page, 0 = no paging
  std::int16_t lineCount = 0;   // lines ended since the page began
  bool nonstop = false;         // the caller answered N at a more prompt
  std::string allowedKeys;      // one-shot filter of the next GetKey
  bool upperCaseInput = false;  // for the next GetLine only

 private:
  class ScreenLines;
  // SendText then NewLine for one line of a screen (no CR or LF in it), the
  // port given the line in one piece.
  void SendWholeLine(std::string_view text);
  // Counts a line ended for paging; may run the more prompt.
  void CountLine();
  void MorePrompt();
  // Calls the carrier-lost handler when the port has found the caller gone
  // and the event is armed and not suspended.
  void CheckCarrier();
  // Calls the time-limit handler when the deadline has passed (not while
  // suspended).
  void CheckDeadline();
  // Tells the port the deadline that bounds its own waits: the time limit
  // while it can fire, else none.
  void PassDeadline();
  // Acts on the time limit when the port gave up a wait for it.
  void CheckPortDeadline();
  // The idle clock of one wait for a key.
  struct IdleWait {
    std::chrono::milliseconds since;  // the wait's start or the last key
    bool warned = false;
    std::chrono::milliseconds endsAt{0};  // once warned: the moment it named
  };
  // Sends the warning or ends the call when the wait has lasted long enough;
  // returns the moment of its next step, if any.
  std::optional<std::chrono::milliseconds> CheckIdle(IdleWait& wait);
  // One key from the caller without waiting, or nothing.
  std::optional<std::string> PollKey();
  // Sleeps until input comes, the time limit passes or `until` (Monotonic).
  void WaitForInput(std::optional<std::chrono::milliseconds> until);
  // A line of the terminal's own between the door's output: on a line of its
  // own on both sides, not counted for paging.
  void NoticeLine(std::string_view text);
  void WriteToPort(std::string_view text);

  std::unique_ptr<LocalConsole> console_;
  Clock& clock_;
  std::unique_ptr<SerialPort> port_;
  std::int16_t portNumber_ = 0;
  KeyDecoder keys_;
  std::chrono::milliseconds lastByteAt_{0};  // when keys_ was last fed

  bool colorOn_ = false;
  std::string colourSequence_;
  Colour sequenceColour_ = Colour::Plain;  // whose sequence colourSequence_ is
  bool sentEscape_ = false;                // an ESC has gone to the caller
  std::string wholeLine_;                  // SendWholeLine's piece, its room kept for the next

  std::function<void()> onCarrierLost_;
  bool carrierFired_ = false;
  std::optional<std::chrono::milliseconds> deadline_;
  std::function<void()> onTimeExpired_;
  bool timeFired_ = false;
  std::chrono::milliseconds idleLimit_{0};
  std::function<void()> onIdle_;
  bool idleFired_ = false;
  std::function<void(int, int)> onError_;
  std::function<void()> onInputEnded_;
  bool inputEndFired_ = false;
  bool suspended_ = false;
};

}  // namespace meridane
