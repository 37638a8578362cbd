#include <cstdio>
#include <string_view>

#include "core/door_version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("MERIDANE, %s, version %s\n", meridane::kDoorTitle, meridane::kDoorVersion);
    return 0;
  }
  return 0;
}
