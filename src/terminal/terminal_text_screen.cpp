// Terminal's text screens: a file shown line by line with paging, a block
// at a time.
#include <string>

#include "hostdata/dos_error.h"
#include "hostdata/dos_text_lines.h"
#include "terminal/terminal.h"

namespace meridane {

namespace {

// How much of a screen is read at a time, and the most of one line held
// before its part so far is sent: a screen of any size, even one line
// without an end, costs no more memory than these.
constexpr std::size_t kScreenBlock = 64 * 1024;
constexpr std::size_t kMostHeldOfALine = 64 * 1024;

}  // namespace

// The lines of a screen as the blocks of its file come in: CR LF, a lone LF
// or a lone CR ends a line, a last line needs no end, ^Z ends the text.
class Terminal::ScreenLines {
 public:
  explicit ScreenLines(Terminal& terminal) : t_(terminal) {}

  // False once the text has ended (^Z).
  bool Feed(std::string_view block) {
    held_.append(block);
    std::size_t start = 0;
    for (std::size_t i = 0; i < held_.size(); ++i) {
      const char c = held_[i];
      if (c == kEndOfText) {
        held_ = held_.substr(start, i - start);
        Finish();
        return false;
      }
      if (c != '\r' && c != '\n') continue;
      // A CR at the end of what has come may be the first half of CR LF.
      if (c == '\r' && i + 1 == held_.size()) break;
      EndLine(std::string_view(held_).substr(start, i - start));
      if (c == '\r' && held_[i + 1] == '\n') ++i;
      start = i + 1;
    }
    held_.erase(0, start);
    if (held_.size() > kMostHeldOfALine && held_.back() != '\r') {
      SendPart(held_);
      held_.clear();
    }
    return true;
  }

  // The end of the file: a last line without a line end (or with a lone CR).
  void Finish() {
    if (!held_.empty() && held_.back() == '\r') held_.pop_back();
    if (!held_.empty() || partSent_) EndLine(held_);
    held_.clear();
  }

 private:
  void SendPart(std::string_view text) {
    t_.SetColour(Colour::Cyan);
    t_.SendText(text);
    partSent_ = true;
  }
  void EndLine(std::string_view rest) {
    if (!partSent_ || !rest.empty()) SendPart(rest);
    partSent_ = false;
    t_.NewLine();
  }

  Terminal& t_;
  std::string held_;
  bool partSent_ = false;  // the line's start has been sent already
};

int Terminal::ShowTextFile(const DosFiles& files, std::string_view path) {
  ScreenLines lines(*this);
  bool ended = false;
  const int error = files.ForEachBlock(
      path,
      [&](std::string_view block) {
        ended = !lines.Feed(block);
        return !ended;
      },
      kScreenBlock);
  if (error != 0) {
    if (onError_) onError_(TrapNumberForDosError(error), error);
    return error;
  }
  if (!ended) lines.Finish();
  NewLine();
  AnyKeyPause();
  return 0;
}

}  // namespace meridane
