// Sealed card numbers: with MERIDANE_SEAL_KEY naming a public key, real door
// calls leave no full card number in any file; the sysop's secret key opens
// the sealed copies, another key fails clearly; a key the door cannot use
// stops the call before anything is taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::kCardNumber;
using testing::Node;
using testing::NodeOptions;

// What `pending --card --key` shows on the node.
std::string OpenedBy(const Node& node, const std::filesystem::path& key) {
  // Only standard output is handed back. The exit code and the error text are dropped, so this
  // suits checks on what the listing shows and not on whether the tool succeeded.
  return RunSysopTool(node.directory(), {"pending", "--card", "--key", key.string()}).out;
}

// Each test gets a fresh key pair in KEYS and an empty BOARD, both under one temporary directory.
// Door calls are given the public key through the environment, and the sysop tool is given the
// secret one by path, so a test can search the whole tree for a leaked number.
class SealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = temp_.path() / "KEYS";
    std::filesystem::create_directories(keys_);
    // The tool runs inside KEYS, so the bare name "seal" lands there: the secret key in `seal`,
    // the public one beside it in `seal.pub`. A failed assertion here ends the set-up, and the
    // test body is then not run.
    const SysopRun made = RunSysopTool(keys_, {"keygen", "seal"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("public key: " + (keys_ / "seal.pub").string()), std::string::npos)
        << made.out;
    board_ = temp_.path() / "BOARD";
    std::filesystem::create_directories(board_);
  }
  // Every node made from these options writes to the same report and log in BOARD, whatever its
  // own directory. That is why the tool, run from one node's directory, can list orders taken on
  // another.
  NodeOptions Options(std::string caller, bool online) const {
    NodeOptions options;
    options.callerName = std::move(caller);
    options.online = online;
    options.reportPath = board_.string() + "/MERIDANE.RPT";
    options.logPath = board_.string() + "/MERIDANE.LOG";
    return options;
  }
  // A whole NAME=value entry, ready to be appended to the environment of a door call.
  std::string SealSetting() const { return "MERIDANE_SEAL_KEY=" + (keys_ / "seal.pub").string(); }

  testing::ScopedTempDir temp_;
  std::filesystem::path keys_;
  std::filesystem::path board_;
};

// Follows one deferred order through its life: sealed in the report, opened by the sysop, then
// charged. The online order runs beside it to show that an accepted one leaves no full number
// either.
TEST_F(SealTest, NoFullNumberInAnyFileAndTheSecretKeyOpensTheSealedCopy) {
  // The word `struct` is needed, since `stat` is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat((keys_ / "seal").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the secret key is readable by others";
  // Asking for the same name again must fail and not replace the pair, because copies sealed to
  // the old public key would not open with a new secret one.
  const SysopRun again = RunSysopTool(keys_, {"keygen", "seal"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("is there already; nothing written"), std::string::npos) << again.err;

  const Node deferred(temp_.path() / "NODE1", Options("JOHN SMITH", false));
  const Node online(temp_.path() / "NODE2", Options("MARY JONES", true));
  ASSERT_TRUE(Call(deferred, testing::OrderCall(), {SealSetting()}));
  ASSERT_TRUE(Call(online, testing::OrderCall(), {SealSetting()}));

  // The search starts at the top of the temporary directory, so it takes in both nodes, the shared
  // report and log, and the key files.
  EXPECT_EQ(FilesHolding(temp_.path(), kCardNumber), std::vector<std::string>{});
  const std::string report = ReadFile(board_ / "MERIDANE.RPT");
  EXPECT_NE(report.find("Transaction result: NOT PROCESSED\r\n"
                        "   Card Used: Visa Card ************1111,  Exp: 12/29\r\n"
                        "   Sealed card number: "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("ACCEPTED"), std::string::npos);

  // Runs `pending` in the deferred node's directory with the options given, so the calls below
  // differ only in how the card is asked for.
  auto pending = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"pending"};
    args.insert(args.end(), options.begin(), options.end());
    return RunSysopTool(deferred.directory(), args);
  };
  // Without a key the listing still succeeds: it shows the masked number and says that a key would
  // open it.
  const SysopRun sealed = pending({"--card"});
  ASSERT_EQ(sealed.code, 0) << sealed.err;
  EXPECT_NE(sealed.out.find("Visa Card ************1111 (sealed: --key opens it)  Exp: 12/29"),
            std::string::npos)
      << sealed.out;
  const SysopRun opened = pending({"--card", "--key", (keys_ / "seal").string()});
  ASSERT_EQ(opened.code, 0) << opened.err;
  EXPECT_NE(opened.out.find("  Card:       Visa Card " + std::string(kCardNumber) + "  Exp: 12/29"),
            std::string::npos)
      << opened.out;
  // Both calls wrote to the same report, yet one id is listed: the accepted order is not waiting
  // to be charged.
  EXPECT_EQ(PendingIds(opened.out).size(), 1u);
  const SysopRun json = pending({"--card", "--json", "--key", (keys_ / "seal").string()});
  EXPECT_NE(json.out.find("\"card\":\"" + std::string(kCardNumber) + "\",\"sealed\":true"),
            std::string::npos)
      << json.out;

  // Charged, the sealed copy is starred out, and the report has not shrunk.
  const SysopRun charged = RunSysopTool(
      deferred.directory(), {"charged", PendingIds(opened.out)[0], "--result", "ACCEPTED"});
  ASSERT_EQ(charged.code, 0) << charged.err;
  const std::string after = ReadFile(board_ / "MERIDANE.RPT");
  // Both positions come from the report as read before the charge, so they measure the sealed text
  // that was there then, up to its line end.
  const std::size_t copy = report.find("   Sealed card number: ");
  const std::size_t end = report.find("\r\n", copy);
  // 23 is the length of "   Sealed card number: ", so the stars match the sealed text one for one.
  // With a sealed text of 100 characters, end - copy is 123 and 100 stars are expected.
  EXPECT_NE(after.find("   Sealed card number: " + std::string(end - copy - 23, '*') + "\r\n"),
            std::string::npos)
      << after;
  EXPECT_GE(after.size(), report.size());
  // Once the copy is starred out, even the right secret key brings no number back.
  EXPECT_EQ(OpenedBy(deferred, keys_ / "seal").find(kCardNumber), std::string::npos);
}

// The files an order keeps aside for the sysop (a request left by a door that
// died, a reply no entry had copied) hold their card numbers only masked and
// sealed; `unseal` gives them back as they were, and only to the right key.
TEST_F(SealTest, FilesKeptAsideHoldTheirNumbersSealedAndUnsealOpensThem) {
  const Node online(temp_.path() / "NODE1", Options("MARY JONES", true));
  // This number is not the one typed in the call, so finding it anywhere can only come from the
  // two files planted here.
  const std::string stale = "5500000000000004,0127,10.00\r\n";
  const std::string orphan = "APPROVED 777\r\nCARD 5500000000000004\r\n";
  online.Write("REQUEST.DAT", stale);
  online.Write("REPLY.DAT", orphan);
  ASSERT_TRUE(Call(online, testing::OrderCall(), {SealSetting()}));
  EXPECT_EQ(FilesHolding(temp_.path(), "5500000000000004"), std::vector<std::string>{});

  std::vector<std::filesystem::path> kept;
  // The names end in a part the test cannot foretell, so the files are found by how they begin.
  for (const auto& entry : std::filesystem::directory_iterator(online.directory())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("REQUEST.DAT.STALE-") || name.starts_with("REPLY.DAT.ORPHAN-")) {
      kept.push_back(entry.path());
    }
  }
  ASSERT_EQ(kept.size(), 2u);
  for (const std::filesystem::path& file : kept) {
    SCOPED_TRACE(file.string());
    // Directory order is not fixed, so each file's kind is read from its name and decides which
    // original text to expect.
    const bool request = file.filename().string().starts_with("REQUEST");
    const std::string bytes = ReadFile(file);
    EXPECT_NE(bytes.find("************0004"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\nSealed copy: "), std::string::npos) << bytes;
    const SysopRun opened = RunSysopTool(
        online.directory(), {"unseal", file.string(), "--key", (keys_ / "seal").string()});
    EXPECT_EQ(opened.code, 0) << opened.err;
    // The comparison is exact, line ends included: what `unseal` prints must be the original
    // bytes, with nothing added around them.
    EXPECT_EQ(opened.out, request ? stale : orphan);

    // Each round needs a new key name, since `keygen` refuses one that exists and the second round
    // would fail on a repeated "other1".
    ASSERT_EQ(RunSysopTool(keys_, {"keygen", request ? "other1" : "other2"}).code, 0);
    const SysopRun wrong = RunSysopTool(
        online.directory(),
        {"unseal", file.string(), "--key", (keys_ / (request ? "other1" : "other2")).string()});
    EXPECT_EQ(wrong.code, 1);
    // A key that fails must print nothing at all, not even the masked part of the file.
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("the key does not open its sealed copy"), std::string::npos)
        << wrong.err;
  }
  const SysopRun plain = RunSysopTool(
      online.directory(), {"unseal", "MERIDANE.CFG", "--key", (keys_ / "seal").string()});
  EXPECT_EQ(plain.code, 1);
  EXPECT_NE(plain.err.find("holds no sealed copy"), std::string::npos) << plain.err;
}

// The key kept in the sysop's own account, handed to the tool run as the
// door's account on its standard input.
TEST_F(SealTest, TheKeyCanComeOnStandardInput) {
  const Node deferred(temp_.path() / "NODE1", Options("JOHN SMITH", false));
  ASSERT_TRUE(Call(deferred, testing::OrderCall(), {SealSetting()}));
  // Two spellings of the same source. In both runs the secret key file is connected as the tool's
  // standard input, and its path never appears among the arguments.
  for (const std::string name : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    const SysopRun run = RunSysopTool(deferred.directory(), {"pending", "--card", "--key", name},
                                      {"PATH=/usr/bin:/bin"}, keys_ / "seal");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("  Card:       Visa Card " + std::string(kCardNumber) + "  Exp: 12/29"),
              std::string::npos)
        << run.out;
  }
  // No input file is named here, so standard input is /dev/null and the key read is empty. That is
  // refused before any listing is printed.
  const SysopRun empty = RunSysopTool(deferred.directory(), {"pending", "--card", "--key", "-"});
  EXPECT_EQ(empty.code, 2);
  EXPECT_NE(empty.err.find("standard input is not a secret key"), std::string::npos) << empty.err;
  EXPECT_EQ(empty.out, "");
}

// One sealed copy damaged: that order is named, and the others are opened
// and listed. A key that opens none is named as the likely fault.
TEST_F(SealTest, ADamagedSealFailsThatOrderAloneAndAnotherKeyIsNamed) {
  const Node first(temp_.path() / "NODE1", Options("JOHN SMITH", false));
  const Node second(temp_.path() / "NODE2", Options("PAUL KLEE", false));
  ASSERT_TRUE(Call(first, testing::OrderCall(), {SealSetting()}));
  ASSERT_TRUE(Call(second, testing::OrderCall(), {SealSetting()}));
  std::string report = ReadFile(board_ / "MERIDANE.RPT");
  // 23 characters of label plus 7 lead to the eighth character of the first sealed text, which
  // belongs to the first call's order.
  const std::size_t copy = report.find("   Sealed card number: ") + 30;
  // Choosing between two letters makes sure the character really changes, while the length and the
  // layout of the line stay as they were.
  report[copy] = report[copy] == 'A' ? 'B' : 'A';
  testing::WriteFile(board_ / "MERIDANE.RPT", report);
  // The ids are read after the damage and without a key, which shows that the plain listing does
  // not depend on the seals. They come in report order, so ids[0] is JOHN SMITH's.
  const std::vector<std::string> ids = PendingIds(RunSysopTool(first.directory(), {"pending"}).out);
  ASSERT_EQ(ids.size(), 2u);

  const SysopRun run =
      RunSysopTool(first.directory(), {"pending", "--card", "--key", (keys_ / "seal").string()});
  // Exit code 2 reports the one failure although the listing is still printed in full, so a script
  // must not take a listing for success.
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("order " + ids[0] + " ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("JOHN SMITH): its sealed card number does not open"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find(ids[1]), std::string::npos) << run.err;
  // The hint about a wrong key has to stay away as long as one copy opens, because then the key is
  // right and the copy is at fault.
  EXPECT_EQ(run.err.find("opens none"), std::string::npos) << run.err;
  EXPECT_EQ(PendingIds(run.out), ids);
  EXPECT_NE(run.out.find("************1111 (sealed: does not open)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Card:       Visa Card " + std::string(kCardNumber)), std::string::npos)
      << run.out;

  ASSERT_EQ(RunSysopTool(keys_, {"keygen", "other"}).code, 0);
  const SysopRun other =
      RunSysopTool(first.directory(), {"pending", "--card", "--key", (keys_ / "other").string()});
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("opens none of the sealed card numbers: is it the secret key of the "
                           "public key the door was given?"),
            std::string::npos)
      << other.err;
  // Even when nothing opens, both orders stay listed, with no full number among them.
  EXPECT_EQ(PendingIds(other.out), ids);
  EXPECT_EQ(other.out.find(kCardNumber), std::string::npos);
}

// Goes through wrong uses of the command line and of key files; each must name its own fault,
// print no listing and leave the report as it was.
TEST_F(SealTest, AKeyFileThatIsNoSecretKeyFailsClearlyAndPrintsNothing) {
  const Node deferred(temp_.path() / "NODE1", Options("JOHN SMITH", false));
  ASSERT_TRUE(Call(deferred, testing::OrderCall(), {SealSetting()}));
  ASSERT_EQ(RunSysopTool(keys_, {"keygen", "other"}).code, 0);
  // Compared after every run below, so a refused command that still touched the report would show.
  const std::string report = ReadFile(board_ / "MERIDANE.RPT");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"pending", "--card", "--key", (keys_ / "seal.pub").string()},
       2,
       "is the public key: give the secret one"},
      {{"pending", "--card", "--key", (board_ / "MERIDANE.RPT").string()},
       2,
       "is not a secret key of meridane-sysop keygen"},
      {{"pending", "--card", "--key", (keys_ / "none").string()}, 2, "no key file "},
      {{"pending", "--key", (keys_ / "seal").string()}, 2, "--key goes with --card"},
      {{"keygen"}, 2, "give the secret key's file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const SysopRun run = RunSysopTool(deferred.directory(), c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(board_ / "MERIDANE.RPT"), report);
  }
}

// The three settings are a path with no file, the secret key in place of the public one, and a
// file that is no key. For each, both a real call and the node's own check must name the setting.
TEST_F(SealTest, AKeyTheDoorCannotUseStopsTheCallBeforeAnythingIsTaken) {
  const Node node(temp_.path() / "NODE1", Options("JOHN SMITH", false));
  // The caller's record as it stood before any call; finding it unchanged afterwards is the proof
  // that no order was taken.
  const std::string record = node.Read("USERREC.BIN");
  struct Case {
    std::string setting;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"MERIDANE_SEAL_KEY=" + (keys_ / "missing.pub").string(), "is not there."},
      {"MERIDANE_SEAL_KEY=" + (keys_ / "seal").string(),
       "is a secret key: give the door the public one"},
      {"MERIDANE_SEAL_KEY=" + (temp_.path() / "NODE1" / "DOOR.SYS").string(),
       "is not a public key of meridane-sysop keygen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // The report is removed before each round, so the message found must come from this round's
    // call. In the first round there is no file yet, and `remove` then just returns false.
    std::filesystem::remove(board_ / "MERIDANE.RPT");
    // The refusal is an orderly end: the call must still end well, with the error written to the
    // report.
    ASSERT_TRUE(Call(node, testing::OrderCall(), {c.setting}));
    const std::string report = ReadFile(board_ / "MERIDANE.RPT");
    EXPECT_NE(report.find("ERROR:  The sealing key " + c.setting + " " + c.message),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Card Used"), std::string::npos);
    EXPECT_EQ(node.Read("USERREC.BIN"), record) << "the order was taken";

    // The node's check names it too.
    testing::Launch check = node.RemoteCall();
    check.arguments = {"--check"};
    check.input = testing::Standard::Null;
    check.output = testing::Standard::File;
    check.outputFile = temp_.path() / "check.out";
    // Added to the environment the node already gives its calls, so the check sees the same
    // setting as the call before it.
    check.environment.push_back(c.setting);
    testing::ChildProgram door(check);
    ASSERT_TRUE(door.Wait(std::chrono::milliseconds(60000)));
    EXPECT_NE(ReadFile(check.outputFile).find("MERIDANE_SEAL_KEY: The sealing key " + c.setting),
              std::string::npos)
        << ReadFile(check.outputFile);
  }
}

}  // namespace
}  // namespace meridane::sysop_test
