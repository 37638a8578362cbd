// The summary of a large directory answers for the names it does not hold,
// and a directory changed since its listing is listed again: names are
// resolved as a listing would, whatever the summary holds.
#include "hostdata/directory_summary.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

// Sets the directory's time of change an hour back: a directory left alone
// since, as a BBS's file area mostly is.
void Settle(const std::string& directory) {
  struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

TEST(DirectorySummaryTest, ALargeDirectoryIsMatchedAsItsListingWouldBe) {
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "left alone since" : "changed just now");
    ScopedTempDir dir;
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%04d.dat", i);
      dir.Write(name, "");
    }
    dir.Write("Mixed.Txt", "");
    dir.Write("MIXED.txt", "");
    if (settled) Settle(dir.str());
    DirectorySummary summary;
    EXPECT_EQ(summary.Match(dir.str(), "mixed.TXT"), "MIXED.txt");
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "NOPE.TXT");
    EXPECT_EQ(summary.Match(dir.str(), "FILE0999.DAT"), "file0999.dat");
    EXPECT_EQ(summary.Match(dir.str(), "FILE1000.DAT"), "FILE1000.DAT");
    // A name that appears afterwards is found: the directory has changed.
    dir.Write("Nope.Txt", "");
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "Nope.Txt");
    if (settled) Settle(dir.str());
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "Nope.Txt");
    // Another directory's names are not taken for this one's.
    ScopedTempDir other;
    other.Write("Mixed.Txt", "");
    EXPECT_EQ(summary.Match(other.str(), "MIXED.TXT"), "Mixed.Txt");
    EXPECT_EQ(summary.Match(other.str(), "FILE0001.DAT"), "FILE0001.DAT");
    EXPECT_EQ(summary.Match(dir.str(), "file0001.DAT"), "file0001.dat");
  }
}

// The hidden files a dead replacement left (".NAME.pid.n") are summarised
// too: a name none of them was left by needs no listing to clear, one that
// has some is always listed, and so is a directory changed since.
TEST(DirectorySummaryTest, TheSummarySaysWhichNamesMayHaveLeftAReplacementsFiles) {
  ScopedTempDir dir;
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%04d.dat", i);
    dir.Write(name, "");
  }
  dir.Write(".MERIDANE.LST.999999999.12", "half");
  dir.Write(".USERREC.BIN.bak", "not a replacement's");
  dir.Write(".REQUEST.DAT.12", "not a replacement's");
  DirectorySummary summary;
  // Nothing summarised yet: every name may.
  EXPECT_TRUE(summary.MayHoldReplacementOf(dir.str(), "USERREC.BIN"));
  Settle(dir.str());
  EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "NOPE.TXT");
  const struct {
    const char* name;
    bool may;
  } cases[] = {
      {"MERIDANE.LST", true},  {"USERREC.BIN", false},  {"REQUEST.DAT", false},
      {"meridane.lst", true},  // the summary is case-blind; the clearing is not
      {"MERIDANE.JNL", false}, {"file0001.dat", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary.MayHoldReplacementOf(dir.str(), c.name), c.may) << c.name;
  }
  ScopedTempDir other;
  EXPECT_TRUE(summary.MayHoldReplacementOf(other.str(), "USERREC.BIN"));
  dir.Write(".USERREC.BIN.999999999.4", "half");
  EXPECT_TRUE(summary.MayHoldReplacementOf(dir.str(), "USERREC.BIN"));
}

}  // namespace
}  // namespace meridane
