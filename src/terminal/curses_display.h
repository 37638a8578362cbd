// The local screen drawn on a real terminal with the curses library: the
// model's 80x25 cells in their colours (16 foregrounds where the terminal has
// them, else 8 and bold), every PC byte as its Unicode glyph, the cursor where
// the model has it. Curses sends only what changed since the last drawing, so
// drawing before every wait costs little. Its keyboard decodes function and
// cursor keys into PC scan codes.
//
// The terminal's settings are saved before curses touches them and put back
// by Restore(); RestoreFromSignal() does the same with a saved copy and the
// terminal's own exit sequences, without curses. A terminal that gave curses
// a screen of its own gets the last screen written back as plain text after
// curses leaves it, so the door's last words stay in sight. The process's locale is not
// changed: curses runs in a UTF-8 character type of its own thread scope.
#pragma once

#include <locale.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "terminal/console_display.h"
#include "terminal/local_keyboard.h"

struct screen;

namespace meridane {

class CursesDisplay final : public ConsoleDisplay {
 public:
  // Null, with `error` set, when the descriptors are not terminals or the
  // terminal type cannot be drawn on. With `ownsFd`, `inFd` is closed at the
  // end (it must then equal `outFd`).
  static std::unique_ptr<CursesDisplay> Open(int inFd, int outFd, const std::string& termType,
                                             bool ownsFd, std::string& error);
  ~CursesDisplay() override;

  ConsoleKind Kind() const override { return ConsoleKind::Terminal; }
  void Present(const ConsoleModel& model) override;
  void Restore() override;
  void RestoreFromSignal() const noexcept override;
  int OutputDescriptor() const override { return active_ ? outFd_ : -1; }

  // The keyboard of this terminal; valid while the display lives.
  std::unique_ptr<LocalKeyboard> MakeKeyboard();

 private:
  class Keyboard;
  enum class Palette { Sixteen, EightAndBold, Mono };

  CursesDisplay() = default;
  bool Start(int inFd, int outFd, const std::string& termType, bool ownsFd, std::string& error);
  void SetUpColours();
  int PairFor(int foreground, int background) const;
  void DrawCell(int row, int column, const ConsoleCell& cell);
  void NoteExitSequences();
  // One key, or "" when none; "" and `gone` when the terminal has hung up.
  std::string ReadKey();

  bool active_ = false;
  int inFd_ = -1;
  int outFd_ = -1;
  bool ownsFd_ = false;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  screen* screen_ = nullptr;
  locale_t utf8_ = nullptr;
  Palette palette_ = Palette::Mono;
  bool keyboardGone_ = false;
  bool redrawAll_ = true;
  std::uint64_t drawnGeneration_ = 0;
  std::array<ConsoleCell, ConsoleModel::kColumns * ConsoleModel::kRows> drawn_{};
  termios saved_{};
  bool haveSaved_ = false;
  // sgr0, cnorm and rmcup of the terminal, for a restore from a signal.
  char exitSequence_[256] = {};
  std::size_t exitLength_ = 0;
  // The terminal has a screen of its own for curses, left at the end.
  bool leavesScreen_ = false;
  // The screen last drawn; the console that owns it outlives the display.
  const ConsoleModel* lastModel_ = nullptr;
};

// The model's rows as plain UTF-8 text, each ended by a line end, without
// the blanks at the end of a row or the blank rows at the bottom.
std::string LastScreenText(const ConsoleModel& model);

}  // namespace meridane
