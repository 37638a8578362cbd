/*
 * Sends coloured lines and questions to the caller; the colour set stays in force afterwards.
 */
#include "ordering/order_prompts.h"

namespace meridane {

void SendColourLine(Terminal& terminal, Colour colour, std::string_view text) {
  terminal.SetColour(colour);
  terminal.SendLine(text);
}

std::string AskLine(Terminal& terminal, std::string_view prompt, bool upperCaseEcho) {
  terminal.SetColour(Colour::Yellow);
  terminal.SendText(prompt);
  terminal.PurgeInput();
  // Set for every question, so an earlier one's setting does not carry over.
  terminal.upperCaseInput = upperCaseEcho;
  return terminal.GetLine();
}

}  // namespace meridane
