// The whole-call tests that ask for a fast clock get one: the door's own
// clock, its waits and the caller's time limit run faster, so that a test of
// a pause or a limit does not wait in real time. A caller with one minute
// left who types nothing is timed out well before a real minute has passed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

TEST(FastClockTest, ACallersLastMinuteRunsOutInAFractionOfAMinute) {
  testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  // DOOR.SYS: 60 seconds and one minute left instead of an hour.
  std::string drop = node.Read("DOOR.SYS");
  const std::string hour = "\r\n3600\r\n60\r\n";
  ASSERT_NE(drop.find(hour), std::string::npos);
  drop.replace(drop.find(hour), hour.size(), "\r\n60\r\n1\r\n");
  node.Write("DOOR.SYS", drop);

  const auto start = std::chrono::steady_clock::now();
  ChildProgram door(node.FastCall(30));
  ASSERT_TRUE(door.WaitFor(" - your time has expired for this call.", milliseconds(20000)))
      << "the door's clock was not sped up; the caller saw:\n"
      << door.Screen();
  const std::optional<ChildEnd> end = door.Wait(milliseconds(20000));
  ASSERT_TRUE(end && end->exitedWith(0));
  const auto taken =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(taken.count(), 30000) << "a minute of the door's clock took " << taken.count() << " ms";
}

}  // namespace
}  // namespace meridane::testing
