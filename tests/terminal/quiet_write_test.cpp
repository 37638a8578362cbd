#include "terminal/quiet_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace meridane {
namespace {

using Steady = std::chrono::steady_clock;

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int fds[2] = {-1, -1};
};

// Standard error piped to a reader that stopped: the write gives up after
// the stall limit instead of holding the door, blocking descriptor or not.
TEST(QuietWriteTest, AReaderThatTakesNothingIsGivenUp) {
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    Pipe pipe;
    if (!blocking) ::fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK);
    const auto start = Steady::now();
    EXPECT_FALSE(QuietWrite(pipe.fds[1], std::string(1 << 20, 'x'), 200));
    EXPECT_GE(Steady::now() - start, std::chrono::milliseconds(190));
    EXPECT_LT(Steady::now() - start, std::chrono::seconds(3));
  }
}

TEST(QuietWriteTest, ASlowReaderGetsEverything) {
  Pipe pipe;
  std::size_t received = 0;
  std::thread reader([&] {
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(pipe.fds[0], buffer, sizeof buffer)) > 0) {
      received += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_TRUE(QuietWrite(pipe.fds[1], std::string(300000, 'y'), 200));
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  reader.join();
  EXPECT_EQ(received, 300000u);
}

}  // namespace
}  // namespace meridane
