// DOS text files (screens, the version-3 user file, the lists): any line
// ends, a ^Z anywhere, binary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hostdata/dos_text_lines.h"

namespace {

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t maxLines = data[0] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<std::string_view> all = meridane::SplitDosTextLines(bytes);
  const char* last = bytes.data();
  for (std::string_view line : all) {
    // Lines are views into the file, in order, without line ends or ^Z.
    if (!Inside(line, bytes) || line.data() < last) std::abort();
    if (line.find_first_of("\r\n\x1a") != std::string_view::npos) std::abort();
    last = line.data() + line.size();
  }

  std::size_t consumed = 0;
  const std::vector<std::string_view> first = meridane::TakeDosTextLines(bytes, maxLines, consumed);
  if (consumed > bytes.size() || first.size() > maxLines) std::abort();
  // The first lines are the same whichever way they are taken...
  if (first.size() > all.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].data() != all[i].data() || first[i].size() != all[i].size()) std::abort();
  }
  // ...and the rest of the file, taken again, gives the remaining lines.
  std::size_t restConsumed = 0;
  const std::vector<std::string_view> rest =
      meridane::TakeDosTextLines(bytes.substr(consumed), all.size() + 1, restConsumed);
  if (first.size() + rest.size() != all.size()) std::abort();
  return 0;
}
