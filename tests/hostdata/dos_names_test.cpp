/*
 * Checks how DosNames resolves DOS path names to host paths, counts the entries a pattern matches,
 * reports the current drive and directory, and searches along PATH. The tests share one DosNames
 * that starts in bbs/node1 of a small directory tree. It consults its environment at the time of a
 * call, so a test can change a drive mapping or PATH and see the effect in the same object.
 */
#include "hostdata/dos_names.h"

#include <gtest/gtest.h>

#include <string>

#include "bbs_tree.h"
#include "hostdata/dos_error.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

class DosNamesTest : public testing::BbsTree {
 protected:
  // Built from the fixture's env_, which as a base class member exists before names_ and outlives
  // it.
  DosNames names_{Host("bbs/node1"), env_};
};

TEST_F(DosNamesTest, ResolvesDosNamesCaseBlindThroughTheDrives) {
  const struct {
    std::string name;
    std::string host;
  } cases[] = {
      {"C:\\TEXT\\WELCOME.TXT", "bbs/Text/Welcome.TXT"},
      {"c:/text/welcome.txt", "bbs/Text/Welcome.TXT"},
      {"\\TEXT\\FAILED.TXT", "bbs/Text/Failed.txt"},
      {"..\\TEXT\\.\\WELCOME.TXT", "bbs/Text/Welcome.TXT"},
      {"door.sys", "bbs/node1/DOOR.SYS"},
      {"C:DOOR.SYS", "bbs/node1/DOOR.SYS"},
      {"C:\\TEXT\\MERIDANE.RPT", "bbs/Text/MERIDANE.RPT"},  // new: spelled as written
      {"C:\\NOPE\\X.TXT", "bbs/NOPE/X.TXT"},
      {"..\\..\\..\\TEXT", "bbs/Text"},  // ".." stops at the drive's root
      {"C:\\TEXT\\", "bbs/Text"},
      {"", "bbs/node1"},
  };
  for (const auto& c : cases) EXPECT_EQ(names_.Resolve(c.name), Host(c.host)) << c.name;

  // A drive without a variable is the host's root; a host name is taken
  // from the host's root, case-blind, even under a mapped drive.
  EXPECT_EQ(names_.Resolve("D:\\ETC\\X"), "/etc/X");
  // Upper-casing the whole host path makes the directories above the tree match case-blind too,
  // not just the names inside it.
  EXPECT_EQ(names_.Resolve(UpperCase(Host("bbs/text/welcome.txt"))), Host("bbs/Text/Welcome.TXT"));
}

TEST_F(DosNamesTest, AnExactMatchWinsElseTheFirstInByteOrder) {
  dir_.Write("bbs/Mix/readme.txt", "");
  dir_.Write("bbs/Mix/ReadMe.txt", "");
  dir_.Write("bbs/Mix/README.TXT", "");
  EXPECT_EQ(names_.Resolve("C:\\MIX\\ReadMe.txt"), Host("bbs/Mix/ReadMe.txt"));
  EXPECT_EQ(names_.Resolve("C:\\MIX\\readme.txt"), Host("bbs/Mix/readme.txt"));
  // No entry is spelled Readme.Txt, so byte order decides: README.TXT comes first because 'E'
  // (0x45) sorts before 'e' (0x65) at the second letter.
  EXPECT_EQ(names_.Resolve("C:\\MIX\\Readme.Txt"), Host("bbs/Mix/README.TXT"));
}

TEST_F(DosNamesTest, CountsMatchingEntriesWithWildcardsAndDirectories) {
  const struct {
    const char* path;
    int count;
  } cases[] = {
      {"C:\\TEXT\\WELCOME.TXT", 1},
      {"C:\\TEXT\\*.TXT", 2},
      {"C:\\TEXT\\*.*", 2},
      {"C:\\TEXT\\?ELCOME.*", 1},
      {"C:\\TEXT\\W*E.T?T", 1},
      {"C:\\TEXT\\*.DAT", 0},
      {"C:\\DOORS", 1},  // a directory exists
      {"C:\\*", 4},      // Text, node1, WC, DOORS
      {"C:\\TEXT\\", 1},
      {"C:\\TEXT\\WELCOME.TXT\\", 0},
      {"C:\\NOPE\\*.*", 0},
      {"C:\\NOPE\\X.TXT", 0},
      {"*.sys", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(names_.CountMatchingFiles(c.path), c.count) << c.path;
  // The explicit length 10 keeps the NUL and the X in the view. Cut at the NUL, the name would be
  // DOOR.SYS and count 1.
  EXPECT_EQ(names_.CountMatchingFiles(std::string_view("DOOR.SYS\0X", 10)), 0);
}

TEST_F(DosNamesTest, CurrentDirectoryIsTheLongestMappedPrefix) {
  CurrentDirectoryResult current = names_.CurrentDirectory();
  // Drives are numbered from A as 1, so 3 is C and the 5 below is E.
  EXPECT_EQ(current.drive, 3);
  EXPECT_EQ(current.path, "node1");
  EXPECT_EQ(current.error, 0);

  // E now maps to node1 itself, a longer prefix than C's, so nothing is left over for the path.
  // The trailing slash on the mapping makes no difference.
  env_.Set("MERIDANE_DRIVE_E", Host("bbs/node1") + "/");
  current = names_.CurrentDirectory();
  EXPECT_EQ(current.drive, 5);
  EXPECT_EQ(current.path, "");

  // Without a mapping the drive is C and the path the whole host path, as on
  // disk; "C:\" + path leads back.
  MapEnvironment bare;
  DosNames unmapped(Host("bbs/node1"), bare);
  current = unmapped.CurrentDirectory();
  EXPECT_EQ(current.drive, 3);
  EXPECT_EQ(unmapped.Resolve("C:\\" + UpperCase(current.path)), Host("bbs/node1"));
  EXPECT_EQ(current.path.find('/'), std::string::npos);

  DosNames gone(Host("bbs/missing"), env_);
  // A missing current directory is reported as an error, yet the drive is still filled in.
  EXPECT_EQ(gone.CurrentDirectory().error, kDosPathNotFound);
  EXPECT_EQ(gone.CurrentDirectory().drive, 3);
}

TEST_F(DosNamesTest, FindsAlongPathAndStopsAtAnEmptyEntry) {
  // Neither node1 nor DOORS holds this file, so finding it proves that the search got as far as
  // the second entry.
  dir_.Write("other/ONLY.DAT", "");
  const std::string a = Host("bbs/DOORS");
  const std::string b = Host("other");
  const struct {
    const char* file;
    std::string path;
    FindResult result;
  } cases[] = {
      {"DOOR.SYS", "", {"", 0}},  // the current directory comes first
      {"ONLY.DAT", a + ":" + b, {b, 0}},
      {"only.dat", a + ":" + UpperCase(b) + "/", {UpperCase(b) + "/", 0}},
      {"ONLY.DAT", a + "::" + b, {"", 258}},
      {"ONLY.DAT", ":" + b, {"", 258}},
      {"ONLY.DAT", a, {"", 258}},
      {"MAKEWILD.DAT", "C:\\WC", {"C:\\WC", 0}},
      {"MAKEWILD.DAT", "C:\\WC\\", {"C:\\WC\\", 0}},
      {"MAKEWILD.DAT", "C:\\NOPE:c:/wc:" + a, {"c:/wc", 0}},
      {"MAKEWILD.DAT", "\\WC", {"\\WC", 0}},
      {"", b, {"", 258}},
  };
  for (const auto& c : cases) {
    // The directory comes back as PATH spells it, case and trailing slash included. A colon after
    // a drive letter belongs to the entry: C:\NOPE:c:/wc is two entries. An empty entry ends the
    // search, so a::b gives 258 although b holds the file.
    env_.Set("PATH", c.path);
    const FindResult found = names_.FindAlongPath(c.file);
    EXPECT_EQ(found.directory, c.result.directory) << c.file << " in " << c.path;
    EXPECT_EQ(found.error, c.result.error) << c.file << " in " << c.path;
  }
  env_.Unset("PATH");
  EXPECT_EQ(names_.FindAlongPath("ONLY.DAT").error, 258);
}

}  // namespace
}  // namespace meridane
