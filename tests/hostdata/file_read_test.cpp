// Reading through the file services: whole files within a limit and lists
// in blocks.
#include "hostdata/file_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs_tree.h"
#include "hostdata/dos_error.h"
#include "hostdata/dos_files.h"

namespace meridane {
namespace {

class FileReadTest : public testing::BbsTree {
 protected:
  DosFiles files_{Host("bbs/node1"), env_};
};

// The sizes are the point here: a limit of 3 cuts "hello" to "hel" without an error.
TEST_F(FileReadTest, ReadsWholeFilesWithinALimitAndInBlocks) {
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\WELCOME.TXT").bytes, "hello");
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\WELCOME.TXT", 3).bytes, "hel");
  EXPECT_EQ(files_.ReadFile("C:\\TEXT\\NONE.TXT").error, kDosFileNotFound);
  // A directory is told apart from a missing name: it answers access denied, not file not found.
  EXPECT_EQ(files_.ReadFile("C:\\TEXT").error, kDosAccessDenied);

  dir_.Write("bbs/LIST.TXT", "abcdefghij");
  std::vector<std::string> blocks;
  auto collect = [&](std::string_view block) {
    // The block is only a view, so it is copied to be compared after the call.
    blocks.emplace_back(block);
    return true;
  };
  EXPECT_EQ(files_.ForEachBlock("C:\\LIST.TXT", collect, 4), 0);
  // Ten bytes in blocks of 4 come as 4, 4 and 2, with no empty block at the end.
  EXPECT_EQ(blocks, (std::vector<std::string>{"abcd", "efgh", "ij"}));
  blocks.clear();
  EXPECT_EQ(files_.ForEachBlock(
                "C:\\LIST.TXT",
                [&](std::string_view block) {
                  blocks.emplace_back(block);
                  // Returning false stops after the first block, and the call still answers 0.
                  return false;
                },
                4),
            0);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(files_.ForEachBlock("C:\\NONE.TXT", collect), kDosFileNotFound);
}

}  // namespace
}  // namespace meridane
