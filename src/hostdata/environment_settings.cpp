/*
 * Turns the text of environment variables into checked values. ReadIdleMinutes and
 * ReadCharsetSetting judge the text alone and return nothing when it gives no value; IdleMinutes
 * and CharsetSettingOf fetch the variable and fill in the default. SecondsSetting does both steps
 * itself but leaves the default to its caller.
 */
#include "hostdata/environment_settings.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace meridane {

std::optional<int> ReadIdleMinutes(std::string_view value) {
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  long minutes = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return {};
    // Capped after each digit, so no length of input overflows: "99999" runs 9, 99, 999, 1440,
    // 1440.
    minutes = std::min<long>(minutes * 10 + (c - '0'), kMaxIdleMinutes);
  }
  return static_cast<int>(minutes);
}

int IdleMinutes(const Environment& environment) {
  return ReadIdleMinutes(environment.GetOrEmpty("MERIDANE_IDLE")).value_or(kDefaultIdleMinutes);
}

std::optional<CharsetSetting> ReadCharsetSetting(std::string_view value) {
  std::string name;
  for (char c : value) {
    if (c == ' ') continue;
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (name == "CP437") return CharsetSetting::Cp437;
  if (name == "UTF-8" || name == "UTF8") return CharsetSetting::Utf8;
  if (name == "AUTO") return CharsetSetting::Auto;
  return {};
}

CharsetSetting CharsetSettingOf(const Environment& environment) {
  return ReadCharsetSetting(environment.GetOrEmpty("MERIDANE_CHARSET"))
      .value_or(CharsetSetting::Cp437);
}

std::optional<std::chrono::seconds> SecondsSetting(const Environment& environment,
                                                   std::string_view name) {
  const std::string text = environment.GetOrEmpty(name);
  // The digit test has to come first: from_chars would take "-5", and would stop at the "s" of
  // "12s" without an error.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Digits too many for a long long come back as an error, not as a wrapped number.
  if (error != std::errc() || seconds <= 0 || seconds > kMostSettingSeconds) return {};
  return std::chrono::seconds(seconds);
}

}  // namespace meridane
