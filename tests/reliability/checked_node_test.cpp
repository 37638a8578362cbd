// A node that `meridane --check` passes runs whole calls: the built door
// checks the node (no output, status 0), then serves a caller on it down each
// road, a deferred order, an order the authoriser accepts and an upgrade by
// code, on both generations of host. What the check lets pass must not fail
// in a call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

struct Road {
  const char* name;
  int hostVersion;
  bool online;
  bool upgrade;
  const char* reported;  // what the report's entry says
};

void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

class CheckedNodeTest : public ::testing::TestWithParam<Road> {};

TEST_P(CheckedNodeTest, RunsAWholeCall) {
  const Road& road = GetParam();
  testing::ScopedTempDir board;
  NodeOptions options;
  options.hostVersion = road.hostVersion;
  options.online = road.online;
  const Node node(board.path() / "NODE1", options);

  Launch check = node.RemoteCall();
  check.arguments = {"--check", "--strict"};
  check.input = Standard::Null;
  check.output = Standard::File;
  check.outputFile = board.path() / "check.txt";
  ChildProgram checking(check);
  const std::optional<ChildEnd> checked = checking.Wait(milliseconds(10000));
  ASSERT_TRUE(checked && checked->exitedWith(0)) << ReadFile(check.outputFile);
  ASSERT_EQ(ReadFile(check.outputFile), "");
  EXPECT_FALSE(node.Exists("MERIDANE.RPT"));

  ChildProgram door(node.FastCall(20));
  const CallResult call = PlayCall(door, road.upgrade ? UpgradeCall() : OrderCall());
  ASSERT_TRUE(call.EndedWell()) << call.Describe();
  EXPECT_NE(call.screen.find(road.upgrade ? "WELCOME screen" : "Returning to main menu."),
            std::string::npos)
      << call.Describe();
  EXPECT_NE(node.Read("MERIDANE.RPT").find(road.reported), std::string::npos)
      << node.Read("MERIDANE.RPT");
  EXPECT_EQ(node.Read("MERIDANE.RPT").find("ERROR:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EachRoad, CheckedNodeTest,
    ::testing::Values(Road{"DeferredOrderOnVersion4", 4, false, false, "NOT PROCESSED"},
                      Road{"OnlineOrderOnVersion4", 4, true, false, "ACCEPTED"},
                      Road{"UpgradeOnVersion4", 4, true, true, "User was upgraded to GOLD"},
                      Road{"DeferredOrderOnVersion3", 3, false, false, "NOT PROCESSED"},
                      Road{"OnlineOrderOnVersion3", 3, true, false, "ACCEPTED"},
                      Road{"UpgradeOnVersion3", 3, true, true, "User was upgraded to GOLD"}),
    [](const ::testing::TestParamInfo<Road>& param) { return param.param.name; });

}  // namespace
}  // namespace meridane::testing
