/*
 * Makes a uniquely named directory for one object, reads and writes files by names relative to it,
 * and deletes the whole tree when the object dies.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace meridane::testing {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meridane-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` names the real
  // directory only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // With an error_code a failed removal is not thrown; an exception leaving a destructor would end
  // the test program.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScopedTempDir::Write(std::string_view name, std::string_view bytes) const {
  const auto full = path_ / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string ScopedTempDir::Read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScopedTempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

}  // namespace meridane::testing
