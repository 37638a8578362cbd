/* The start-up reference: what a door's start-up cannot do without. It reads
 * the five files a start-up reads (the configuration, the drop file, the
 * BBS's MAKEWILD.DAT, the caller's user record and one screen, named by the
 * first argument) and writes the screen's bytes to standard output in one
 * write. bench/run gives it the bytes of the door's own welcome and main menu
 * as that screen. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static char buffer[1 << 16];

/* Reads the whole file into the buffer; returns its size, -1 on failure. */
static long ReadWhole(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long size = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer + size, sizeof buffer - (size_t)size);
    if (n <= 0) break;
    size += n;
    if ((size_t)size == sizeof buffer) break;
  }
  close(fd);
  return size;
}

int main(int argc, char** argv) {
  const char* files[] = {"MERIDANE.CFG", "DOOR.SYS", "MAKEWILD.DAT", "USERREC.BIN"};
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    if (ReadWhole(files[i]) < 0) return 1;
  }
  const long size = argc > 1 ? ReadWhole(argv[1]) : -1;
  if (size < 0) return 1;
  long done = 0;
  while (done < size) {
    const ssize_t n = write(1, buffer + done, (size_t)(size - done));
    if (n <= 0) return 1;
    done += n;
  }
  return 0;
}
