// Whole calls of the built door in which a caller types a code that is in
// the list, but on another caller's line: the caller JOHN beside the line of
// JOHN SMITH.
#include <gtest/gtest.h>

#include <string>

#include "hostdata/user_record.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::CallResult;
using testing::ChildProgram;
using testing::Node;
using testing::NodeOptions;

constexpr std::string_view kOthersLines =
    "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\nPAUL KLEE CANVAS9\r\n";
constexpr std::string_view kNotFound = " Sorry, John, your name was not found in the upgrade list.";

CallResult CallAs(const Node& node, const std::string& typed) {
  ChildProgram door(node.FastCall(10));
  return PlayCall(door, testing::UpgradeCall(typed));
}

TEST(UpgradeCallTest, JohnCannotTakeJohnSmithsLineWithItsSurnameNorItsCode) {
  for (int version : {3, 4}) {
    for (const char* typed : {"SMITH", "smith", "MAPLE7", "maple7"}) {
      SCOPED_TRACE(std::string(typed) + ", version " + std::to_string(version));
      testing::ScopedTempDir board;
      NodeOptions options;
      options.hostVersion = version;
      options.callerName = "JOHN";
      const Node node(board.path() / "NODE1", options);
      node.Write("MERIDANE.LST", kOthersLines);
      const std::string userBefore = node.Read(node.UserFile());

      const CallResult call = CallAs(node, typed);
      ASSERT_TRUE(call.EndedWell()) << call.Describe();
      // Told as any caller without a line is, whatever the list holds for others.
      EXPECT_NE(call.screen.find(kNotFound), std::string::npos) << call.Describe();
      EXPECT_EQ(call.screen.find("Congratulations"), std::string::npos) << call.Describe();
      EXPECT_NE(call.screen.find("The FAILED screen."), std::string::npos) << call.Describe();
      EXPECT_EQ(node.Read("MERIDANE.LST"), kOthersLines);
      EXPECT_EQ(node.Read(node.UserFile()), userBefore);
      EXPECT_EQ(node.Read("MERIDANE.RPT").find("User was upgraded"), std::string::npos);
    }
  }
}

// JOHN's own line, after JOHN SMITH's, is found and granted, and JOHN SMITH's
// stays for him.
TEST(UpgradeCallTest, JohnsOwnLineBesideJohnSmithsIsGranted) {
  testing::ScopedTempDir board;
  NodeOptions options;
  options.callerName = "JOHN";
  const Node node(board.path() / "NODE1", options);
  node.Write("MERIDANE.LST", std::string(kOthersLines) + "JOHN OAK44\r\n");

  const CallResult call = CallAs(node, "oak44");
  ASSERT_TRUE(call.EndedWell()) << call.Describe();
  EXPECT_NE(call.screen.find(" Congratulations, John, you have been upgraded to GOLD level."),
            std::string::npos)
      << call.Describe();
  EXPECT_EQ(node.Read("MERIDANE.LST"), kOthersLines);
  EXPECT_EQ(ParseUserRecord(node.Read("USERREC.BIN"), 4).Line(kProfileEntry), "GOLD");
}

}  // namespace
}  // namespace meridane
