// The door runs as an account of its own (here uid 4242, as a BBS's `bbs`)
// while the sysop may run meridane-sysop as root. Whatever the tool leaves
// stays usable by the door's account, and a file the door's account cannot
// use is found before the caller types a card or a code. These tests need
// root to give files to other accounts and to start the door as one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

constexpr uid_t kDoorAccount = 4242;

// The prefix that starts a program as the door's account, without root's
// groups.
std::vector<std::string> AsDoorAccount() {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(kDoorAccount),
          "--regid=" + std::to_string(kDoorAccount), "--clear-groups", "--"};
}

// A node of deferred orders owned by the door's account, on a board
// directory everyone may pass through.
class DoorAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the door as another account needs root";
    std::filesystem::permissions(temp_.path(), std::filesystem::perms(0755));
    NodeOptions options;
    options.online = false;
    node_ = std::make_unique<Node>(temp_.path() / "NODE1", options);
    GiveToDoorAccount(node_->directory());
  }

  static void GiveToDoorAccount(const std::filesystem::path& directory) {
    ASSERT_EQ(::chown(directory.c_str(), kDoorAccount, kDoorAccount), 0);
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
      ASSERT_EQ(::lchown(item.path().c_str(), kDoorAccount, kDoorAccount), 0) << item.path();
    }
  }

  // Root's file at `name`, 0600, as a tool run as root used to leave it.
  void RootsFile(std::string_view name) const {
    const std::filesystem::path path = node_->directory() / name;
    std::ofstream(path).close();
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }

  // A call by the door's account; what the caller saw and the sysop's side.
  struct Played {
    testing::CallResult call;
    std::string sysop;
  };
  Played Play(const std::vector<testing::Step>& steps) const {
    const testing::Launch launch = node_->RemoteCall(AsDoorAccount());
    testing::ChildProgram door(launch);
    Played played{testing::PlayCall(door, steps), {}};
    played.sysop = ReadFile(launch.errorFile);
    return played;
  }

  // Every file and directory of the node that is not the door account's.
  std::vector<std::string> NotTheDoorAccounts() const {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(node_->directory())) {
      struct stat info {};
      if (::lstat(item.path().c_str(), &info) != 0) continue;
      if (info.st_uid != kDoorAccount || info.st_gid != kDoorAccount) {
        found.push_back(item.path().string() + " " + std::to_string(info.st_uid) + ":" +
                        std::to_string(info.st_gid));
      }
    }
    return found;
  }

  SysopRun Sysop(const std::vector<std::string>& args) const {
    return RunSysopTool(node_->directory(), args);
  }

  testing::ScopedTempDir temp_;
  std::unique_ptr<Node> node_;
};

// A report lock only root may open (the tool run as root made it so before):
// the caller is told orders cannot be taken before any card is asked for;
// the sysop reads the trap's lines and which file, whose and why; the log
// says so.
TEST_F(DoorAccountTest, AReportLockTheDoorCannotOpenAsksForNoCard) {
  RootsFile("MERIDANE.RPT.LCK");
  const Played played = Play(testing::OrderCall());
  ASSERT_TRUE(played.call.EndedWell()) << played.call.Describe();
  EXPECT_EQ(played.call.screen.find("Enter credit card #"), std::string::npos);
  EXPECT_EQ(played.call.screen.find("processed later"), std::string::npos);
  EXPECT_NE(played.call.screen.find("Orders cannot be taken just now - please try again later."),
            std::string::npos)
      << played.call.screen;
  const std::string lock = (node_->directory() / "MERIDANE.RPT.LCK").string();
  EXPECT_NE(played.sysop.find("The door's account " + std::to_string(kDoorAccount) +
                              " cannot use " + lock + " (owner root, group root, mode 0600)"),
            std::string::npos)
      << played.sysop;
  EXPECT_NE(played.sysop.find("File access denied by DOS - check your system."), std::string::npos)
      << played.sysop;
  EXPECT_NE(played.sysop.find("Error type: 70  has occurred."), std::string::npos) << played.sysop;
  EXPECT_NE(node_->Read("MERIDANE.LOG").find("ERROR: No order could be taken. The door's account"),
            std::string::npos);
  EXPECT_TRUE(node_->Read("MERIDANE.RPT").empty());

  // --check, as the door's account, names the lock, not the report.
  testing::Launch check = node_->RemoteCall(AsDoorAccount());
  check.arguments = {"--check"};
  const testing::ProgramRun checked = testing::RunProgram(check);
  EXPECT_EQ(checked.code, 1);
  EXPECT_NE(checked.out.find("The door's account cannot open the lock file of the report"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(lock), std::string::npos) << checked.out;
  EXPECT_EQ(checked.out.find("cannot write the report"), std::string::npos) << checked.out;
}

// The same for the upgrade list's lock and the list: no code is asked for,
// and the list keeps the caller's line.
TEST_F(DoorAccountTest, AListOrItsLockTheDoorCannotUseAsksForNoCode) {
  for (const char* name : {"MERIDANE.LST.LCK", "MERIDANE.LST"}) {
    SCOPED_TRACE(name);
    const std::string list = node_->Read("MERIDANE.LST");
    RootsFile(name);
    if (std::string_view(name) == "MERIDANE.LST") node_->Write(name, list);
    const Played played = Play(testing::UpgradeCall());
    ASSERT_TRUE(played.call.EndedWell()) << played.call.Describe();
    EXPECT_EQ(played.call.screen.find("Please enter your upgrade code:"), std::string::npos);
    EXPECT_NE(
        played.call.screen.find("Upgrades cannot be taken just now - please try again later."),
        std::string::npos)
        << played.call.screen;
    EXPECT_NE(played.sysop.find("cannot use " + (node_->directory() / name).string() +
                                " (owner root, group root, mode 0600)"),
              std::string::npos)
        << played.sysop;
    EXPECT_EQ(node_->Read("MERIDANE.LST"), list);
    EXPECT_NE(node_->Read("MERIDANE.LOG").find("ERROR: No upgrade could be taken."),
              std::string::npos);
    GiveToDoorAccount(node_->directory());
  }
}

// charged and codes add run as root on a node of the door's account, where
// the locks do not exist yet: every file they make or replace is the door
// account's, and the door's next order is recorded.
TEST_F(DoorAccountTest, TheToolRunAsRootLeavesEveryFileTheDoorAccounts) {
  Played first = Play(testing::OrderCall());
  ASSERT_TRUE(first.call.EndedWell()) << first.call.Describe();
  for (const char* lock : {"MERIDANE.RPT.LCK", "MERIDANE.LST.LCK"}) {
    std::filesystem::remove(node_->directory() / lock);
  }
  const std::vector<std::string> ids = PendingIds(Sysop({"pending"}).out);
  ASSERT_EQ(ids.size(), 1u);
  const SysopRun charged = Sysop({"charged", ids[0], "--result", "ACCEPTED"});
  ASSERT_EQ(charged.code, 0) << charged.err;
  const SysopRun added = Sysop({"codes", "add", "ANNA BELL", "--code", "BIRCH55"});
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_TRUE(node_->Exists("MERIDANE.RPT.LCK"));
  EXPECT_TRUE(node_->Exists("MERIDANE.LST.LCK"));
  for (const std::string& file : NotTheDoorAccounts()) ADD_FAILURE() << file;

  const Played second = Play(testing::OrderCall());
  ASSERT_TRUE(second.call.EndedWell()) << second.call.Describe();
  EXPECT_NE(second.call.screen.find("processed later"), std::string::npos) << second.call.screen;
  EXPECT_EQ(PendingIds(Sysop({"pending"}).out).size(), 1u);
  const Played upgrade = Play(testing::UpgradeCall());
  ASSERT_TRUE(upgrade.call.EndedWell()) << upgrade.call.Describe();
  EXPECT_EQ(node_->Read("MERIDANE.LST").find(std::string(testing::kUpgradeCode)),
            std::string::npos);
  EXPECT_NE(node_->Read("MERIDANE.LST").find("BIRCH55"), std::string::npos);
}

// What the tool reads, rewrites or locks is judged by the door's trust rule:
// a file of another account (a stranger, uid 65534), its link, a FIFO or a
// file others may write is refused in the door's words ("Refused to open",
// the file, whose and why, the fix), with exit status 2, and nothing is
// changed.
TEST_F(DoorAccountTest, TheToolRefusesWhatTheDoorWouldNotTrust) {
  constexpr uid_t kStranger = 65534;
  const std::filesystem::path node = node_->directory();
  ASSERT_EQ(Sysop({"keygen", "OWN.KEY"}).code, 0);
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const std::filesystem::path&)> plant;
    std::vector<std::string> args;
  };
  const auto strangers = [](const std::filesystem::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), kStranger, kStranger), 0);
  };
  const auto strangersLink = [](const std::filesystem::path& path) {
    const std::filesystem::path own = path.string() + ".OWN";
    std::filesystem::rename(path, own);
    std::filesystem::create_symlink(own, path);
    ASSERT_EQ(::lchown(path.c_str(), kStranger, kStranger), 0);
  };
  const auto fifo = [](const std::filesystem::path& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
  const auto othersMayWrite = [](const std::filesystem::path& path) {
    ASSERT_EQ(::chmod(path.c_str(), 0646), 0);
  };
  const std::vector<std::string> add = {"codes", "add", "ANNA BELL", "--code", "BIRCH55"};
  const std::vector<std::string> unseal = {"unseal", "--key", "OWN.KEY", "MERIDANE.RPT"};
  const Case cases[] = {
      {"the configuration of a stranger", "MERIDANE.CFG", strangers, {"codes", "list"}},
      {"the configuration, others may write", "MERIDANE.CFG", othersMayWrite, add},
      {"the list of a stranger", "MERIDANE.LST", strangers, {"codes", "list"}},
      {"the list, a stranger's link", "MERIDANE.LST", strangersLink, add},
      {"the list, a FIFO", "MERIDANE.LST", fifo, add},
      {"the list's lock, a stranger's link", "MERIDANE.LST.LCK", strangersLink, add},
      {"the list's lock of a stranger",
       "MERIDANE.LST.LCK",
       strangers,
       {"codes", "remove", "JOHN SMITH"}},
      {"the report of a stranger", "MERIDANE.RPT", strangers, {"orders"}},
      {"the report, a FIFO", "MERIDANE.RPT", fifo, {"orders"}},
      {"the report of a stranger, pending", "MERIDANE.RPT", strangers, {"pending"}},
      {"the report, a stranger's link, charged",
       "MERIDANE.RPT",
       strangersLink,
       {"charged", "00000000", "--result", "ACCEPTED"}},
      {"the report's lock, a stranger's link",
       "MERIDANE.RPT.LCK",
       strangersLink,
       {"charged", "00000000", "--result", "ACCEPTED"}},
      {"the secret key of a stranger", "OWN.KEY", strangers, unseal},
      {"the secret key, a stranger's link", "OWN.KEY", strangersLink, unseal},
      {"the kept file, a stranger's", "MERIDANE.RPT", strangers, unseal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    node_->Write("MERIDANE.LST.LCK", "");
    node_->Write("MERIDANE.RPT.LCK", "");
    node_->Write("MERIDANE.RPT", "");
    GiveToDoorAccount(node);
    ASSERT_EQ(::chmod((node / "OWN.KEY").c_str(), 0600), 0);
    const std::string kept = node_->Read(c.file);
    c.plant(node / c.file);
    const SysopRun run = RunSysopHere(node, c.args);
    EXPECT_EQ(run.code, kSysopRefused) << run.err;
    EXPECT_NE(run.err.find("meridane-sysop: Refused to open " + (node / c.file).string() + ": "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; fix: "), std::string::npos) << run.err;
    // Nothing of the refused file is shown (orders still prints its totals).
    EXPECT_EQ(run.out.find("JOHN SMITH"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("BIRCH55"), std::string::npos) << run.out;
    // Put back as it was (the door account's again at the next case).
    std::filesystem::remove(node / c.file);
    std::filesystem::remove(node / (std::string(c.file) + ".OWN"));
    node_->Write(c.file, kept);
    EXPECT_EQ(node_->Read("MERIDANE.LST").find("BIRCH55"), std::string::npos);
  }
}

}  // namespace
}  // namespace meridane::sysop_test
