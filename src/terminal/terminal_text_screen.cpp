// Terminal's text screens: a file shown line by line with paging, a block
// at a time.
#include <algorithm>
#include <cstring>
#include <string>

#include "hostdata/dos_error.h"
#include "hostdata/dos_text_lines.h"
#include "terminal/line_end_search.h"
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
// Lines are sent straight from the block; only a line cut by a block's end
// is held.
class Terminal::ScreenLines {
 public:
  explicit ScreenLines(Terminal& terminal) : t_(terminal) {}

  // False once the text has ended (^Z).
  bool Feed(std::string_view block) {
    const void* end = std::memchr(block.data(), kEndOfText, block.size());
    const std::string_view text =
        end == nullptr
            ? block
            : block.substr(0,
                           static_cast<std::size_t>(static_cast<const char*>(end) - block.data()));
    std::size_t from = 0;
    // The LF of a CR LF whose CR ended the last block.
    if (lfMayFollow_ && !text.empty() && text[0] == '\n') from = 1;
    lfMayFollow_ = false;
    while (true) {
      const std::size_t lineEnd = FindLineEnd(text, from);
      if (lineEnd == text.size()) break;
      const std::string_view piece = text.substr(from, lineEnd - from);
      if (held_.empty()) {
        EndLine(piece);
      } else {
        held_.append(piece);
        EndLine(held_);
        held_.clear();
      }
      from = lineEnd + 1;
      if (text[lineEnd] == '\r') {
        if (from == text.size()) {
          lfMayFollow_ = true;
        } else if (text[from] == '\n') {
          ++from;
        }
      }
    }
    held_.append(text.substr(from));
    if (end != nullptr) {
      Finish();
      return false;
    }
    if (held_.size() > kMostHeldOfALine) {
      SendPart(held_);
      held_.clear();
    }
    return true;
  }

  // The end of the file: a last line without a line end.
  void Finish() {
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
    if (!partSent_) {
      t_.SetColour(Colour::Cyan);
      t_.SendWholeLine(rest);
      return;
    }
    if (!rest.empty()) SendPart(rest);
    partSent_ = false;
    t_.NewLine();
  }

  Terminal& t_;
  std::string held_;
  bool partSent_ = false;     // the line's start has been sent already
  bool lfMayFollow_ = false;  // the last block ended in a line's CR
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
