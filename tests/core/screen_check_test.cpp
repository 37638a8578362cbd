// A screen saved as UTF-8 is told from one drawn in CP437, also when the file
// is read a block at a time and a character falls across two blocks.
#include "core/screen_check.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

TEST(ScreenCheckTest, TellsUtf8FromCp437WhereverTheBlocksAreCut) {
  const struct {
    std::string bytes;
    std::size_t first;  // npos: not UTF-8 (or plain ASCII)
  } cases[] = {
      {"Plain text\r\n", std::string::npos},
      {"Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 \xF0\x9F\x98\x80", 3},     // UTF-8
      {"\xC9\xCD\xCD\xBB box\r\n\xC8\xCD\xCD\xBC", std::string::npos},  // CP437 box
      {"ok \xE2\x94", std::string::npos},                               // cut at the end
      {"\xED\xA0\x80 surrogate", std::string::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstUtf8Character(c.bytes), c.first) << c.bytes;
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      Utf8Scan scan;
      scan.Feed(std::string_view(c.bytes).substr(0, cut), false);
      scan.Feed(std::string_view(c.bytes).substr(cut), false);
      scan.Feed({}, true);
      EXPECT_EQ(scan.First(), c.first) << c.bytes << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace meridane
