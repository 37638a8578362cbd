// The sysop's tool on large reports: its memory does not grow with the
// report, and `charged` holds the report's lock only for a moment, so a
// door appending meanwhile waits briefly and its entry survives the rewrite.
// The reports are written by make-report as the door writes its entries; the
// tool runs as the built program, as the sysop runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>

#include "order_rules/report_append.h"
#include "order_rules/report_book.h"
#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

const std::string kRule = std::string(65, '=') + "\r\n";

// A child started with its output thrown away; its peak resident size is
// had from wait4 when it ends.
pid_t Start(const std::filesystem::path& directory, const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    std::string program = MERIDANE_SYSOP_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    // The address sanitizer's quarantine would hold up to 256 MiB of freed
    // blocks back, and a reading of many entries frees many: the peak would
    // be the quarantine's, not the tool's.
    char quarantine[] = "ASAN_OPTIONS=quarantine_size_mb=1";
    char* environment[] = {path, quarantine, nullptr};
    ::execve(program.c_str(), argv.data(), environment);
    ::_exit(127);
  }
  return child;
}

struct Ended {
  int code = -1;
  long peakKb = -1;
};

Ended Wait(pid_t child) {
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return {};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

class LargeReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = temp_.path() / "BOARD";
    std::filesystem::create_directories(board_);
    NodeOptions options;
    options.online = false;
    options.reportPath = board_.string() + "/MERIDANE.RPT";
    options.logPath = board_.string() + "/MERIDANE.LOG";
    node_ = std::make_unique<Node>(temp_.path() / "NODE1", options);
  }
  std::filesystem::path Report() const { return board_ / "MERIDANE.RPT"; }

  // A report of about `megabytes` MB of orders still to charge; the id of
  // its first.
  std::string MakeReport(std::size_t megabytes) const {
    testing::Launch launch;
    launch.directory = temp_.path();
    launch.program = MERIDANE_MAKE_REPORT;
    launch.arguments = {Report().string(), std::to_string(megabytes * 1'000'000 / 535)};
    const testing::ProgramRun made = testing::RunProgram(std::move(launch));
    EXPECT_EQ(made.code, 0) << made.err;
    std::ifstream report(Report(), std::ios::binary);
    std::string first(2000, '\0');
    report.read(first.data(), static_cast<std::streamsize>(first.size()));
    const ReportBook book = ParseReport(first.substr(0, first.find(kRule) + kRule.size()));
    EXPECT_EQ(book.entries.size(), 1u);
    return book.entries.empty() ? "" : book.entries[0].id;
  }

  testing::ScopedTempDir temp_;
  std::filesystem::path board_;
  std::unique_ptr<Node> node_;
};

// Each command is run on a report of 10 MB and one of 100 MB; read whole,
// the larger would add some 90 MiB (and charged's copy as much again), and
// the books kept as rows, as much.
TEST_F(LargeReportTest, TheToolsMemoryStaysFlatInTheReportsSize) {
  // The address sanitizer holds freed blocks back for a while (its
  // quarantine): a few MiB more for the larger report's many entries.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kFlatKb = 8 * 1024;
#else
  constexpr long kFlatKb = 2 * 1024;
#endif
  const struct {
    const char* name;
    std::vector<std::string> args;  // the first order's id appended for charged
    int code;
  } cases[] = {
      {"pending", {"pending"}, 0},
      {"pending --json", {"pending", "--json"}, 0},
      {"charged", {"charged", "--result", "ACCEPTED"}, 0},
      {"orders", {"orders"}, 0},
      {"orders --summary", {"orders", "--summary"}, 0},
      {"orders --json", {"orders", "--json"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long peak[2] = {0, 0};
    const std::size_t sizes[2] = {10, 100};
    for (int i = 0; i < 2; ++i) {
      const std::string id = MakeReport(sizes[i]);
      std::vector<std::string> args = c.args;
      if (args[0] == "charged") args.push_back(id);
      const Ended ended = Wait(Start(node_->directory(), args));
      EXPECT_EQ(ended.code, c.code);
      peak[i] = ended.peakKb;
    }
    EXPECT_GT(peak[0], 0);
    EXPECT_LE(peak[1], peak[0] + kFlatKb)
        << peak[0] << " KiB at 10 MB, " << peak[1] << " KiB at 100 MB";
  }
}

// A door appends an entry every 20 ms while charged rewrites a 100 MB report:
// none waits for the lock more than a small part of charged's run, every
// one is in the new report, and so is the charge.
TEST_F(LargeReportTest, ADoorAppendingWhileChargedRewritesWaitsOnlyAMoment) {
  const std::string id = MakeReport(100);
  const std::string report = Report().string();
  const MapEnvironment environment;
  const DosFiles files(node_->directory().string(), environment);
  using Steady = std::chrono::steady_clock;

  const Steady::time_point start = Steady::now();
  const pid_t child = Start(node_->directory(), {"charged", id, "--result", "ACCEPTED"});
  std::vector<std::string> appended;
  Steady::duration longest{};
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    const std::string entry =
        "12-21-2026 at 08:00:00\r\n   appended " + std::to_string(appended.size()) + "\r\n" + kRule;
    const Steady::time_point asked = Steady::now();
    ASSERT_EQ(AppendReportEntry(files, report, entry), 0);
    longest = std::max(longest, Steady::now() - asked);
    appended.push_back(entry);
    // Calls append far more seldom; a lock taken again at once, again and
    // again, would keep charged's own polling from ever finding it free.
    ::usleep(20000);
  }
  const Steady::duration run = Steady::now() - start;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  using std::chrono::milliseconds;
  const auto ms = [](Steady::duration d) {
    return std::chrono::duration_cast<milliseconds>(d).count();
  };
  // Held for the whole copy, the lock would keep the door waiting for most
  // of the run.
  EXPECT_GE(appended.size(), 3u) << "charged ended before the door could append";
  EXPECT_LT(longest * 4, run) << "the longest wait " << ms(longest) << " ms of a run of " << ms(run)
                              << " ms";

  const std::string after = ReadFile(Report());
  for (const std::string& entry : appended) {
    EXPECT_NE(after.find(entry), std::string::npos) << "lost: " << entry.substr(24, 20);
  }
  EXPECT_NE(after.find("(order " + id + ")"), std::string::npos) << "the charge is not recorded";
}

}  // namespace
}  // namespace meridane::sysop_test
