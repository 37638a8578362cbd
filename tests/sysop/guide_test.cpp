// The week's work the sysop's guide shows (docs/sysop.md, "The books, and a
// week's work"), run again: a board of nodes sharing one report, whose doors
// took orders on the days of a week (their clocks set to those days), and
// then the guide's commands run by the built meridane-sysop. Each command's
// output must have the shape the guide prints: the same lines, with only the
// ids, the dates and the times free to differ, as they do from run to run.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>

#include "core/transaction_journal.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

// The door's clock, for FAKETIME: running ten times as fast (as Call has
// it) from `day` of December 2026 at `time`, in UTC, the zone the door is
// given here whatever the machine's.
std::vector<std::string> DoorClock(int day, int hour, int minute) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  const std::time_t offset = ::timegm(&when) - std::time(nullptr);
  return {"TZ=UTC0",
          "FAKETIME=" + std::string(offset >= 0 ? "+" : "") + std::to_string(offset) + " x10"};
}

// Whether `text` at `at` has the form `form` ('9' a digit, 'x' a lower-case
// hexadecimal digit, anything else itself), neither end inside a word.
bool HasForm(std::string_view text, std::size_t at, std::string_view form) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (at + form.size() > text.size() || (at > 0 && word(text[at - 1])) ||
      (at + form.size() < text.size() && word(text[at + form.size()]))) {
    return false;
  }
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = text[at + i];
    const bool digit = c >= '0' && c <= '9';
    if (form[i] == '9'   ? !digit
        : form[i] == 'x' ? !(digit || (c >= 'a' && c <= 'f'))
                         : c != form[i]) {
      return false;
    }
  }
  return true;
}

// What may differ from run to run: the entries' ids, the dates and times,
// and the account the tool runs as.
std::string Shape(std::string_view text) {
  struct Free {
    std::string_view form;
    std::string_view shown;
  };
  constexpr Free kFree[] = {{"xxxxxxxx", "########"},
                            {"99-99-9999", "MM-DD-YYYY"},
                            {"9999-99-99", "YYYY-MM-DD"},
                            {"99:99:99", "HH:MM:SS"}};
  constexpr std::string_view kBy = " by ";
  constexpr std::string_view kOrder = " (order ";
  std::string shape;
  for (std::size_t at = 0; at < text.size();) {
    bool matched = false;
    for (const Free& free : kFree) {
      if (HasForm(text, at, free.form)) {
        shape += free.shown;
        at += free.form.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (text.substr(at).starts_with(kBy)) {
      const std::size_t name = at + kBy.size();
      const std::size_t blank = text.find(' ', name);
      if (blank != std::string_view::npos && blank > name &&
          text.substr(blank).starts_with(kOrder)) {
        shape += " by ACCOUNT";
        at = blank;
        continue;
      }
    }
    shape += text[at++];
  }
  return shape;
}

// The guide's commands of the week and their outputs, in the guide's order:
// each "$ meridane-sysop ..." line of the section's code blocks (set in by
// four blanks), and the block's lines after it until the next command or the
// block's end.
std::vector<std::pair<std::string, std::string>> GuideCommands() {
  const std::string guide = ReadFile(std::filesystem::path(MERIDANE_SOURCE_DIR) / "docs/sysop.md");
  const std::size_t begin = guide.find("### The books, and a week's work");
  const std::size_t end = guide.find("\n## ", begin);
  std::vector<std::pair<std::string, std::string>> commands;
  std::string command;
  std::string output;
  std::istringstream lines(guide.substr(begin, end - begin));
  auto finish = [&] {
    while (output.ends_with("\n\n")) output.pop_back();
    if (!command.empty()) commands.emplace_back(command, output);
    command.clear();
    output.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("    $ ")) {
      finish();
      command = line.substr(6);
    } else if (line.starts_with("    ") || line.empty()) {
      if (!command.empty()) output += (line.empty() ? "" : line.substr(4)) + "\n";
    } else {
      finish();
    }
  }
  finish();
  return commands;
}

TEST(GuideTest, TheWeeksCommandsPrintWhatTheGuideShows) {
  const testing::ScopedTempDir temp;
  const std::filesystem::path board = temp.path() / "BOARD";
  std::filesystem::create_directories(board);
  auto options = [&](std::string caller, bool online) {
    NodeOptions o;
    o.callerName = std::move(caller);
    o.online = online;
    o.reportPath = board.string() + "/MERIDANE.RPT";
    o.logPath = board.string() + "/MERIDANE.LOG";
    return o;
  };
  const std::filesystem::path report = board / "MERIDANE.RPT";
  // Monday to Thursday's calls.
  const Node first(temp.path() / "NODE1", options("JOHN SMITH", false));
  ASSERT_TRUE(Call(first, testing::OrderCall(), DoorClock(21, 9, 12)));
  const Node second(temp.path() / "NODE2", options("ANNA BELL", true));
  ASSERT_TRUE(Call(second, testing::OrderCall(), DoorClock(21, 18, 40)));
  const Node third(temp.path() / "NODE3", options("PAUL KLEE", false));
  ASSERT_TRUE(Call(third, testing::OrderCall(), DoorClock(22, 14, 3)));
  NodeOptions refusing = options("OTTO LANG", true);
  refusing.authoriser = "rm -f REQUEST.DAT\nprintf 'NOT APPROVED\\r\\n' > REPLY.DAT\n";
  const Node refused(temp.path() / "NODE4", refusing);
  ASSERT_TRUE(Call(refused, testing::OrderCall(), DoorClock(22, 20, 15)));
  const Node fifth(temp.path() / "NODE5", options("MARY JONES", false));
  ASSERT_TRUE(Call(fifth, testing::OrderCall(), DoorClock(23, 11, 30)));
  // Thursday: a door stopped after its entry was made and before the record
  // was written; its next start (an upgrade call) recovers the entry.
  const Node stopped(temp.path() / "NODE6", options("EVA ROSE", false));
  const std::string before = ReadFile(report);
  const std::string record = stopped.Read("USERREC.BIN");
  ASSERT_TRUE(Call(stopped, testing::OrderCall(), DoorClock(24, 16, 5)));
  TransactionJournal journal;
  journal.reportPath = report.string();
  journal.reportSize = static_cast<std::int64_t>(before.size());
  journal.reportEntry = ReadFile(report).substr(before.size());
  journal.logPath = (board / "MERIDANE.LOG").string();
  journal.userPath = (stopped.directory() / "USERREC.BIN").string();
  journal.userBefore = record;
  journal.userAfter = stopped.Read("USERREC.BIN");
  testing::WriteFile(report, before);
  stopped.Write("USERREC.BIN", record);
  stopped.Write(kJournalFileName, JournalBytes(journal));
  ASSERT_TRUE(Call(stopped, testing::UpgradeCall(), DoorClock(24, 16, 20)));

  // Friday's work, as the guide has it; {NAME} is the id of NAME's order.
  const std::vector<std::vector<std::string>> week = {
      {"pending"},
      {"charged", "{JOHN SMITH}", "{MARY JONES}", "--result", "ACCEPTED", "--note", "terminal 2"},
      {"charged", "{PAUL KLEE}", "--result", "DECLINED"},
      {"pending"},
      {"orders", "--from", "2026-12-21", "--to", "2026-12-25"},
      {"orders", "--summary", "--from", "2026-12-01", "--to", "2026-12-31"},
  };
  std::map<std::string, std::string> ids;
  const std::string json = RunSysopTool(first.directory(), {"orders", "--json"}).out;
  for (std::size_t at = json.find("{\"id\":\""); at != std::string::npos;
       at = json.find("{\"id\":\"", at + 1)) {
    const std::size_t caller = json.find("\"caller\":\"", at) + 10;
    ids["{" + json.substr(caller, json.find('"', caller) - caller) + "}"] = json.substr(at + 7, 8);
  }
  const std::vector<std::pair<std::string, std::string>> guide = GuideCommands();
  std::string runs;  // what to paste into the guide when it falls behind
  bool same = guide.size() == week.size();
  for (std::size_t i = 0; i < week.size(); ++i) {
    std::vector<std::string> args = week[i];
    std::string shown = "meridane-sysop";
    for (std::string& arg : args) {
      if (ids.contains(arg)) arg = ids[arg];
      shown += " " + (arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"");
    }
    const SysopRun run = RunSysopTool(first.directory(), args);
    EXPECT_EQ(run.err, "") << shown;
    runs += "    $ " + shown + "\n" + run.out + "\n";
    if (i >= guide.size()) continue;
    EXPECT_EQ(Shape(guide[i].first), Shape(shown));
    EXPECT_EQ(Shape(guide[i].second), Shape(run.out)) << "$ " << shown;
    same =
        same && Shape(guide[i].first) == Shape(shown) && Shape(guide[i].second) == Shape(run.out);
  }
  EXPECT_TRUE(same) << "the guide's week, as it runs now:\n" << runs;
}

}  // namespace
}  // namespace meridane::sysop_test
