/*
 * Draws what the door sends on a libvterm terminal of 25 rows by 80 columns, so that tests can ask
 * what a caller would see. Feed keeps the raw bytes and passes them to the terminal, translated
 * first in the Bbs emulation; Row, Text, Colour and the cursor methods then read the result. Row
 * undoes Feed's translation, so the two must change together. Rows and columns count from 1 here
 * and from 0 in libvterm.
 */
#include "support/caller_screen.h"

#include <vterm.h>

#include <utility>

namespace meridane::testing {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Bytes above 127 are drawn as these private-use characters, so that each
// keeps its byte value on the screen whatever character set it stands for.
constexpr uint32_t kHighBytes = 0xe000;

VTermScreenCell CellAt(VTerm* vterm, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(vterm), VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// Appends, since the terminal may hand over its answers in several pieces before Replies collects
// them.
void CollectReply(const char* bytes, size_t length, void* replies) {
  static_cast<std::string*>(replies)->append(bytes, length);
}

}  // namespace

CallerScreen::CallerScreen(Emulation emulation) : emulation_(emulation) {
  vterm_ = vterm_new(kRows, kColumns);
  // Bbs needs UTF-8 as well, because Feed encodes its high bytes that way.
  vterm_set_utf8(vterm_, emulation == Emulation::SingleByte ? 0 : 1);
  // The terminal keeps the address of replies_, so this object must stay where it was constructed.
  vterm_output_set_callback(vterm_, &CollectReply, &replies_);
  VTermScreen* screen = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen, 1);
}

// Hands the answers over and empties the store, so each is returned once.
std::string CallerScreen::Replies() {
  return std::exchange(replies_, "");
}

void CallerScreen::EnableAlternateScreen() {
  vterm_screen_enable_altscreen(vterm_obtain_screen(vterm_), 1);
}

CallerScreen::~CallerScreen() {
  vterm_free(vterm_);
}

void CallerScreen::Feed(std::string_view bytes) {
  received_.append(bytes);
  if (emulation_ != Emulation::Bbs) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    return;
  }
  std::string drawn;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x0c) {
      // libvterm treats a form feed as a line feed, so clearing the screen and homing the cursor
      // are spelled out.
      drawn += "\x1b[2J\x1b[H";
    } else if (byte >= 0x80) {
      // Byte 0xb0, for example, becomes U+E0B0, sent as ee 82 b0; Row subtracts kHighBytes and
      // gives 0xb0 back.
      const uint32_t code = kHighBytes + byte;
      drawn.push_back(static_cast<char>(0xe0 | (code >> 12)));
      drawn.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      drawn.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
      drawn.push_back(c);
    }
  }
  vterm_input_write(vterm_, drawn.data(), drawn.size());
}

std::string CallerScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    const VTermScreenCell cell = CellAt(vterm_, row, column);
    const uint32_t c = cell.chars[0];
    if (c == 0) {
      text.push_back(' ');
    } else if (emulation_ == Emulation::Utf8) {
      AppendUtf8(text, c);
    } else if (emulation_ == Emulation::SingleByte && c < 0x100) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c >= kHighBytes + 0x80 && c <= kHighBytes + 0xff) {
      text.push_back(static_cast<char>(c - kHighBytes));
    } else {
      // A character with no byte to stand for it still takes one place, so later columns keep
      // their position.
      text.push_back('?');
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string CallerScreen::Text() const {
  // Blank rows below the last used one are dropped, those between are kept: "a" in row 1 and "b"
  // in row 3 give "a\n\nb". An empty screen gives "".
  std::string text;
  int lastUsed = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (!Row(row).empty()) lastUsed = row;
  }
  for (int row = 1; row <= lastUsed; ++row) {
    if (row > 1) text.push_back('\n');
    text += Row(row);
  }
  return text;
}

int CallerScreen::Colour(int row, int column) const {
  const VTermScreenCell cell = CellAt(vterm_, row, column);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
  // Bold adds 8 to the basic colour: index 3 is 3 plain and 11 bold. Default and RGB foregrounds
  // have already given -1.
  return (cell.fg.indexed.idx & 7) + (cell.attrs.bold ? 8 : 0);
}

int CallerScreen::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // Made to count from 1, so the result can be passed straight to Row or Colour.
  return position.row + 1;
}

int CallerScreen::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

}  // namespace meridane::testing
