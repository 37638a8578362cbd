// How much of the door's output the kernel still holds for the caller's side
// of a descriptor: what the line has really taken is seen as this falling,
// not as a write succeeding (a pipe or a pseudo-terminal takes a new write
// only once a whole page or buffer of it is free, so a slow reader looks
// stalled to a writer that only asks for room).
#pragma once

#include <cstddef>
#include <optional>

namespace meridane {

// The bytes written to `fd` and not yet read on the other side: the bytes a
// pipe holds, a socket's unsent and unacknowledged bytes, a terminal
// device's output queue. Nothing when the kernel tells nothing of it. A
// pseudo-terminal's writing side always tells 0: its reader's progress shows
// only as room to write, which comes back only once the reader has nearly
// emptied its 4 KiB read buffer. Writes of one byte tell no more: a full
// pseudo-terminal takes them only for the slack left in its buffers (a few
// KiB at once, whatever the reader took), then none until that same point.
std::optional<std::size_t> QueuedOutput(int fd);

}  // namespace meridane
