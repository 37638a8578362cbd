/*
 * Draws the console model on a terminal through curses and turns that terminal's keys into PC
 * bytes. Open runs Start, which sets active_ only after its steps have worked; Present, ReadKey
 * and Restore do nothing while it is false. Present compares the model with drawn_, the cells last
 * handed to curses, and ReadKey sets redrawAll_ on a resize so that the next Present repaints
 * everything. Both select this object's screen and enter the UTF-8 locale before calling curses.
 */
#include "terminal/curses_display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal_type.h"

namespace meridane {
namespace {

// PC palette order (blue, green, cyan, red, ...) to curses' (red, green,
// yellow, blue, ...).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A lone ESC pressed on the sysop's keyboard is told from the start of a
// function key by this pause; short, as a key is read only when one is there.
constexpr int kEscapeDelayMs = 25;

// Runs curses in a UTF-8 character type on this thread only, so the glyphs
// go out as UTF-8 whatever locale the process has.
class LocaleScope {
 public:
  // uselocale returns the thread's former locale, which the destructor puts back. With a null
  // locale previous_ stays null and neither end changes anything.
  explicit LocaleScope(locale_t locale) : previous_(locale ? uselocale(locale) : nullptr) {}
  ~LocaleScope() {
    if (previous_) uselocale(previous_);
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  locale_t previous_;
};

std::string KeyForCode(wint_t code) {
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10))) {
    // KEY_F(n) codes are consecutive, so the distance from F1 is added to its scan code: F3 gives
    // kScanF1 + 2.
    return ExtendedKey(static_cast<unsigned char>(kScanF1 + (code - KEY_F(1))));
  }
  switch (code) {
    case KEY_F(11):
      return ExtendedKey(kScanF11);
    case KEY_F(12):
      return ExtendedKey(kScanF12);
    case KEY_HOME:
      return ExtendedKey(kScanHome);
    case KEY_UP:
      return ExtendedKey(kScanUp);
    case KEY_PPAGE:
      return ExtendedKey(kScanPageUp);
    case KEY_LEFT:
      return ExtendedKey(kScanLeft);
    case KEY_RIGHT:
      return ExtendedKey(kScanRight);
    case KEY_END:
      return ExtendedKey(kScanEnd);
    case KEY_DOWN:
      return ExtendedKey(kScanDown);
    case KEY_NPAGE:
      return ExtendedKey(kScanPageDown);
    case KEY_IC:
      return ExtendedKey(kScanInsert);
    case KEY_DC:
      return ExtendedKey(kScanDelete);
    case KEY_BACKSPACE:
      return "\b";
    case KEY_ENTER:
      return "\r";
    default:
      return "";
  }
}

// Appends a terminfo string without its padding ("$<5>"), which only a
// curses output routine would honour.
void AppendCapability(char* out, std::size_t& length, std::size_t room, const char* capability) {
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is not a
  // string capability; neither may be dereferenced.
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (length + 1 >= room) return;
    out[length++] = *p;
  }
}

}  // namespace

class CursesDisplay::Keyboard final : public LocalKeyboard {
 public:
  explicit Keyboard(CursesDisplay& display) : display_(display) {}
  std::string ReadKey() override { return display_.ReadKey(); }
  int WaitDescriptor() const override {
    return display_.active_ && !display_.keyboardGone_ ? display_.inFd_ : -1;
  }
  bool Ended() const override { return display_.keyboardGone_; }

 private:
  CursesDisplay& display_;
};

std::unique_ptr<CursesDisplay> CursesDisplay::Open(int inFd, int outFd, const std::string& termType,
                                                   bool ownsFd, std::string& error) {
  std::unique_ptr<CursesDisplay> display(new CursesDisplay());
  if (!display->Start(inFd, outFd, termType, ownsFd, error)) return nullptr;
  return display;
}

// Each failure path releases the streams it opened itself, because active_ is still false and the
// destructor's Restore returns at once. Only the locale is left for the destructor to free.
bool CursesDisplay::Start(int inFd, int outFd, const std::string& termType, bool ownsFd,
                          std::string& error) {
  if (isatty(inFd) != 1 || isatty(outFd) != 1) {
    error = "not a terminal";
    return false;
  }
  if (!TerminalTypeCanDraw(termType, outFd)) {
    error = "the terminal type \"" + termType + "\" is not known or cannot place the cursor";
    return false;
  }
  utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8_ == nullptr) utf8_ = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));

  // Curses sets the terminal up through its output descriptor.
  haveSaved_ = tcgetattr(outFd, &saved_) == 0;
  // Curses gets streams on copies, so the later fclose calls leave inFd and outFd open for the
  // last tcsetattr and the last text. The lowest number allowed is 3, which keeps the copies off 0
  // to 2.
  const int inCopy = fcntl(inFd, F_DUPFD_CLOEXEC, 3);
  const int outCopy = fcntl(outFd, F_DUPFD_CLOEXEC, 3);
  in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  if (in_ == nullptr || out_ == nullptr) {
    if (in_ != nullptr)
      fclose(in_);
    else if (inCopy >= 0)
      close(inCopy);
    if (out_ != nullptr)
      fclose(out_);
    else if (outCopy >= 0)
      close(outCopy);
    in_ = out_ = nullptr;
    error = "cannot take the terminal's descriptors";
    return false;
  }

  // Curses would put its own SIGINT and SIGTERM handlers in where none is set,
  // and end the process from them; those signals stay the door's.
  struct sigaction previousInt {};
  struct sigaction previousTerm {};
  sigaction(SIGINT, nullptr, &previousInt);
  sigaction(SIGTERM, nullptr, &previousTerm);
  {
    LocaleScope scope(utf8_);
    screen_ = newterm(termType.c_str(), out_, in_);
  }
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  if (screen_ == nullptr) {
    fclose(in_);
    fclose(out_);
    in_ = out_ = nullptr;
    if (haveSaved_) tcsetattr(outFd, TCSANOW, &saved_);
    error = "the terminal type \"" + termType + "\" cannot be set up";
    return false;
  }

  LocaleScope scope(utf8_);
  set_term(screen_);
  // raw passes Ctrl-C and the like on as bytes instead of signals, and nonl lets Enter arrive as
  // CR. nodelay makes wget_wch return ERR when no key waits, which ends the loop in ReadKey.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
  SetUpColours();
  // tigetstr asks the terminal that newterm made current, so this needs screen_; it is done now so
  // that RestoreFromSignal only has to write a ready buffer.
  NoteExitSequences();
  inFd_ = inFd;
  outFd_ = outFd;
  ownsFd_ = ownsFd;
  active_ = true;
  return true;
}

CursesDisplay::~CursesDisplay() {
  Restore();
  if (utf8_ != nullptr) freelocale(utf8_);
}

void CursesDisplay::SetUpColours() {
  if (!has_colors() || start_color() == ERR) {
    palette_ = Palette::Mono;
    return;
  }
  // The highest pair for 16 foregrounds is 1 + 7 * 16 + 15 = 128, and pairs count from 0, so more
  // than 128 are needed.
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    palette_ = Palette::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    palette_ = Palette::EightAndBold;
  } else {
    palette_ = Palette::Mono;
    return;
  }
  // Pair 0 would be the terminal's own default colours, which need not be
  // grey on black; every colour the door uses gets a pair of its own.
  const int foregrounds = palette_ == Palette::Sixteen ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      // The low three bits choose the hue and bit 3 the bright half: PC foreground 12 has hue 4,
      // COLOR_RED (1), plus 8, so curses colour 9.
      const auto fore = static_cast<short>(kPcToCurses[foreground & 7] + (foreground & 8));
      init_pair(static_cast<short>(PairFor(foreground, background)), fore, kPcToCurses[background]);
    }
  }
}

// Pairs run background by background from 1. Foreground 12 on background 1 is 1 + 16 + 12 = 29
// with sixteen foregrounds; with eight, the remainder drops the bright bit, giving 1 + 8 + 4 = 13.
int CursesDisplay::PairFor(int foreground, int background) const {
  const int foregrounds = palette_ == Palette::Sixteen ? 16 : 8;
  // With only 64 pairs the last one (grey on grey) gives way to its neighbour.
  return std::min(1 + background * foregrounds + foreground % foregrounds, COLOR_PAIRS - 1);
}

void CursesDisplay::NoteExitSequences() {
  exitLength_ = 0;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    AppendCapability(exitSequence_, exitLength_, sizeof exitSequence_, tigetstr(name));
  }
  const char* leave = tigetstr("rmcup");
  leavesScreen_ = leave != nullptr && leave != reinterpret_cast<const char*>(-1) && *leave != '\0';
}

// Byte 0 counts as a blank here. Blank rows above the last used one stay as empty lines: text on
// rows 1 and 3 gives three line ends, and a blank screen gives an empty string.
std::string LastScreenText(const ConsoleModel& model) {
  int lastRow = 0;
  std::vector<std::string> rows;
  for (int row = 1; row <= ConsoleModel::kRows; ++row) {
    std::string text;
    int lastColumn = 0;
    for (int column = 1; column <= ConsoleModel::kColumns; ++column) {
      const unsigned char c = model.At(row, column).character;
      if (c != ' ' && c != 0) lastColumn = column;
    }
    for (int column = 1; column <= lastColumn; ++column) {
      const unsigned char c = model.At(row, column).character;
      AppendUtf8(text, c == 0 ? U' ' : Cp437ToUnicode(c));
    }
    if (lastColumn > 0) lastRow = row;
    rows.push_back(std::move(text));
  }
  std::string text;
  for (int row = 0; row < lastRow; ++row) text += rows[static_cast<std::size_t>(row)] + "\n";
  return text;
}

void CursesDisplay::Present(const ConsoleModel& model) {
  if (!active_) return;
  lastModel_ = &model;
  if (!redrawAll_ && model.Generation() == drawnGeneration_) return;
  LocaleScope scope(utf8_);
  set_term(screen_);
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  rows = std::min(rows, ConsoleModel::kRows);
  columns = std::min(columns, ConsoleModel::kColumns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ConsoleCell& cell = model.At(row + 1, column + 1);
      ConsoleCell& drawn = drawn_[static_cast<std::size_t>(row * ConsoleModel::kColumns + column)];
      // Only changed cells are handed to curses, so a typed key costs one cell.
      if (!redrawAll_ && drawn == cell) continue;
      drawn = cell;
      DrawCell(row, column, cell);
    }
  }
  if (rows > 0 && columns > 0) {
    // The model counts from 1 and curses from 0, and a cursor beyond a small terminal is held at
    // its edge: row 25 on 24 rows becomes 23.
    wmove(stdscr, std::min(model.CursorRow(), rows) - 1,
          std::min(model.CursorColumn(), columns) - 1);
  }
  // clearok makes the refresh clear and repaint the whole terminal, as what it shows at the start
  // or after a resize is not known.
  if (redrawAll_) clearok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  drawnGeneration_ = model.Generation();
  redrawAll_ = false;
}

void CursesDisplay::DrawCell(int row, int column, const ConsoleCell& cell) {
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  attr_t attributes = A_NORMAL;
  int pair = 0;
  switch (palette_) {
    case Palette::Sixteen:
      pair = PairFor(foreground, background);
      break;
    case Palette::EightAndBold:
      pair = PairFor(foreground, background);
      // PairFor has dropped the bright bit here, so bold stands in for it.
      if (foreground & 8) attributes |= A_BOLD;
      break;
    case Palette::Mono:
      if (foreground & 8) attributes |= A_BOLD;
      if (background != 0) attributes |= A_REVERSE;
      break;
  }
  const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
  cchar_t shown;
  setcchar(&shown, glyph, attributes, static_cast<short>(pair), nullptr);
  mvwadd_wch(stdscr, row, column, &shown);
}

std::string CursesDisplay::ReadKey() {
  if (!active_ || keyboardGone_) return "";
  pollfd ready{inFd_, POLLIN, 0};
  if (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    // The terminal has gone away; waiting on it would only wake at once.
    keyboardGone_ = true;
    return "";
  }
  LocaleScope scope(utf8_);
  set_term(screen_);
  for (;;) {
    wint_t code = 0;
    const int kind = wget_wch(stdscr, &code);
    if (kind == ERR) return "";
    if (kind == KEY_CODE_YES) {
      if (code == KEY_RESIZE) {
        // Curses reports a new size as a key. The model's generation need not have moved, so this
        // flag gets the next Present past its early return.
        redrawAll_ = true;
        continue;
      }
      std::string key = KeyForCode(code);
      if (!key.empty()) return key;
      // An unmapped key is skipped and the next one tried, so keys typed behind it are not held up
      // by an empty result.
      continue;
    }
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    const int byte = UnicodeToCp437(static_cast<char32_t>(code));
    // For example, é (U+00E9) returns as byte 130; a character the PC set lacks is dropped and the
    // loop reads on.
    if (byte >= 0) return std::string(1, static_cast<char>(byte));
  }
}

std::unique_ptr<LocalKeyboard> CursesDisplay::MakeKeyboard() {
  return std::make_unique<Keyboard>(*this);
}

void CursesDisplay::Restore() {
  if (!active_) return;
  // Cleared first, so the destructor's call after an explicit Restore returns at once and nothing
  // is closed or freed twice.
  active_ = false;
  {
    LocaleScope scope(utf8_);
    set_term(screen_);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  fclose(in_);
  fclose(out_);
  in_ = out_ = nullptr;
  if (haveSaved_) tcsetattr(outFd_, TCSADRAIN, &saved_);
  // Leaving curses' screen would take the door's last words with it (a
  // start-up problem, the goodbye): the last screen stays as plain text.
  if (leavesScreen_ && lastModel_ != nullptr) {
    const std::string text = LastScreenText(*lastModel_);
    // write may take only part of the text, so the loop goes on from sent; an error or a zero
    // result gives up the rest.
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(outFd_, text.data() + sent, text.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  // Comes last because an owned inFd_ is the same descriptor as outFd_, which the settings and the
  // text still needed.
  if (ownsFd_) close(inFd_);
}

// write and tcsetattr are async-signal-safe, and curses, the streams and memory are left alone.
// active_ stays set, so a later Restore still does its full work.
void CursesDisplay::RestoreFromSignal() const noexcept {
  if (!active_) return;
  if (exitLength_ > 0) {
    [[maybe_unused]] ssize_t n = write(outFd_, exitSequence_, exitLength_);
  }
  if (haveSaved_) tcsetattr(outFd_, TCSANOW, &saved_);
}

}  // namespace meridane
