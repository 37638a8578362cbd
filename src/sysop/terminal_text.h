// Text from the report, the log or the lists as the tool prints it to the
// sysop's terminal. Those files hold what callers and programs wrote (the
// BBS copies a caller's chosen name into the user file), and a control byte
// printed raw would drive the terminal: move the cursor, retitle the
// window, rewrite what was printed before. Every such byte is shown
// instead as "\x" and two hex digits: C0 (tab and line ends included), DEL,
// C1 (raw or encoded in UTF-8), and any byte that is not part of valid
// UTF-8. A backslash stays as it is, so a DOS path reads as written.
#pragma once

#include <string>
#include <string_view>

namespace meridane {

std::string TerminalSafe(std::string_view text);

// A text of those files, which hold it in the PC character set as the door
// keeps every text, in UTF-8 (bytes below 0x80 as they are).
std::string Cp437AsUtf8(std::string_view text);

// Such a text as the sysop's terminal shows it: its characters in UTF-8,
// control bytes shown, not obeyed.
std::string ReportTextShown(std::string_view text);
// The same appended to `out`: a text of printable ASCII, as most of the
// report's are, goes as it is.
void AppendReportTextShown(std::string& out, std::string_view text);

}  // namespace meridane
