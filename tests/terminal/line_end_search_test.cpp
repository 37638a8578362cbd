// The search for the next line end, sixteen bytes at a time with the last
// ones overlapping: a CR or an LF at every place of texts of every length
// around the sizes of the search's steps is found where a byte-by-byte look
// finds it, and nothing before `from` is ever taken.
#include "terminal/line_end_search.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane::testing {
namespace {

std::size_t ByteByByte(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
  }
  return text.size();
}

TEST(LineEndSearchTest, FindsTheFirstLineEndAfterFromWhereverItFalls) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (const char end : {'\r', '\n', '\x0b'}) {
      for (std::size_t at = 0; at <= size; ++at) {
        // One line end at `at` (none when at == size, or for VT), and one
        // more at the very start, which a search from past it must skip.
        std::string text(size, 'x');
        if (at < size) text[at] = end;
        if (size > 0 && at > 0) text[0] = '\n';
        for (std::size_t from = 0; from <= size; ++from) {
          EXPECT_EQ(FindLineEnd(text, from), ByteByByte(text, from))
              << "size " << size << " at " << at << " from " << from << " " << int{end};
        }
      }
    }
  }
}

}  // namespace
}  // namespace meridane::testing
