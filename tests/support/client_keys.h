// The bytes real terminals send for their cursor and function keys, recorded
// once from the terminal database (infocmp -1 of ncurses-term 6.4: xterm,
// putty, linux, vt100, screen), for the keys a caller presses at the door's
// prompts. xterm and PuTTY send the cursor keys as ESC [ A until a program
// asks for the keypad's application mode, and as ESC O A after (the
// database's form); both are here. A telnet client passes on what its
// terminal sends, so these are also what arrives over telnet.
#pragma once

#include <string_view>

#include "terminal/local_keyboard.h"

namespace meridane::testing {

struct ClientKey {
  std::string_view client;
  std::string_view key;
  std::string_view bytes;
  unsigned char scanCode;
};

inline constexpr ClientKey kClientKeys[] = {
    {"xterm", "Up", "\x1b[A", kScanUp},
    {"xterm", "Down", "\x1b[B", kScanDown},
    {"xterm", "Right", "\x1b[C", kScanRight},
    {"xterm", "Left", "\x1b[D", kScanLeft},
    {"xterm", "Up (application mode)", "\x1bOA", kScanUp},
    {"xterm", "Left (application mode)", "\x1bOD", kScanLeft},
    {"xterm", "Home", "\x1bOH", kScanHome},
    {"xterm", "End", "\x1bOF", kScanEnd},
    {"xterm", "Home (normal mode)", "\x1b[H", kScanHome},
    {"xterm", "Delete", "\x1b[3~", kScanDelete},
    {"xterm", "Insert", "\x1b[2~", kScanInsert},
    {"xterm", "Page Up", "\x1b[5~", kScanPageUp},
    {"xterm", "Page Down", "\x1b[6~", kScanPageDown},
    {"xterm", "F1", "\x1bOP", kScanF1},
    {"xterm", "F3", "\x1bOR", kScanF1 + 2},
    {"xterm", "F5", "\x1b[15~", kScanF1 + 4},
    {"xterm", "F10", "\x1b[21~", kScanF1 + 9},
    {"xterm", "F12", "\x1b[24~", kScanF12},
    {"xterm", "Shift-F3", "\x1b[1;2R", kScanF1 + 2},
    {"xterm", "Ctrl-Up", "\x1b[1;5A", kScanUp},
    {"xterm", "Shift-F5", "\x1b[15;2~", kScanF1 + 4},
    {"putty", "Up", "\x1bOA", kScanUp},
    {"putty", "Home", "\x1b[1~", kScanHome},
    {"putty", "End", "\x1b[4~", kScanEnd},
    {"putty", "Delete", "\x1b[3~", kScanDelete},
    {"putty", "F1", "\x1b[11~", kScanF1},
    {"putty", "F3", "\x1b[13~", kScanF1 + 2},
    {"putty", "F4", "\x1b[14~", kScanF1 + 3},
    {"putty", "F11", "\x1b[23~", kScanF11},
    {"linux", "Up", "\x1b[A", kScanUp},
    {"linux", "F1", "\x1b[[A", kScanF1},
    {"linux", "F3", "\x1b[[C", kScanF1 + 2},
    {"linux", "F5", "\x1b[[E", kScanF1 + 4},
    {"linux", "F6", "\x1b[17~", kScanF1 + 5},
    {"vt100", "F3 (PF3)", "\x1bOR", kScanF1 + 2},
    {"vt100", "F5 (keypad 4)", "\x1bOt", kScanNone},
    {"vt100", "F10 (keypad 7)", "\x1bOx", kScanNone},
    {"screen", "Home", "\x1b[1~", kScanHome},
    {"screen", "End", "\x1b[4~", kScanEnd},
};

}  // namespace meridane::testing
