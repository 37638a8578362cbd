// The door's six colours: what each looks like on the sysop's screen (a
// foreground of the 16-colour PC text palette, always on black) and the ANSI
// sequence that selects it on a caller's terminal in colour mode (bold, the
// colour, black background). Plain is light grey locally and sends nothing.
#pragma once

#include <string_view>

namespace meridane {

enum class Colour { Green, Cyan, Red, Yellow, White, Plain };

// The local foreground: Green 10, Cyan 11, Red 12, Yellow 14, White 15,
// Plain 7. The background is always 0 (black).
int LocalForeground(Colour colour);

// The sequence sent ahead of every text in this colour: ESC "[1;32;40m" for
// Green, and so on; empty for Plain.
std::string_view ColourSequence(Colour colour);

}  // namespace meridane
