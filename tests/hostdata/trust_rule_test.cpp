// The trust rule on made-up trees (a stat function that answers for them),
// and on real files of a second account where the tests run as root.
#include "hostdata/trust_rule.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "hostdata/dos_error.h"
#include "hostdata/dos_files.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kDoor = 4242;
constexpr uid_t kStranger = 65534;
constexpr gid_t kShared = 700;

struct Entry {
  mode_t mode;  // type and permission bits
  uid_t uid;
  gid_t gid;
  std::string target = {};  // a link's real path
};

// A tree of entries by path; realpath follows the one link level the cases
// need.
class FakeTree {
 public:
  explicit FakeTree(std::map<std::string, Entry> entries) : entries_(std::move(entries)) {}
  TrustView View() const {
    return {[this](const std::string& path, struct stat& info) {
              auto it = entries_.find(path);
              if (it == entries_.end()) return ENOENT;
              info = {};
              info.st_mode = it->second.mode;
              info.st_uid = it->second.uid;
              info.st_gid = it->second.gid;
              return 0;
            },
            [this](const std::string& path) {
              auto it = entries_.find(path);
              if (it == entries_.end()) return std::string();
              return it->second.target.empty() ? path : it->second.target;
            }};
  }

 private:
  std::map<std::string, Entry> entries_;
};

struct Case {
  const char* name;
  std::map<std::string, Entry> extra;  // entries added to the base tree
  const char* path;
  const char* failing;  // the path the verdict names, "" when trusted
  const char* why;      // a part of the reason
  bool group = false;   // MERIDANE_TRUST_GROUP names kShared
};

std::map<std::string, Entry> BaseTree() {
  return {{"/", {S_IFDIR | 0755, 0, 0}},
          {"/bbs", {S_IFDIR | 0755, 0, 0}},
          {"/bbs/node", {S_IFDIR | 0755, kDoor, kDoor}},
          {"/bbs/node/MERIDANE.CFG", {S_IFREG | 0644, kDoor, kDoor}},
          {"/tmp", {S_IFDIR | 01777, 0, 0}}};
}

TEST(TrustRuleTest, TheVerdictNamesTheFailingPathWhyAndTheFix) {
  const Case cases[] = {
      {"the door's own file", {}, "/bbs/node/MERIDANE.CFG", "", ""},
      {"root's file", {{"/bbs/node/R", {S_IFREG | 0644, 0, 0}}}, "/bbs/node/R", "", ""},
      {"a missing file in a trusted directory", {}, "/bbs/node/NEW", "", ""},
      {"another account's file",
       {{"/bbs/node/X", {S_IFREG | 0644, kStranger, kStranger}}},
       "/bbs/node/X",
       "/bbs/node/X",
       "uid 65534"},
      {"a group-writable file",
       {{"/bbs/node/X", {S_IFREG | 0664, kDoor, kShared}}},
       "/bbs/node/X",
       "/bbs/node/X",
       "mode 0664, writable by its group"},
      {"a group-writable file of the trusted group",
       {{"/bbs/node/X", {S_IFREG | 0664, kStranger, kShared}}},
       "/bbs/node/X",
       "",
       "",
       true},
      {"an other-writable file, even of the trusted group",
       {{"/bbs/node/X", {S_IFREG | 0666, kDoor, kShared}}},
       "/bbs/node/X",
       "/bbs/node/X",
       "writable by every account",
       true},
      {"a directory of another account",
       {{"/bbs/node", {S_IFDIR | 0755, kStranger, kStranger}}},
       "/bbs/node/MERIDANE.CFG",
       "/bbs/node",
       "directory owned by"},
      {"a directory writable by others, two levels up",
       {{"/bbs", {S_IFDIR | 0777, 0, 0}}},
       "/bbs/node/MERIDANE.CFG",
       "/bbs",
       "mode 0777"},
      {"a sticky directory writable by all, the door's file in it",
       {{"/tmp/F", {S_IFREG | 0600, kDoor, kDoor}}},
       "/tmp/F",
       "",
       ""},
      {"a sticky directory, another account's file in it",
       {{"/tmp/F", {S_IFREG | 0600, kStranger, kStranger}}},
       "/tmp/F",
       "/tmp/F",
       "uid 65534"},
      {"another account's link",
       {{"/bbs/node/L", {S_IFLNK | 0777, kStranger, kStranger, "/bbs/node/MERIDANE.CFG"}}},
       "/bbs/node/L",
       "/bbs/node/L",
       "a symbolic link of another account"},
      {"the door's link to another account's file",
       {{"/bbs/node/L", {S_IFLNK | 0777, kDoor, kDoor, "/tmp/F"}},
        {"/tmp/F", {S_IFREG | 0644, kStranger, kStranger}}},
       "/bbs/node/L",
       "/tmp/F",
       "uid 65534"},
      {"the door's link to a file in a directory others write",
       {{"/bbs/node/L", {S_IFLNK | 0777, kDoor, kDoor, "/open/F"}},
        {"/open", {S_IFDIR | 0777, 0, 0}},
        {"/open/F", {S_IFREG | 0644, kDoor, kDoor}}},
       "/bbs/node/L",
       "/open",
       "writable by every account"},
      {"a directory reached by the door's link, inside one others write",
       {{"/bbs/lnk", {S_IFLNK | 0777, kDoor, kDoor, "/open/node"}},
        {"/open", {S_IFDIR | 0777, 0, 0}},
        {"/open/node", {S_IFDIR | 0755, kDoor, kDoor}},
        {"/open/node/F", {S_IFREG | 0644, kDoor, kDoor}}},
       "/bbs/lnk/F",
       "/open",
       "writable by every account"},
      {"a directory reached by the door's link, all of its way trusted",
       {{"/bbs/lnk", {S_IFLNK | 0777, kDoor, kDoor, "/bbs/node"}},
        {"/bbs/node/F", {S_IFREG | 0644, kDoor, kDoor}}},
       "/bbs/lnk/F",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, Entry> entries = BaseTree();
    for (const auto& [path, entry] : c.extra) entries[path] = entry;
    const FakeTree tree(entries);
    TrustIdentity identity{kDoor, std::nullopt, nullptr};
    if (c.group) identity.group = kShared;
    const TrustProblem problem = Judge(c.path, identity, tree.View());
    EXPECT_EQ(problem.path, c.failing) << problem.Text();
    EXPECT_NE(problem.why.find(c.why), std::string::npos) << problem.Text();
    if (!problem.Ok()) {
      EXPECT_NE(problem.Text().find("; fix: "), std::string::npos);
      EXPECT_NE(problem.fix.find(problem.path), std::string::npos) << problem.fix;
    }
  }
}

// Runs `what` in a child that has become account 4242, as the door's.
template <typename What>
int AsDoorAccount(What what) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kDoor) != 0 || ::setuid(kDoor) != 0) ::_exit(90);
    ::_exit(what());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Real files: the door runs as 4242; a file of 65534 beside its own in its
// node is refused by every file service, the door's own is taken.
TEST(TrustRuleTest, EveryFileServiceRefusesAFileOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of two accounts need root";
  testing::ScopedTempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path node = dir.path() / "node";
  fs::create_directories(node);
  ASSERT_EQ(::chown(node.c_str(), kDoor, kDoor), 0);
  for (const char* name : {"OWN.TXT", "PLANTED.TXT"}) {
    const fs::path path = node / name;
    dir.Write("node/" + std::string(name), "bytes\r\n");
    const uid_t owner = std::string_view(name) == "OWN.TXT" ? kDoor : kStranger;
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  }
  const int code = AsDoorAccount([&] {
    MapEnvironment env;
    DosFiles files(node.string(), env);
    int failures = 0;
    failures += files.ReadFile("OWN.TXT").error != 0;
    failures += files.ReadFile("PLANTED.TXT").error != kDosAccessDenied;
    failures += files.Distrusted().Ok();
    failures += files.AppendEntry("PLANTED.TXT", "x", false) != kDosAccessDenied;
    failures += files.ReplaceFile("PLANTED.TXT", "x") != kDosAccessDenied;
    failures += files.WriteInPlace("PLANTED.TXT", 0, "x") != kDosAccessDenied;
    failures += files.RemoveFile("PLANTED.TXT") != kDosAccessDenied;
    return failures;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Read("node/PLANTED.TXT"), "bytes\r\n");
}

// A run remembers a directory it found trusted, so that its next files
// there cost no walk; what the door's own account then does to that
// directory (opens it to others, puts another in its place) is still seen by
// the next open, and a directory fixed again is trusted again.
TEST(TrustRuleTest, ARememberedDirectoryIsJudgedAfreshOnceItChanges) {
  testing::ScopedTempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path node = dir.path() / "node";
  fs::create_directories(node / "TEXT");
  fs::permissions(node, fs::perms(0755));
  fs::permissions(node / "TEXT", fs::perms(0755));
  dir.Write("node/TEXT/A.TXT", "a\r\n");
  dir.Write("node/TEXT/B.TXT", "b\r\n");
  MapEnvironment env;
  DosFiles files(node.string(), env);
  struct Step {
    const char* what;
    std::function<void()> change;
    int error;
  };
  const Step steps[] = {
      {"first open", [] {}, 0},
      {"the same directory again", [] {}, 0},
      {"opened to every account", [&] { fs::permissions(node / "TEXT", fs::perms(0777)); },
       kDosAccessDenied},
      {"closed again", [&] { fs::permissions(node / "TEXT", fs::perms(0755)); }, 0},
      {"another directory in its place",
       [&] {
         fs::rename(node / "TEXT", node / "OLD");
         fs::create_directories(node / "TEXT");
         fs::permissions(node / "TEXT", fs::perms(0775));
         dir.Write("node/TEXT/B.TXT", "b\r\n");
       },
       kDosAccessDenied},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(files.ReadFile("TEXT\\B.TXT").error, step.error) << files.RefusedFile();
    if (step.error != 0) {
      EXPECT_EQ(files.Distrusted().path, (node / "TEXT").string());
    }
  }
}

}  // namespace
}  // namespace meridane

namespace meridane {
namespace {

// A FIFO at a screen, at the journal and at the drop file: no open waits for
// a writer; each is refused at once as not a regular file.
TEST(TrustRuleTest, AFifoAtAScreenTheJournalOrTheDropFileHoldsNoOpen) {
  testing::ScopedTempDir dir;
  MapEnvironment env;
  DosFiles files(dir.str(), env);
  for (const char* name : {"SUBINFO.TXT", "MERIDANE.JNL", "DOOR.SYS"}) {
    ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(files.ReadFile(name).error, kDosAccessDenied) << name;
    EXPECT_EQ(files.ForEachBlock(name, [](std::string_view) { return true; }), kDosAccessDenied);
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(files.RefusedFile(), path +
                                       ": not a regular file (a FIFO); fix: remove it and put "
                                       "the file there (rm '" +
                                       path + "')");
    // --check's verdict, in the same words.
    EXPECT_EQ(files.Judge(name).Text(), files.RefusedFile());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
  }
}

}  // namespace
}  // namespace meridane
