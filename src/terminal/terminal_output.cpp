// Terminal's output: colour, text and lines to both sides, the erasing of
// characters, and the flush before a wait.
#include <cstring>
#include <limits>
#include <string>

#include "terminal/control_bytes.h"
#include "terminal/terminal.h"

namespace meridane {

void Terminal::SetUpColour(bool colorOn) {
  colorOn_ = colorOn;
  sequenceColour_ = colorOn ? Colour::Yellow : Colour::Plain;
  colourSequence_.assign(meridane::ColourSequence(sequenceColour_));
}

void Terminal::SetColour(Colour colour) {
  if (!colorOn_) colour = Colour::Plain;
  // A screen sets its colour on every line, mostly the one in force. The
  // console's colour is looked at, not remembered: the status rows and the
  // exits set it directly.
  const int foreground = LocalForeground(colour);
  if (console_->Model().Attribute() != foreground) console_->SetColour(foreground, 0);
  if (colour != sequenceColour_) {
    sequenceColour_ = colour;
    colourSequence_.assign(meridane::ColourSequence(colour));
  }
}

void Terminal::WriteToPort(std::string_view text) {
  if (!Remote()) return;
  if (!sentEscape_ && text.find('\x1b') != std::string_view::npos) sentEscape_ = true;
  port_->WriteString(text);
  CheckCarrier();
  CheckPortDeadline();
}

void Terminal::SendText(std::string_view text) {
  if (Remote()) {
    if (!colourSequence_.empty()) WriteToPort(colourSequence_);
    if (!text.empty()) WriteToPort(text);
  }
  console_->Write(text);
}

void Terminal::NewLine() {
  WriteToPort(kLineEnd);
  console_->NewLine();
  CountLine();
}

void Terminal::SendWholeLine(std::string_view text) {
  // The colour, the text and the line end go to the port as one piece: the
  // bytes of SendText and NewLine, for one gathering and one look at the
  // events instead of three.
  if (Remote()) {
    // Written in place in room kept from line to line.
    const std::size_t size = colourSequence_.size() + text.size() + kLineEnd.size();
    if (wholeLine_.size() < size) wholeLine_.resize(size);
    char* at = wholeLine_.data();
    std::memcpy(at, colourSequence_.data(), colourSequence_.size());
    at += colourSequence_.size();
    std::memcpy(at, text.data(), text.size());
    std::memcpy(at + text.size(), kLineEnd.data(), kLineEnd.size());
    WriteToPort(std::string_view(wholeLine_.data(), size));
  }
  console_->WriteLine(text);
  CountLine();
}

void Terminal::CountLine() {
  if (pageLength == 0) return;
  if (lineCount < std::numeric_limits<std::int16_t>::max()) ++lineCount;
  if (nonstop) lineCount = 0;
  if (lineCount > pageLength) MorePrompt();
}

void Terminal::SendLine(std::string_view text) {
  SendText(text);
  NewLine();
}

void Terminal::ClearScreen() {
  WriteToPort(std::string_view(&kFormFeed, 1));
  ClearLocalRows(1, 23);
  console_->Model().MoveCursor(1, 1);
  lineCount = 0;
}

void Terminal::ClearLocalRows(int first, int last) {
  console_->ClearRows(first, last);
}

void Terminal::EraseChars(int count) {
  for (int i = 0; i < count; ++i) {
    if (Remote()) {
      const bool sent =
          port_->WriteChar(kBackspace) && port_->WriteChar(' ') && port_->WriteChar(kBackspace);
      if (!sent) {
        // A port that raises the carrier loss on a refused character has it
        // acted on now; otherwise the next write or data check raises it.
        CheckCarrier();
        CheckPortDeadline();
        return;
      }
    }
    console_->EraseBack();
  }
}

void Terminal::Echo(std::string_view text) {
  if (IsNamedKey(text)) return;
  WriteToPort(text);
  console_->Write(text);
}

void Terminal::Flush() {
  port_->Flush();
  CheckCarrier();
  CheckPortDeadline();
  console_->Present();
}

void Terminal::NoticeLine(std::string_view text) {
  std::string line(kLineEnd);
  line += text;
  line += kLineEnd;
  WriteToPort(line);
  console_->NewLine();
  console_->Write(text);
  console_->NewLine();
}

}  // namespace meridane
