// The two steps every message and question of the order dialogues take: a
// line in its colour, and a question in yellow whose answer is read after
// what the caller typed ahead has been discarded.
#pragma once

#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace meridane {

void SendColourLine(Terminal& terminal, Colour colour, std::string_view text);

// The prompt (no line end), the typed-ahead keys discarded, the caller's
// line. With `upperCaseEcho` letters are echoed as capitals.
std::string AskLine(Terminal& terminal, std::string_view prompt, bool upperCaseEcho = false);

}  // namespace meridane
