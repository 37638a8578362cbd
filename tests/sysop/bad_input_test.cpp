// Every subcommand's bad input: a clear message, a non-zero exit, and no file
// of the node or the board changed.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

// Every file under `directory` with its bytes; lock files, which the door
// and the tool create and leave, are not counted.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& directory) {
  // Keyed by path, so comparing two of these maps shows a file added or removed as well as one
  // whose bytes differ.
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
    // extension() gives the last suffix only: MERIDANE.RPT.LCK yields .LCK and is skipped, while
    // MERIDANE.RPT yields .RPT and is kept.
    if (item.is_regular_file() && item.path().extension() != ".LCK") {
      files[item.path().string()] = ReadFile(item.path());
    }
  }
  return files;
}

// One run of the tool and what it must answer. `message` need only occur somewhere in standard
// error, so it can leave out parts that vary, such as paths; a null `prepare` leaves the node with
// the intact report.
struct BadCase {
  std::string name;
  std::vector<std::string> args;
  int code;
  std::string message;  // part of standard error
  // Done to the node before the run (a report removed, torn, ...).
  std::function<void(const std::filesystem::path& node)> prepare;
};

// One real order call fills the report, and its bytes are kept in `report`. Each case starts from
// that copy, may damage it through `prepare`, and then runs the tool between two snapshots, so the
// cases don't depend on their order in the table.
TEST(SysopBadInputTest, AClearMessageANonZeroExitAndNothingChanged) {
  testing::ScopedTempDir temp;
  NodeOptions options;
  options.online = false;
  const Node node(temp.path() / "NODE1", options);
  ASSERT_TRUE(Call(node, testing::OrderCall()));
  const std::string report = node.Read("MERIDANE.RPT");
  auto tear = [](const std::filesystem::path& dir) {
    // An entry cut short by a full disk, then a whole one after it.
    const std::string whole = ReadFile(dir / "MERIDANE.RPT");
    // The first 90 bytes of the entry stand between two whole copies, so the torn one is neither
    // first nor last. The line number in the "torn report" case therefore depends on how many
    // lines a real order entry has; a change to the entry's layout can move it.
    testing::WriteFile(dir / "MERIDANE.RPT", whole + whole.substr(0, 90) + "\r\n" + whole);
  };
  auto noReport = [](const std::filesystem::path& dir) {
    std::filesystem::remove(dir / "MERIDANE.RPT");
  };
  // The exit code depends on the command as well as on the fault: a missing or torn report gives 1
  // from `charged` and `orders` but 2 from `pending`, and mistakes in the command line give 2.
  // Cases that share the id 0badf00d differ in the report, which shows that a missing or torn
  // report is told before an unknown id.
  const std::vector<BadCase> cases = {
      {"unknown id",
       {"charged", "0badf00d", "--result", "ACCEPTED"},
       1,
       "no order 0badf00d in ",
       nullptr},
      {"id of no form",
       {"charged", "../../x", "--result", "ACCEPTED"},
       1,
       "no order ../../x",
       nullptr},
      {"missing report",
       {"charged", "0badf00d", "--result", "ACCEPTED"},
       1,
       "no report ",
       noReport},
      {"missing report, pending", {"pending"}, 2, "no report ", noReport},
      {"torn report",
       {"charged", "0badf00d", "--result", "ACCEPTED"},
       1,
       ": line 14: an entry without its closing line",
       tear},
      {"torn report, pending", {"pending"}, 2, "the report holds torn entries", tear},
      {"torn report, orders",
       {"orders", "--summary"},
       1,
       "MERIDANE.RPT holds torn entries: the books lack them",
       tear},
      {"torn last line",
       {"pending"},
       2,
       "the last line is cut short",
       [](const std::filesystem::path& dir) {
         // Appends a date line and the start of a second line with no line end. The stream is a
         // temporary, closed at the end of this statement, so the bytes are in the file before the
         // snapshot is taken.
         std::ofstream(dir / "MERIDANE.RPT", std::ios::app) << "12-24-2026 at 10:00:00\r\n   Us";
       }},
      {"torn last line, orders",
       {"orders", "--json"},
       1,
       "the last line is cut short",
       [](const std::filesystem::path& dir) {
         // The same cut as for `pending` above, but `orders` must answer with 1 instead of 2.
         std::ofstream(dir / "MERIDANE.RPT", std::ios::app) << "12-24-2026 at 10:00:00\r\n   Us";
       }},
      {"missing report, orders", {"orders"}, 1, "no report ", noReport},
      {"result not known",
       {"charged", "0badf00d", "--result", "MAYBE"},
       2,
       "--result is ACCEPTED or DECLINED, not MAYBE",
       nullptr},
      {"no result", {"charged", "0badf00d"}, 2, "give --result", nullptr},
      {"no id", {"charged", "--result", "ACCEPTED"}, 2, "give one order id", nullptr},
      {"note of two lines",
       {"charged", "0badf00d", "--result", "ACCEPTED", "--note", "a\nb"},
       2,
       "the note must be one line",
       nullptr},
      {"unknown option", {"pending", "--cards"}, 2, "unknown option --cards", nullptr},
      {"option without value",
       {"charged", "x", "--result"},
       2,
       "option --result needs a value",
       nullptr},
      {"unknown command", {"charge"}, 2, "unknown command charge", nullptr},
      {"no command", {}, 2, "no command given", nullptr},
      {"missing configuration",
       {"--config", "NODE9.CFG", "pending"},
       2,
       "no configuration NODE9.CFG in the node directory or along PATH",
       nullptr},
      {"missing node directory",
       {"--node", "nowhere", "pending"},
       2,
       "no node directory nowhere",
       nullptr},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the whole report, undoing what the previous case's `prepare` removed or tore.
    node.Write("MERIDANE.RPT", report);
    if (c.prepare) c.prepare(node.directory());
    // Taken after `prepare`, so the damage done on purpose counts as the starting state. It covers
    // the parent of NODE1, so a file written beside the node is noticed too.
    const auto before = Snapshot(temp.path());
    const SysopRun run = RunSysopHere(node.directory(), c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.starts_with("meridane-sysop: ")) << run.err;
    EXPECT_EQ(Snapshot(temp.path()), before);
  }
}

// The directory is empty, with no configuration and no report, so help has to be answered before
// either is looked for. Help is also asked for after another option, as in `orders --summary
// --help`.
TEST(SysopHelpTest, EveryCommandHasItsHelp) {
  testing::ScopedTempDir temp;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"help"},
                                               {"pending", "--help"},
                                               {"charged", "-h"},
                                               {"orders", "--summary", "--help"},
                                               {"unseal", "--help"}}) {
    const SysopRun run = RunSysopHere(temp.path(), args);
    EXPECT_EQ(run.code, 0) << args[0] << ": " << run.err;
    EXPECT_TRUE(run.out.starts_with("usage: meridane-sysop")) << args[0] << ": " << run.out;
  }
}

// The built program hands its command line, its exit status and its two
// streams through, as in process.
TEST(SysopHelpTest, TheBuiltToolAnswersAsInProcess) {
  testing::ScopedTempDir temp;
  // `--help` is answered on standard output, while `charge` is the unknown command that the first
  // test expects to exit with 2 and a message on standard error, so both streams and a non-zero
  // status are compared.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"charge"}, {"--version"}}) {
    const SysopRun built = RunSysopTool(temp.path(), args);
    const SysopRun here = RunSysopHere(temp.path(), args);
    EXPECT_EQ(built.code, here.code) << args[0];
    EXPECT_EQ(built.out, here.out) << args[0];
    EXPECT_EQ(built.err, here.err) << args[0];
  }
}

}  // namespace
}  // namespace meridane::sysop_test
