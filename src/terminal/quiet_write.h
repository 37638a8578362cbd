// Writing to the sysop's streams (standard output in a local call, standard
// error) without SIGPIPE: a reader that has gone away is an error of that
// write, never the end of the door. Nothing process-wide changes: the signal
// is blocked for the write alone and one it raised is taken back.
#pragma once

#include <string_view>

namespace meridane {

// How long a reader may take nothing before the write gives up.
inline constexpr int kQuietWriteStallMs = 60000;

// Writes all of `bytes` to `fd`, waiting out a full pipe for at most
// `stallMs` at a time. False when the descriptor fails (the reader has gone,
// the device has hung up) or the reader took nothing that long.
bool QuietWrite(int fd, std::string_view bytes, int stallMs = kQuietWriteStallMs);

}  // namespace meridane
