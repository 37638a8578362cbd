#include "hostdata/environment.h"

#include <charconv>
#include <cstdlib>

namespace meridane {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::chrono::seconds> SecondsSetting(const Environment& environment,
                                                   std::string_view name) {
  const std::string text = environment.GetOrEmpty(name);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || seconds <= 0 || seconds > kMostSettingSeconds) return {};
  return std::chrono::seconds(seconds);
}

}  // namespace meridane
