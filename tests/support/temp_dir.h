// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away. Tests of file work use real
// files in one of these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace meridane::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes `bytes` to the file `name` (relative to the directory; folders on
  // the way are made) and returns its full path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
  // The bytes of `name`, or an empty text when it does not exist.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace meridane::testing
