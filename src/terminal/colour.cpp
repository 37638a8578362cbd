/*
 * Maps a Colour to its PC palette number or its ANSI sequence with two independent switches that
 * keep no state.
 */
#include "terminal/colour.h"

namespace meridane {

int LocalForeground(Colour colour) {
  switch (colour) {
    case Colour::Green:
      return 10;
    case Colour::Cyan:
      return 11;
    case Colour::Red:
      return 12;
    case Colour::Yellow:
      return 14;
    case Colour::White:
      return 15;
    case Colour::Plain:
      break;
  }
  // Plain and any value outside the enumeration end here, so the function returns on every path.
  return 7;
}

std::string_view ColourSequence(Colour colour) {
  switch (colour) {
    case Colour::Green:
      return "\x1b[1;32;40m";
    case Colour::Cyan:
      return "\x1b[1;36;40m";
    case Colour::Red:
      return "\x1b[1;31;40m";
    case Colour::Yellow:
      return "\x1b[1;33;40m";
    case Colour::White:
      return "\x1b[1;37;40m";
    case Colour::Plain:
      break;
  }
  return "";
}

}  // namespace meridane
