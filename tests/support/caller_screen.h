// What a caller's terminal shows, for whole-call tests: the bytes the door
// sent, kept as they came, and an 80x25 ANSI terminal (libvterm) that draws
// them. Form feed clears the screen, as on the terminals BBS callers use.
// A PC character above 127 is found on the screen by its byte value.
#pragma once

#include <string>
#include <string_view>

struct VTerm;

namespace meridane::testing {

class CallerScreen {
 public:
  CallerScreen();
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(std::string_view bytes);
  // Everything fed so far, unchanged.
  const std::string& Received() const { return received_; }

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
  std::string received_;
};

}  // namespace meridane::testing
