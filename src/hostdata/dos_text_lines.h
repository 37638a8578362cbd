// The lines of a DOS text file the host or the sysop wrote (the version-3 user
// file, lists): ended by CR LF, by a lone LF (a file edited on Linux) or by a
// lone CR. A last line without a line end still counts; an empty file has no
// lines. A ^Z (byte 26) ends the text, as DOS editors left it at the end of a
// file: nothing from it on is a line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace meridane {

inline constexpr char kEndOfText = 26;

// The lines of `bytes` without their line ends; the views point into `bytes`.
std::vector<std::string_view> SplitDosTextLines(std::string_view bytes);

// The first `maxLines` lines of `bytes`, and in `consumed` how many bytes they
// took with their line ends: bytes.substr(consumed) is the rest of the file
// (later lines, a ^Z and what follows it), byte for byte.
std::vector<std::string_view> TakeDosTextLines(std::string_view bytes, std::size_t maxLines,
                                               std::size_t& consumed);

}  // namespace meridane
