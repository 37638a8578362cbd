// Several nodes of one board running the door at the same moment, each a
// real process of the built door in a node directory of its own, all sharing
// one upgrade list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostdata/user_record.h"
#include "support/caller_line.h"
#include "support/child_program.h"
#include "support/drop_file_builder.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

using testing::ScopedTempDir;

// A local call: the keys come on standard input.
std::string DropFile(std::string_view name) {
  testing::DropFileLines lines = testing::LocalCallerLines(name);
  lines[2] = "0";
  return testing::DropFileText(lines);
}

struct Node {
  std::string name;
  std::string code;
};

// Starts one door per node, all typing [U] and their code at once, and waits
// for them; returns the node directories' user files afterwards.
std::vector<UserRecord> RunNodes(const ScopedTempDir& board, const std::vector<Node>& nodes) {
  const std::string config = "MODE=UPGRADE\r\nTEXTPATH=" + board.str() +
                             "/TEXT/\r\nLISTPATH=" + board.str() +
                             "/\r\nUPGRADEACCESS=NEWUSER\r\nUPGRADESEC=GOLD\r\n";
  board.Write("TEXT/WELCOME.TXT", "WELCOME\r\n");
  board.Write("TEXT/FAILED.TXT", "FAILED\r\n");
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<std::unique_ptr<testing::ChildProgram>> doors;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string node = "NODE" + std::to_string(i + 1) + "/";
    board.Write(node + "MERIDANE.CFG", config);
    board.Write(node + "DOOR.SYS", DropFile(nodes[i].name));
    board.Write(node + "MAKEWILD.DAT", testing::MakewildImage({}));
    board.Write(node + "USERREC.BIN", testing::UserRecordImage({.name = nodes[i].name}));
    board.Write(node + "KEYS", nodes[i].code + "\r  ");

    testing::Launch launch;
    launch.directory = board.path() / node;
    launch.environment = environment;
    launch.input = testing::Standard::File;
    launch.inputFile = launch.directory / "KEYS";
    // The screen and the sysop's lines in one file, for a failure message.
    const testing::UniqueFd screen(::open((launch.directory / "SCREEN").c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    launch.output = launch.error = testing::Standard::Given;
    launch.givenOutput = launch.givenError = screen.get();
    doors.push_back(std::make_unique<testing::ChildProgram>(launch));
  }
  std::vector<UserRecord> users;
  for (std::size_t i = 0; i < doors.size(); ++i) {
    const std::optional<testing::ChildEnd> end = doors[i]->Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end && end->exitedWith(0)) << "node " << i + 1;
    users.push_back(
        ParseUserRecord(board.Read("NODE" + std::to_string(i + 1) + "/USERREC.BIN"), 4));
  }
  return users;
}

TEST(UpgradeNodesTest, DifferentCallersOnSeveralNodesAreAllGrantedAndNoLineIsLost) {
  ScopedTempDir board;
  std::vector<Node> nodes;
  std::string list;
  std::string others;
  for (int i = 0; i < 600; ++i) {
    const std::string other = "OTHER CALLER " + std::to_string(i) + " KEEP" + std::to_string(i);
    list += other + "\r\n";
    others += other + "\r\n";
    if (i % 100 == 50) {
      nodes.push_back({"CALLER " + std::to_string(nodes.size()), "CODE" + std::to_string(i)});
      list += nodes.back().name + " " + nodes.back().code + "\r\n";
    }
  }
  board.Write("MERIDANE.LST", list);

  const std::vector<UserRecord> users = RunNodes(board, nodes);
  for (std::size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(users[i].Line(kProfileEntry), "GOLD")
        << board.Read("NODE" + std::to_string(i + 1) + "/SCREEN");
  }
  EXPECT_EQ(board.Read("MERIDANE.LST"), others);
}

TEST(UpgradeNodesTest, OneCodeTypedOnSeveralNodesIsGrantedOnce) {
  ScopedTempDir board;
  board.Write("MERIDANE.LST", "MARY JONES RIVER22\r\nJOHN SMITH MAPLE7\r\n");
  const std::vector<UserRecord> users =
      RunNodes(board, std::vector<Node>(6, Node{"JOHN SMITH", "maple7"}));
  int granted = 0;
  for (const UserRecord& user : users) granted += user.Line(kProfileEntry) == "GOLD" ? 1 : 0;
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(board.Read("MERIDANE.LST"), "MARY JONES RIVER22\r\n");
}

}  // namespace
}  // namespace meridane
