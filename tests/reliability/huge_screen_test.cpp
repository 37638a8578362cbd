// A screen larger than the door's whole address space: the door sends it as
// it reads it, so the call goes on as with any screen (the caller reads the
// start of it and hangs up) instead of ending in an allocation failure.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

constexpr long long kAddressSpace = 256LL << 20;  // the door's limit
constexpr long long kScreenSize = 512LL << 20;    // the screen: twice as large

TEST(HugeScreenTest, AScreenLargerThanTheDoorsAddressSpaceIsSentAsItIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  const std::string prlimit = FindProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit is not installed";
  testing::ScopedTempDir board;
  const Node node(board.path() / "NODE1", NodeOptions{});
  // No more prompt (page length 0): the screen runs on.
  std::string drop = node.Read("DOOR.SYS");
  drop.replace(drop.find("\r\nGR\r\n23\r\n"), 10, "\r\nGR\r\n0\r\n");
  node.Write("DOOR.SYS", drop);
  // Real lines first, then (a sparse file) hundreds of megabytes more.
  std::string start;
  for (int i = 1; i <= 2000; ++i) start += " Line " + std::to_string(i) + " of a huge screen\r\n";
  node.Write("TEXT/SUBINFO.TXT", start);
  ASSERT_EQ(::truncate((node.directory() / "TEXT/SUBINFO.TXT").c_str(), kScreenSize), 0);

  Launch launch = node.RemoteCall({prlimit, "--as=" + std::to_string(kAddressSpace)});
  ChildProgram door(launch);
  ASSERT_TRUE(door.WaitFor("Your choice: ", milliseconds(20000))) << door.Screen();
  door.Type("S");
  EXPECT_TRUE(door.WaitFor(" Line 2000 of a huge screen\r\n", milliseconds(20000)))
      << door.Screen().substr(door.Screen().size() > 2000 ? door.Screen().size() - 2000 : 0);
  door.CloseTyping();
  const std::optional<ChildEnd> end = door.Wait(milliseconds(30000));
  ASSERT_TRUE(end.has_value()) << "the door did not end after the hang-up";
  EXPECT_TRUE(end->exitedWith(0)) << (end->exited ? "exit code " : "signal ") << end->code;
  const std::string sysop = ReadFile(launch.errorFile);
  EXPECT_EQ(sysop.find("bad_alloc"), std::string::npos) << sysop;
  EXPECT_NE(sysop.find(" Carrier lost"), std::string::npos) << sysop;
}

}  // namespace
}  // namespace meridane::testing
