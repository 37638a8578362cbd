// The report held across a change: opened and its lock tried before the
// change, the entry appended under the lock after it, into the report that
// stands at the name by then.
#include "order_rules/report_append.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "hostdata/dos_error.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "hostdata/file_lock.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;

class HeldReportTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  MapEnvironment env_;
  DosFiles files_{dir_.path().string(), env_};
};

TEST_F(HeldReportTest, TheLockIsFreeDuringTheChangeAndARewriteMeanwhileKeepsTheEntry) {
  dir_.Write("MERIDANE.RPT", "an order\r\n");
  HeldReport held(files_, "MERIDANE.RPT");
  ASSERT_EQ(held.error(), 0);
  {
    // The sysop's tool charges an order while the change is made: it can
    // have the lock, and renames its rewritten report into place.
    const FileLock lock(files_, "MERIDANE.RPT", FileLock::Wait::Try);
    ASSERT_TRUE(lock.held());
    const std::unique_ptr<FileRewrite> rewrite = files_.Rewrite("MERIDANE.RPT");
    ASSERT_EQ(rewrite->Write("an order, charged\r\n"), 0);
    ASSERT_EQ(rewrite->Finish(), 0);
  }
  EXPECT_EQ(held.Append("this call's order\r\n"), 0);
  EXPECT_EQ(dir_.Read("MERIDANE.RPT"), "an order, charged\r\nthis call's order\r\n");
  // The lock went with the append.
  EXPECT_TRUE(FileLock(files_, "MERIDANE.RPT", FileLock::Wait::Try).held());
}

TEST_F(HeldReportTest, TheAppendWaitsForAnotherHolderOfTheLock) {
  HeldReport held(files_, "MERIDANE.RPT");
  ASSERT_EQ(held.error(), 0);
  auto other = std::make_unique<FileLock>(files_, "MERIDANE.RPT", FileLock::Wait::Try);
  ASSERT_TRUE(other->held());
  // The other holder writes its own entry and lets go a moment later; the
  // held report's append must come after it, not beside it.
  std::thread holder([this, &other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DosFiles own(dir_.path().string(), env_);
    ASSERT_EQ(own.AppendEntry("MERIDANE.RPT", "the other's entry\r\n", true), 0);
    other.reset();
  });
  EXPECT_EQ(held.Append("this call's order\r\n"), 0);
  holder.join();
  EXPECT_EQ(dir_.Read("MERIDANE.RPT"), "the other's entry\r\nthis call's order\r\n");
}

TEST_F(HeldReportTest, ALockFileThatCannotBeUsedStopsTheChangeBeforeItBegins) {
  fs::create_directory(dir_.path() / "MERIDANE.RPT.LCK");
  HeldReport held(files_, "MERIDANE.RPT");
  EXPECT_NE(held.error(), 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "MERIDANE.RPT"));
  EXPECT_EQ(held.Append("an entry\r\n"), held.error());
  EXPECT_FALSE(fs::exists(dir_.path() / "MERIDANE.RPT"));
}

}  // namespace
}  // namespace meridane
