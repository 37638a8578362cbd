// What a start with a waiting journal must flush, done plainly: an entry
// appended to the report and one to the log, each flushed to disk on its own
// (the log's entry must not be lost while the report's is kept, nor the
// reverse), and, given a JOURNAL, that file removed and its directory
// flushed (a journal a power loss brought back would write its entries
// again). Prints the microseconds it took; bench/run adds them to the plain
// start to give the least a start with a journal can cost.
//
//   reference_journal_flushes REPORT LOG [JOURNAL]
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long NowUs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int AppendFlushed(const char* path, const char* bytes) {
  const int fd = open(path, O_WRONLY | O_APPEND);
  if (fd < 0) return -1;
  const size_t size = strlen(bytes);
  const int ok = write(fd, bytes, size) == (ssize_t)size && fdatasync(fd) == 0;
  return close(fd) == 0 && ok ? 0 : -1;
}

/* Removes the file and flushes the directory that held it. */
static int RemoveFlushed(const char* path) {
  char directory[4096];
  const char* slash = strrchr(path, '/');
  if (slash == NULL) {
    strcpy(directory, ".");
  } else {
    const size_t size = slash == path ? 1 : (size_t)(slash - path);
    if (size >= sizeof directory) return -1;
    memcpy(directory, path, size);
    directory[size] = '\0';
  }
  if (unlink(path) != 0) return -1;
  const int fd = open(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  const int ok = fsync(fd) == 0;
  return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char** argv) {
  static const char kEntry[] =
      "12-22-2026 at 09:59:00\r\n   report body\r\n"
      "=================================================================\r\n";
  if (argc != 3 && argc != 4) return 2;
  const long long start = NowUs();
  if (AppendFlushed(argv[1], kEntry) != 0 || AppendFlushed(argv[2], kEntry) != 0 ||
      (argc == 4 && RemoveFlushed(argv[3]) != 0)) {
    perror("reference_journal_flushes");
    return 1;
  }
  printf("%lld\n", NowUs() - start);
  return 0;
}
