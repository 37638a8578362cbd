// Whether the local console can be drawn on a terminal of a given type (TERM):
// the terminal database knows the type and the type can place the cursor.
// Kept apart because the database's header defines names that clash with
// ordinary code.
#pragma once

#include <string>

namespace meridane {

// Asks the terminal database alone, so that nothing is left behind for a type
// that cannot be used (a curses screen opened for an unknown type is never
// freed again). `fd` is the terminal the type is for.
bool TerminalTypeCanDraw(const std::string& termType, int fd);

}  // namespace meridane
