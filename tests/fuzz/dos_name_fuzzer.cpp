// DOS and host names as the configuration may give them (drives, either
// separator, any case, dots, wildcards, any bytes), resolved on a small node
// directory. Nothing is written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/environment.h"

namespace {

// C: is the BBS's tree, D: a second tree; the door runs in C:\BBS\NODE1.
struct Node {
  Node() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dos-name-fuzz.XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (const char* dir : {"c/BBS/NODE1", "c/BBS/Text", "c/bbs2", "d/Lists"}) {
      std::filesystem::create_directories(root + "/" + dir);
    }
    for (const char* file :
         {"c/BBS/NODE1/DOOR.SYS", "c/BBS/NODE1/door.sys", "c/BBS/Text/Welcome.txt",
          "c/BBS/MAKEWILD.DAT", "d/Lists/meridane.lst"}) {
      std::ofstream(root + "/" + file) << "x";
    }
    environment.Set("MERIDANE_DRIVE_C", root + "/c");
    environment.Set("MERIDANE_DRIVE_D", root + "/d/");
    environment.Set("PATH", "C:\\BBS:/nowhere:D:\\LISTS");
  }
  ~Node() { std::filesystem::remove_all(root); }
  std::string root;
  meridane::MapEnvironment environment;
};

bool Under(const std::string& path, const std::string& directory) {
  return path == directory || path.starts_with(directory + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A name longer than the host's longest path says nothing more.
  if (size > 4096) return 0;
  static Node node;
  const meridane::DosFiles files(node.root + "/c/BBS/NODE1", node.environment);
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  files.Resolve(name);
  files.CountMatchingFiles(name);
  files.FindAlongPath(name);
  // However many ".." a name holds, it stays on its drive.
  const std::string onC = files.Resolve("C:" + std::string(name));
  if (!Under(onC, node.root + "/c")) std::abort();
  const std::string onD = files.Resolve("d:\\" + std::string(name));
  if (!Under(onD, node.root + "/d")) std::abort();
  return 0;
}
