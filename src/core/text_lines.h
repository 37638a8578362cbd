// The lines of a text file the host or the sysop wrote: ended by CR LF, by a
// lone LF (a file edited on Linux) or by a lone CR. A last line without a line
// end still counts; an empty file has no lines.
#pragma once

#include <string_view>
#include <vector>

namespace meridane {

// The lines of `bytes` without their line ends. The views point into `bytes`.
std::vector<std::string_view> SplitTextLines(std::string_view bytes);

}  // namespace meridane
