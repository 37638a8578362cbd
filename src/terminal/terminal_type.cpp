/*
 * Loads a type's terminal database entry, looks up its `cup` string and frees the entry again.
 */
#include "terminal/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace meridane {

bool TerminalTypeCanDraw(const std::string& termType, int fd) {
  // With `status` given, setupterm returns an error instead of ending the process.
  int status = 0;
  if (setupterm(termType.c_str(), fd, &status) != OK) return false;
  const char* cursorAddress = tigetstr("cup");
  const bool placesCursor =
      cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return placesCursor;
}

}  // namespace meridane
