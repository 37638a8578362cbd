// A text screen the sysop wrote, or any file in its place, shown to a remote
// caller in colour with paging: every byte through the terminal, the console
// model and its glyphs. The caller answers every more prompt with C and the
// last pause with a key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "support/fake_clock.h"
#include "support/scripted_port.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace {

struct Workspace {
  Workspace() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = base / "screen-fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
  }
  ~Workspace() { std::filesystem::remove_all(directory); }
  std::string directory;
  meridane::MapEnvironment environment;
};

struct CallEnded {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace space;
  const std::string path = space.directory + "/WELCOME.TXT";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const meridane::DosFiles files(space.directory, space.environment);
  meridane::testing::FakeClock clock;
  meridane::Terminal terminal(std::make_unique<meridane::LocalConsole>(), clock);
  terminal.AttachPort(
      std::make_unique<meridane::testing::ScriptedPort>(std::string(size / 2 + 2, 'C')), 1);
  terminal.SetUpColour(true);
  terminal.pageLength = 23;
  terminal.ArmCarrierLost([] { throw CallEnded{}; });
  try {
    if (terminal.ShowTextFile(files, "WELCOME.TXT") != 0) std::abort();
  } catch (const CallEnded&) {
  }
  const meridane::ConsoleModel& screen = terminal.Screen();
  if (screen.CursorRow() < 1 || screen.CursorRow() > 25) std::abort();
  if (screen.CursorColumn() < 1 || screen.CursorColumn() > 80) std::abort();
  screen.ToString();
  return 0;
}
