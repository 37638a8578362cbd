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
    minutes = std::min<long>(minutes * 10 + (c - '0'), kMaxIdleMinutes);
  }
  return static_cast<int>(minutes);
}

}  // namespace meridane
