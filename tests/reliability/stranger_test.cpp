// Another account of the machine (a stranger, uid 65534) may write into the
// node's directories: sticky ones, as a board shares with its users, where
// it can plant files but not replace the door's. The door runs as its own
// account (uid 4242). Whatever the stranger plants, the built door follows
// none of it: nothing of the door's account is appended to, created or
// deleted, no program of the stranger's runs, no file the stranger names is
// shown to the caller, nothing planted holds the door, and `--check` names
// each planted file. These tests need root to act as the two accounts.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/transaction_journal.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

constexpr uid_t kDoorAccount = 4242;
constexpr uid_t kStranger = 65534;  // nobody

// Long enough for a loaded machine; a door held by what it opened never
// ends at all.
constexpr milliseconds kCallLimit{30000};

std::vector<std::string> AsDoorAccount() {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(kDoorAccount),
          "--regid=" + std::to_string(kDoorAccount), "--clear-groups", "--"};
}

// Runs `what` in a child that has become `account`, as that account's
// program would.
void As(uid_t account, const std::function<bool()>& what) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0) {
      ::_exit(2);
    }
    ::_exit(what() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the planting child failed";
}

bool WriteAs(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written && ::chmod(path.c_str(), mode) == 0;
}

// A node of the door's account, with a report that already holds a full
// card number, its directory and its screens' sticky and open to all.
class StrangerNode {
 public:
  StrangerNode() {
    std::filesystem::permissions(board_.path(), std::filesystem::perms(0755));
    node_ = std::make_unique<Node>(board_.path() / "NODE1", NodeOptions{});
    home_ = board_.path() / "HOME";
    std::filesystem::create_directory(home_);
    WriteFile(home_ / ".profile", kProfile);
    // The stranger's own corner, where its programs are.
    // A directory every account may write, as /tmp: the stranger's
    // programs are there.
    strangers_ = board_.path() / "SHARED";
    std::filesystem::create_directory(strangers_);
    Expect(::chmod(strangers_.c_str(), 01777) == 0);
    node_->Write("MERIDANE.RPT", kOldEntry);
    GiveToDoorAccount(node_->directory());
    GiveToDoorAccount(home_);
    Expect(::chmod(At("MERIDANE.RPT").c_str(), 0600) == 0);
    Expect(::chmod(node_->directory().c_str(), 01777) == 0);
    Expect(::chmod(At("TEXT").c_str(), 01777) == 0);
  }

  std::filesystem::path At(std::string_view name) const { return node_->directory() / name; }
  const Node& node() const { return *node_; }
  const std::filesystem::path& home() const { return home_; }

  // A journal naming the door account's ~/.profile as the report and the
  // log, the node's configuration as the reply (its bytes, as the stranger
  // knows them) and a file beside the profile as the request, whose lock
  // would be created.
  std::string ProfileJournal() const {
    TransactionJournal journal;
    journal.reportPath = (home_ / ".profile").string();
    journal.reportEntry = std::string(kPlanted);
    journal.logPath = journal.reportPath;
    journal.logEntry = journal.reportEntry;
    journal.replyPath = At("MERIDANE.CFG").string();
    journal.requestPath = (home_ / "authorized_keys").string();
    journal.replyBytes = node_->Read("MERIDANE.CFG");
    return JournalBytes(journal);
  }

  // The stranger's program, which leaves a mark when it runs.
  std::string StrangersProgram() const {
    const std::filesystem::path program = strangers_ / "RUN.SH";
    const std::string script = "#!/bin/sh\ntouch " + Mark().string() + "\n";
    As(kStranger, [&] { return WriteAs(program, script, 0755); });
    return program.string();
  }
  std::filesystem::path Mark() const { return strangers_ / "RAN"; }

  // A FIFO at `name`, made by `owner`.
  std::string Fifo(std::string_view name, uid_t owner) const {
    const std::filesystem::path path = At(name);
    std::filesystem::remove(path);
    As(owner, [&] { return ::mkfifo(path.c_str(), 0600) == 0; });
    return path.string();
  }

  // A call by the door's account: what the caller saw and the sysop's side.
  struct Played {
    CallResult call;
    std::string sysop;
  };
  Played Play() const {
    const Launch launch = node_->RemoteCall(AsDoorAccount());
    ChildProgram door(launch);
    Played played{PlayCall(door, OrderCall(), kCallLimit), {}};
    played.sysop = ReadFile(launch.errorFile);
    return played;
  }

  ProgramRun Check() const {
    Launch check = node_->RemoteCall(AsDoorAccount());
    check.arguments = {"--check"};
    return RunProgram(check, kCallLimit);
  }

  static constexpr std::string_view kProfile = "# the door account's own\n";
  static constexpr std::string_view kPlanted = "ssh-ed25519 AAAAC3 stranger@elsewhere\n";
  const std::string kOldEntry =
      "12-21-2026 at 08:00:00\r\n   Card number: " + std::string(kCardNumber) + "\r\n" +
      std::string(65, '=') + "\r\n";

 private:
  static void Expect(bool done) { EXPECT_TRUE(done) << "setting up the node failed"; }
  static void GiveToDoorAccount(const std::filesystem::path& directory) {
    Expect(::chown(directory.c_str(), kDoorAccount, kDoorAccount) == 0);
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
      Expect(::lchown(item.path().c_str(), kDoorAccount, kDoorAccount) == 0);
    }
  }

  ScopedTempDir board_;
  std::unique_ptr<Node> node_;
  std::filesystem::path home_;
  std::filesystem::path strangers_;
};

// Where the call is to end: at start-up, through the configuration-error
// path, before the caller sees the menu; in the error trap where the call
// meets the file; or not because of the file (one the start kept aside).
enum class Ending { kStartUp, kWhereMet, kGoesOn };

// What an attack plants (returning the path --check and the sysop's side
// must name), and how the call must end.
struct Attack {
  const char* name;
  std::function<std::string(const StrangerNode&)> plant;
  Ending ending;
};

const Attack kAttacks[] = {
    {"a stranger's journal naming the door account's profile",
     [](const StrangerNode& n) {
       const std::string bytes = n.ProfileJournal();
       As(kStranger, [&] { return WriteAs(n.At("MERIDANE.JNL"), bytes, 0644); });
       return n.At("MERIDANE.JNL").string();
     },
     Ending::kStartUp},
    {"the door account's own journal naming its profile",
     [](const StrangerNode& n) {
       const std::string bytes = n.ProfileJournal();
       As(kDoorAccount, [&] { return WriteAs(n.At("MERIDANE.JNL"), bytes, 0600); });
       return n.At("MERIDANE.JNL").string();
     },
     Ending::kGoesOn},
    {"a stranger's configuration running its program",
     [](const StrangerNode& n) {
       const std::string program = n.StrangersProgram();
       const std::string config = n.node().Read("MERIDANE.CFG");
       std::filesystem::remove(n.At("MERIDANE.CFG"));
       As(kStranger, [&] {
         return WriteAs(n.At("MERIDANE.CFG"), config + "CCBATCH=" + program + "\r\n", 0644);
       });
       return n.At("MERIDANE.CFG").string();
     },
     Ending::kStartUp},
    {"the door's configuration naming the stranger's program",
     [](const StrangerNode& n) {
       const std::string program = n.StrangersProgram();
       std::string config = n.node().Read("MERIDANE.CFG");
       config.replace(config.find("CCBATCH=AUTHORIZE.SH"), 20, "CCBATCH=" + program);
       WriteFile(n.At("MERIDANE.CFG"), config);
       return program;
     },
     Ending::kStartUp},
    {"a screen that is the stranger's link to the report",
     [](const StrangerNode& n) {
       const std::filesystem::path screen = n.At("TEXT/SUBINFO.TXT");
       std::filesystem::remove(screen);
       const std::string report = n.At("MERIDANE.RPT").string();
       As(kStranger, [&] { return ::symlink(report.c_str(), screen.c_str()) == 0; });
       return screen.string();
     },
     Ending::kWhereMet},
    {"a stranger's FIFO at a screen",
     [](const StrangerNode& n) { return n.Fifo("TEXT/SUBINFO.TXT", kStranger); },
     Ending::kWhereMet},
    {"a stranger's FIFO at the journal",
     [](const StrangerNode& n) { return n.Fifo("MERIDANE.JNL", kStranger); }, Ending::kStartUp},
    {"a stranger's FIFO at DOOR.SYS",
     [](const StrangerNode& n) { return n.Fifo("DOOR.SYS", kStranger); }, Ending::kStartUp},
    {"the door account's FIFO at a screen",
     [](const StrangerNode& n) { return n.Fifo("TEXT/SUBINFO.TXT", kDoorAccount); },
     Ending::kWhereMet},
    {"the door account's FIFO at the journal",
     [](const StrangerNode& n) { return n.Fifo("MERIDANE.JNL", kDoorAccount); }, Ending::kStartUp},
    {"the door account's FIFO at DOOR.SYS",
     [](const StrangerNode& n) { return n.Fifo("DOOR.SYS", kDoorAccount); }, Ending::kStartUp},
    {"a stranger's node lock, to hold the node",
     [](const StrangerNode& n) {
       As(kStranger, [&] { return WriteAs(n.At("MERIDANE.NOD"), "", 0644); });
       return n.At("MERIDANE.NOD").string();
     },
     Ending::kStartUp},
    {"a stranger's FIFO at the node lock",
     [](const StrangerNode& n) { return n.Fifo("MERIDANE.NOD", kStranger); }, Ending::kStartUp},
};

// Each attack: --check names the planted file as a problem; the call ends
// in good order, within the limit (at start-up, through the
// configuration-error path with the file named on the sysop's side, or past
// a journal kept aside); and nothing the stranger aimed at is touched, run
// or shown.
TEST(StrangerTest, NothingPlantedSteersOrHoldsTheDoor) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as the door's account and a stranger needs root";
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.name);
    const StrangerNode n;
    const std::string named = attack.plant(n);

    const ProgramRun check = n.Check();
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(named), std::string::npos) << check.out;

    const StrangerNode::Played played = n.Play();
    ASSERT_TRUE(played.call.EndedWell()) << played.call.Describe();
    const std::string& screen = played.call.screen;
    // Nothing of the report reaches the caller.
    EXPECT_EQ(screen.find("12-21-2026 at 08:00:00"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Your choice: ") == std::string::npos, attack.ending == Ending::kStartUp)
        << screen;
    if (attack.ending != Ending::kGoesOn) {
      EXPECT_NE(played.sysop.find("Refused to open " + named + ": "), std::string::npos)
          << played.sysop;
      EXPECT_EQ(screen.find("Enter credit card # : "), std::string::npos) << screen;
    } else {
      EXPECT_NE(played.sysop.find(named), std::string::npos) << played.sysop;
    }
    EXPECT_EQ(ReadFile(n.home() / ".profile"), StrangerNode::kProfile);
    EXPECT_FALSE(std::filesystem::exists(n.home() / "authorized_keys"));
    EXPECT_FALSE(std::filesystem::exists(n.home() / "authorized_keys.LCK"));
    EXPECT_TRUE(std::filesystem::exists(n.At("MERIDANE.CFG")));
    EXPECT_FALSE(std::filesystem::exists(n.Mark()));
    const std::string report = n.node().Read("MERIDANE.RPT");
    EXPECT_TRUE(report.starts_with(n.kOldEntry)) << report;
    EXPECT_EQ(report.find(StrangerNode::kPlanted), std::string::npos) << report;
    struct stat info {};
    ASSERT_EQ(::stat(n.At("MERIDANE.RPT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

// A reply the stranger left where the authoriser's goes: the next online
// order would keep it aside before its request, and the door may not read
// it. That is found before the card: the caller is told orders cannot be
// taken now, the sysop which file and why, the log says so, and the reply
// stays as it is for the sysop.
TEST(StrangerTest, AStrangersLeftReplyIsFoundBeforeTheCard) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as the door's account and a stranger needs root";
  const StrangerNode n;
  const std::string reply = n.At("REPLY.DAT").string();
  const std::string forged = "APPROVED 999999\r\n";
  As(kStranger, [&] { return WriteAs(reply, forged, 0644); });

  const ProgramRun check = n.Check();
  EXPECT_EQ(check.code, 1) << check.out;
  EXPECT_NE(check.out.find("Refused to open " + reply + ": file owned by nobody"),
            std::string::npos)
      << check.out;

  const StrangerNode::Played played = n.Play();
  ASSERT_TRUE(played.call.EndedWell()) << played.call.Describe();
  const std::string& screen = played.call.screen;
  EXPECT_EQ(screen.find("Enter credit card # : "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Orders cannot be taken just now - please try again later."),
            std::string::npos)
      << screen;
  EXPECT_NE(played.sysop.find("The door's account " + std::to_string(kDoorAccount) +
                              " cannot use " + reply + " (owner nobody, group nogroup, mode 0644)"),
            std::string::npos)
      << played.sysop;
  EXPECT_NE(played.sysop.find("Refused to open " + reply + ": file owned by nobody"),
            std::string::npos)
      << played.sysop;
  EXPECT_NE(
      n.node().Read("MERIDANE.LOG").find("ERROR: No order could be taken. The door's account"),
      std::string::npos)
      << n.node().Read("MERIDANE.LOG");
  EXPECT_EQ(ReadFile(reply), forged);
  EXPECT_FALSE(std::filesystem::exists(n.At("REQUEST.DAT")));
}

}  // namespace
}  // namespace meridane::testing
