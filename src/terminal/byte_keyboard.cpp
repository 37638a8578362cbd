#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "terminal/local_keyboard.h"

namespace meridane {

std::string ByteKeyboard::ReadKey() {
  if (position_ < buffered_.size()) return std::string(1, buffered_[position_++]);
  if (fd_ < 0) return "";
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0) return "";
  char block[256];
  const ssize_t n = read(fd_, block, sizeof block);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return "";
  if (n <= 0) {
    // End of input or a broken one: no key will come from it again.
    fd_ = -1;
    return "";
  }
  buffered_.assign(block, static_cast<std::size_t>(n));
  position_ = 1;
  return std::string(1, buffered_[0]);
}

}  // namespace meridane
