// What a caller's terminal shows, for whole-call tests: the bytes the door
// sent, kept as they came, and an 80x25 ANSI terminal (libvterm) that draws
// them. Three kinds of terminal:
// - Bbs: a BBS caller's terminal. Form feed clears the screen, and a PC
//   character above 127 is found on the screen by its byte value.
// - Utf8: an ordinary terminal of today (xterm and the like): the bytes are
//   read as UTF-8, form feed clears nothing, and rows come back as UTF-8.
//   A byte that is not UTF-8 draws nothing legible.
// - SingleByte: a terminal that shows every byte above 127 as one character
//   (a PC terminal, as far as the cursor goes); rows come back as bytes.
// Each answers what a terminal answers (a cursor-position report), to be
// taken with Replies().
#pragma once

#include <string>
#include <string_view>

struct VTerm;

namespace meridane::testing {

class CallerScreen {
 public:
  enum class Emulation { Bbs, Utf8, SingleByte };
  explicit CallerScreen(Emulation emulation = Emulation::Bbs);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Keeps a second screen for the programs that ask for one (as curses
  // does), as a terminal emulator does; off unless asked for.
  void EnableAlternateScreen();

  void Feed(std::string_view bytes);
  // Everything fed so far, unchanged.
  const std::string& Received() const { return received_; }
  // What the terminal has answered since the last call.
  std::string Replies();

  // Row 1-25 as bytes, trailing blanks removed.
  std::string Row(int row) const;
  // Every row, trailing blank rows removed, joined by '\n'.
  std::string Text() const;
  // The colour of a cell as the door's colour sequences set it: the ANSI
  // colour number 0-7 plus 8 when bold, or -1 for the terminal's default.
  int Colour(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;

 private:
  VTerm* vterm_ = nullptr;
  Emulation emulation_;
  std::string received_;
  std::string replies_;
};

}  // namespace meridane::testing
