// The checks an upgrade by code hands to `meridane --check`, on real node
// directories: each kind of problem it would meet is found with its setting
// or file, as the check prints it.
#include "upgrade/upgrade_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/node_check_run.h"

namespace meridane {
namespace {

using namespace testing;

// The fixture keeps no state of its own: the BrokenNode parameter carries both the damage done to
// the node and the output that must follow.
class UpgradeChecksTest : public ::testing::TestWithParam<BrokenNode> {};

TEST_P(UpgradeChecksTest, PrintsWhatACallWouldMeet) {
  const BrokenNode& c = GetParam();
  // No other step is handed over, so the expected texts hold the findings of CheckUpgradeSteps
  // alone. Text and status are compared as one value.
  EXPECT_EQ(PrintedForBrokenNode(c, {CheckUpgradeSteps}), (CheckOutput{c.output, c.status}));
}

INSTANTIATE_TEST_SUITE_P(
    EachMistake, UpgradeChecksTest,
    ::testing::Values(
        BrokenNode{"ListDirectoryMissing",
                   [](DoorCall& n) { Config(n, kFull + "LISTPATH=C:\\NOWHERE\r\n"); },
                   "warning: LISTPATH=: given again after line 3: the later value counts (line 13 "
                   "of MERIDANE.CFG)\n"
                   "LISTPATH=: The directory does not exist. (DOS name \"C:\\NOWHERE\\\", Linux "
                   "path \"/NOWHERE\")\n"},
        BrokenNode{"ListPathWithATrailingBlank",
                   [](DoorCall& n) {
                     std::string text = kFull;
                     text.replace(text.find("LISTPATH=.\\"), 11, "LISTPATH=.\\ ");
                     Config(n, text);
                   },
                   "warning: LISTPATH=: the value \".\\ \" ends in a blank, which is part of the "
                   "directory's name (line 3 of MERIDANE.CFG)\n"
                   "LISTPATH=: The directory does not exist. (DOS name \".\\ \\\", Linux path "
                   "\"{node}/ \")\n"},
        BrokenNode{"UpgradeListMissing", [](DoorCall& n) { Remove(n, "MERIDANE.LST"); },
                   "LISTPATH=: Unable to locate MERIDANE.LST: every upgrade code would be refused "
                   "(\"your name was not found in the upgrade list\"). (DOS name "
                   "\".\\MERIDANE.LST\", Linux path \"{node}/MERIDANE.LST\")\n"}),
    [](const ::testing::TestParamInfo<BrokenNode>& param) { return param.param.name; });

}  // namespace
}  // namespace meridane
