// The summary of a large directory answers for the names it does not hold,
// and a directory changed since its listing is listed again: names are
// resolved as a listing would, whatever the summary holds.
#include "hostdata/directory_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hostdata/name_summary_file.h"
#include "hostdata/trust_rule.h"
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

// A directory of many files, where a summary is worth keeping.
void Crowd(const ScopedTempDir& dir) {
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%04d.dat", i);
    dir.Write(name, "");
  }
}

// The host's view of directories, counting the listings made through it.
struct CountingView {
  int listings = 0;
  DirectoryView View() {
    DirectoryView view = HostDirectoryView();
    view.list = [this](const std::string& directory,
                       const std::function<void(std::string_view)>& onName) {
      ++listings;
      HostDirectoryView().list(directory, onName);
    };
    return view;
  }
};

// Directories on both sides of the size from which names are summarised
// rather than kept: every name is matched as a listing would match it, a
// small directory is listed once while its stamps stay, and any change to
// it (a new name, a removal) is listed again.
TEST(DirectorySummaryTest, EachSizeOfDirectoryIsMatchedAsItsListingWouldBe) {
  const struct {
    int entries;
    bool listedOnce;
  } cases[] = {{4, true}, {255, true}, {256, false}, {257, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    ScopedTempDir dir;
    for (const char* name : {"mixed.txt", "Mixed.Txt", "MIXED.txt", "MiXeD.tXt"})
      dir.Write(name, "");
    dir.Write(".MERIDANE.LST.999999999.12", "half");
    for (int i = 5; i < c.entries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%04d.dat", i);
      dir.Write(name, "");
    }
    Settle(dir.str());
    CountingView counter;
    DirectorySummary summary(counter.View());
    EXPECT_EQ(summary.Match(dir.str(), "mixed.TXT"), "MIXED.txt");
    for (int i = 5; i < c.entries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
      char onDisk[32];
      std::snprintf(onDisk, sizeof onDisk, "file%04d.dat", i);
      ASSERT_EQ(summary.Match(dir.str(), name), onDisk);
    }
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "NOPE.TXT");
    EXPECT_EQ(summary.Match(dir.str(), "Mixed.txt"), "MIXED.txt");
    EXPECT_EQ(summary.Match(dir.str(), ".meridane.lst.999999999.12"), ".MERIDANE.LST.999999999.12");
    EXPECT_TRUE(summary.MayHoldReplacementOf(dir.str(), "meridane.lst"));
    EXPECT_FALSE(summary.MayHoldReplacementOf(dir.str(), "USERREC.BIN"));
    if (c.listedOnce) {
      EXPECT_EQ(counter.listings, 1);
    }

    dir.Write("Nope.Txt", "");
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "Nope.Txt");
    Settle(dir.str());
    EXPECT_EQ(summary.Match(dir.str(), "NOPE.TXT"), "Nope.Txt");
    std::filesystem::remove(dir.path() / "MIXED.txt");
    Settle(dir.str());
    EXPECT_EQ(summary.Match(dir.str(), "mixed.TXT"), "MiXeD.tXt");
    dir.Write(".USERREC.BIN.999999999.4", "half");
    EXPECT_TRUE(summary.MayHoldReplacementOf(dir.str(), "USERREC.BIN"));
  }
}

// One process's summary of `dir`, kept in its MERIDANE.IDX by the door's
// own trust rule.
struct DiskSummary {
  DiskSummary(const ScopedTempDir& dir, DirectoryView view) : summary(std::move(view)) {
    identity.uid = ::geteuid();
    summary.KeepOnDisk(dir.str(), dir.str() + "/" + std::string(kNameSummaryFileName),
                       {&identity, nullptr, nullptr});
  }
  TrustIdentity identity;
  DirectorySummary summary;
};

// Each step is a new process in the directory, after an optional change to
// it: the summary on disk spares the listing of an unchanged directory, and
// any change made since (a new name, a rename, a removal) makes the next
// process list it again and find what it holds.
TEST(DirectorySummaryTest, TheSummaryOnDiskSparesTheNextProcessItsListing) {
  ScopedTempDir dir;
  Crowd(dir);
  dir.Write("Mixed.Txt", "");
  const struct {
    const char* change;  // "new NAME", "rename FROM TO", "remove NAME" or ""
    const char* lookedUp;
    const char* found;
    int listings;
  } steps[] = {
      // The first listing creates the file, which changes the directory.
      {"", "NOPE.TXT", "NOPE.TXT", 1},
      // So the next lists again, and writes the file in place.
      {"", "NOPE.TXT", "NOPE.TXT", 1},
      {"", "NOPE.TXT", "NOPE.TXT", 0},
      {"", "FILE1000.DAT", "FILE1000.DAT", 0},
      // A name that is there in another case is always listed for.
      {"", "MIXED.TXT", "Mixed.Txt", 1},
      {"new Nope.Txt", "NOPE.TXT", "Nope.Txt", 1},
      {"", "NOPE.TXT", "Nope.Txt", 1},
      {"", "GONE.TXT", "GONE.TXT", 0},
      {"rename file0007.dat Gone.Txt", "GONE.TXT", "Gone.Txt", 1},
      {"remove Gone.Txt", "GONE.TXT", "GONE.TXT", 1},
      {"", "GONE.TXT", "GONE.TXT", 0},
  };
  struct stat left {};  // the directory as it was last left alone
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.change) + " then " + step.lookedUp);
    const std::string change = step.change;
    if (change.starts_with("new ")) dir.Write(change.substr(4), "");
    if (change.starts_with("remove ")) std::filesystem::remove(dir.path() / change.substr(7));
    if (change.starts_with("rename ")) {
      const std::size_t blank = change.find(' ', 7);
      std::filesystem::rename(dir.path() / change.substr(7, blank - 7),
                              dir.path() / change.substr(blank + 1));
    }
    // Time passes between the processes: a directory changed since the
    // last one is left alone long enough for its listing to be kept.
    struct stat now {};
    ASSERT_EQ(::stat(dir.str().c_str(), &now), 0);
    if (now.st_ctim.tv_sec != left.st_ctim.tv_sec || now.st_ctim.tv_nsec != left.st_ctim.tv_nsec) {
      Settle(dir.str());
      ASSERT_EQ(::stat(dir.str().c_str(), &left), 0);
    }
    CountingView counting;
    DiskSummary process(dir, counting.View());
    EXPECT_EQ(process.summary.Match(dir.str(), step.lookedUp), step.found);
    EXPECT_EQ(counting.listings, step.listings);
  }
}

// A file system that keeps whole seconds only: a change within the second
// of the directory's last one leaves its stamps as they were.
DirectoryView WholeSeconds() {
  DirectoryView view = HostDirectoryView();
  view.stat = [](const std::string& path, struct stat& info) {
    const int error = HostDirectoryView().stat(path, info);
    info.st_mtim.tv_nsec = 0;
    info.st_ctim.tv_nsec = 0;
    return error;
  };
  return view;
}

// A listing begun in the same second as the directory's last change cannot
// know of a name created later in that second, which leaves the stamps as
// they were: it is not kept on disk, and the next process lists again and
// finds the name.
TEST(DirectorySummaryTest, AListingAsRecentAsTheDirectorysChangeIsNotKept) {
  int raced = 0;
  for (int attempt = 0; attempt < 5 && raced == 0; ++attempt) {
    ScopedTempDir dir;
    Crowd(dir);
    // The file exists from an earlier listing, so a save would be in place.
    dir.Write(kNameSummaryFileName, "");
    struct stat before {};
    ASSERT_EQ(WholeSeconds().stat(dir.str(), before), 0);
    {
      DiskSummary first(dir, WholeSeconds());
      EXPECT_EQ(first.summary.Match(dir.str(), "LATE.TXT"), "LATE.TXT");
    }
    dir.Write("Late.Txt", "");
    struct stat after {};
    ASSERT_EQ(WholeSeconds().stat(dir.str(), after), 0);
    // Only a change unseen in the stamps makes the case; a second that
    // ended meanwhile is tried again.
    if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_size != before.st_size) {
      continue;
    }
    ++raced;
    DiskSummary next(dir, WholeSeconds());
    EXPECT_EQ(next.summary.Match(dir.str(), "LATE.TXT"), "Late.Txt");
  }
  EXPECT_EQ(raced, 1) << "no change fell within the directory's second";
}

// Files planted at MERIDANE.IDX that say every name is missing: only the
// door's own, whole, of this format, written of this very directory by a
// listing begun well after its last change, is believed; any other is no
// summary, and the name is found by listing.
TEST(DirectorySummaryTest, OnlyAWholeTrustedSummaryOfThisDirectoryIsBelieved) {
  enum class Plant {
    Good,
    Racy,
    OtherDirectory,
    Torn,
    Damaged,
    OtherVersion,
    Stranger,
    GroupWritable
  };
  const struct {
    Plant plant;
    const char* found;
  } cases[] = {
      {Plant::Good, "MIXED.TXT"},           {Plant::Racy, "Mixed.Txt"},
      {Plant::OtherDirectory, "Mixed.Txt"}, {Plant::Torn, "Mixed.Txt"},
      {Plant::Damaged, "Mixed.Txt"},        {Plant::OtherVersion, "Mixed.Txt"},
      {Plant::Stranger, "Mixed.Txt"},       {Plant::GroupWritable, "Mixed.Txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.plant));
    if (c.plant == Plant::Stranger && ::geteuid() != 0) continue;  // chown needs root
    ScopedTempDir dir;
    Crowd(dir);
    dir.Write("Mixed.Txt", "");
    const std::string file = dir.str() + "/" + std::string(kNameSummaryFileName);
    dir.Write(kNameSummaryFileName, "");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    Settle(dir.str());
    StoredNameSummary planted;
    ASSERT_EQ(::stat(dir.str().c_str(), &planted.listed), 0);
    planted.started = planted.listed.st_mtim;
    planted.started.tv_sec += c.plant == Plant::Racy ? 1 : 3600;
    if (c.plant == Plant::OtherDirectory) planted.listed.st_ino += 1;
    planted.bits.assign(16384, 0);
    std::string bytes = EncodeNameSummary(planted);
    if (c.plant == Plant::Torn) bytes.resize(bytes.size() / 2);
    if (c.plant == Plant::Damaged) bytes[kNameSummaryHeaderSize + 77] ^= 0x10;
    if (c.plant == Plant::OtherVersion) bytes[kNameSummaryFormat.size() - 3] = '2';
    // In place, as the door writes it: the directory's stamps stay.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    if (c.plant == Plant::Stranger) {
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    if (c.plant == Plant::GroupWritable) {
      ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    }
    CountingView counting;
    DiskSummary process(dir, counting.View());
    EXPECT_EQ(process.summary.Match(dir.str(), "MIXED.TXT"), c.found);
    EXPECT_EQ(counting.listings, c.plant == Plant::Good ? 0 : 1);
  }
}

}  // namespace
}  // namespace meridane
