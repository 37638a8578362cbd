// A BBS tree on drive C (MERIDANE_DRIVE_C) in a fresh directory, the door
// running in its node1 directory: the ground of the file services' tests.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "hostdata/environment.h"
#include "support/temp_dir.h"

namespace meridane::testing {

class BbsTree : public ::testing::Test {
 protected:
  BbsTree() {
    dir_.Write("bbs/Text/Welcome.TXT", "hello");
    dir_.Write("bbs/Text/Failed.txt", "no");
    dir_.Write("bbs/node1/DOOR.SYS", "COM0:");
    dir_.Write("bbs/WC/MAKEWILD.DAT", "x");
    std::filesystem::create_directories(dir_.path() / "bbs/DOORS");
    env_.Set("MERIDANE_DRIVE_C", Host("bbs"));
  }

  std::string Host(std::string_view name) const { return (dir_.path() / name).string(); }

  ScopedTempDir dir_;
  MapEnvironment env_;
};

// The permission bits of the file at `path`.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The owner and group of the file at `path`.
inline std::pair<uid_t, gid_t> OwnerOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_uid, info.st_gid};
}

}  // namespace meridane::testing
