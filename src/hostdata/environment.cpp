#include "hostdata/environment.h"

#include <unistd.h>

#include <cstring>

namespace meridane {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const {
  // Looked up often at start-up (a drive's variable for every name the door
  // resolves): the name is compared in place rather than copied for getenv.
  // A name holding '=' or NUL names no variable.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '=') {
      return std::string(text + name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace meridane
