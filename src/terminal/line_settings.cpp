/*
 * Turns two environment settings into values the door can use, falling back to a default rather
 * than reporting text it cannot read.
 */
#include "terminal/line_settings.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace meridane {

int IdleMinutes(const Environment& environment) {
  const std::string value = environment.GetOrEmpty("MERIDANE_IDLE");
  std::string_view text = value;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return kDefaultIdleMinutes;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  long minutes = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultIdleMinutes;
    // Capped at each digit, so a long number cannot overflow: 1500 goes 1, 15, 150, then 1440 and
    // stays there.
    minutes = std::min<long>(minutes * 10 + (c - '0'), kMaxIdleMinutes);
  }
  return static_cast<int>(minutes);
}

CharsetSetting CharsetSettingOf(const Environment& environment) {
  std::string value;
  for (char c : environment.GetOrEmpty("MERIDANE_CHARSET")) {
    // Blanks are dropped wherever they stand, so "utf 8" matches UTF8.
    if (c == ' ') continue;
    value.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (value == "UTF-8" || value == "UTF8") return CharsetSetting::Utf8;
  if (value == "AUTO") return CharsetSetting::Auto;
  return CharsetSetting::Cp437;
}

}  // namespace meridane
