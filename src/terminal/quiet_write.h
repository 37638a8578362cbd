// Writing to the sysop's streams (standard output in a local call, standard
// error) without SIGPIPE: a reader that has gone away is an error of that
// write, never the end of the door. Nothing process-wide changes: the signal
// is blocked for the write alone and one it raised is taken back.
#pragma once

#include <string_view>

namespace meridane {

// Writes all of `bytes` to `fd`, waiting out a full pipe. False when the
// descriptor fails (the reader has gone, the device has hung up).
bool QuietWrite(int fd, std::string_view bytes);

}  // namespace meridane
