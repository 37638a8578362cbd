#include "hostdata/environment.h"

#include <unistd.h>

namespace meridane {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const {
  // Looked up often at start-up (a drive's variable for every name the door
  // resolves): the name is compared in place rather than copied for getenv.
  // A name holding NUL or '=' names no variable.
  const std::size_t size = name.size();
  if (size == 0) return std::nullopt;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    std::size_t same = 0;
    while (same < size && text[same] != '\0' && text[same] == name[same]) ++same;
    if (same == size && text[size] == '=') {
      if (name.find('=') != std::string_view::npos) return std::nullopt;
      return std::string(text + size + 1);
    }
  }
  return std::nullopt;
}

}  // namespace meridane
