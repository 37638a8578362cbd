#include "hostdata/text_helpers.h"

namespace meridane {

void ReplaceChar(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty() || text.empty()) return;
  const char target = from.front();
  const char replacement = to.empty() ? '\0' : to.front();
  for (char& c : text) {
    if (c == target) c = replacement;
  }
}

void ProperCase(std::string& text) {
  bool wordStart = true;
  for (char& c : text) {
    if (wordStart) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    wordStart = c == ' ' || c == '\'';
  }
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace meridane
