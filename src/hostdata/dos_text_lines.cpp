/*
 * A single forward scan cuts views at the line ends, and splitting a whole text is that scan with
 * a limit it cannot reach.
 */
#include "hostdata/dos_text_lines.h"

namespace meridane {

std::vector<std::string_view> TakeDosTextLines(std::string_view bytes, std::size_t maxLines,
                                               std::size_t& consumed) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (lines.size() < maxLines) {
    if (i == bytes.size() || bytes[i] == kEndOfText) {
      // The last line needs no line end.
      if (i > start) lines.push_back(bytes.substr(start, i - start));
      start = i;
      break;
    }
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(bytes.substr(start, i - start));
      // CR LF is taken as one end, so "a\r\n\nb" gives a, an empty line and b.
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  consumed = start;
  return lines;
}

std::vector<std::string_view> SplitDosTextLines(std::string_view bytes) {
  std::size_t consumed = 0;
  // Each line takes at least one byte, so there are at most bytes.size() of them.
  return TakeDosTextLines(bytes, bytes.size() + 1, consumed);
}

}  // namespace meridane
