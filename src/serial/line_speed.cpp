// The line speed is set through the kernel's termios2 interface, which takes
// any rate in bits per second; its header cannot share a file with
// <termios.h>, hence this file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace meridane {

bool SetLineSpeed(int fd, std::int32_t speed) {
  if (speed <= 0) return false;
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  line.c_ispeed = static_cast<speed_t>(speed);
  line.c_ospeed = static_cast<speed_t>(speed);
  return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace meridane
