// An entry appended to the report or the log is on the disk before the door
// goes on: the append is flushed before its file is closed, so that a power
// loss after the order's change cannot leave the change without its entry.
// What the door asks of the file system is seen with strace: the test runs
// itself again under it, and the run under strace makes the appends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "hostdata/dos_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace meridane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

constexpr const char* kTracedDirectory = "MERIDANE_TEST_APPEND_DIR";

// The path a descriptor-taking call names in strace's -y form:
// name(3</dir/FILE>, ...).
std::string DescriptorPath(const std::string& line) {
  const std::size_t open = line.find('<');
  const std::size_t close = line.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  if (open > line.find_first_of(",)")) return "";
  return line.substr(open + 1, close - open - 1);
}

TEST(DurableAppendTest, AnAppendedEntryIsFlushedBeforeItsFileIsClosed) {
  if (const char* traced = std::getenv(kTracedDirectory)) {
    // The run under strace.
    MapEnvironment env;
    DosFiles files(traced, env);
    ASSERT_EQ(files.AppendEntry("MERIDANE.RPT", "first entry\r\n", true), 0);
    ASSERT_EQ(files.AppendEntry("MERIDANE.RPT", "second entry\r\n", true), 0);
    ASSERT_EQ(files.AppendEntry("MERIDANE.LOG", "logged entry\r\n", false), 0);
    return;
  }
  if (testing::FindProgram("strace").empty()) GTEST_SKIP() << "strace is not installed";
  ScopedTempDir dir;
  const fs::path node = dir.path() / "node";
  fs::create_directories(node);
  dir.Write("node/MERIDANE.RPT", "an earlier entry\r\n");
  const fs::path trace = dir.path() / "trace";
  testing::Launch launch;
  launch.directory = dir.path();
  launch.program = fs::read_symlink("/proc/self/exe").string();
  launch.arguments = {
      "--gtest_filter=DurableAppendTest.AnAppendedEntryIsFlushedBeforeItsFileIsClosed"};
  // The leak checker cannot run under strace (ptrace).
  launch.environment = {std::string(kTracedDirectory) + "=" + node.string(),
                        "ASAN_OPTIONS=detect_leaks=0"};
  launch.prefix = testing::TracePrefix(trace, {"-e", "trace=openat,write,fdatasync,fsync,close"});
  const testing::ProgramRun run = testing::RunProgram(launch);
  ASSERT_EQ(run.code, 0) << run.out << run.err;

  std::map<std::string, int> unflushed;  // a file's writes not yet flushed
  std::map<std::string, int> writes;
  for (const testing::Syscall& call : testing::ReadTrace(trace)) {
    const std::string path = DescriptorPath(call.line);
    if (path.rfind(node.string() + "/", 0) != 0) continue;
    if (call.name == "write") {
      ++unflushed[path];
      ++writes[path];
    } else if (call.name == "fdatasync" || call.name == "fsync") {
      unflushed[path] = 0;
    } else if (call.name == "close") {
      EXPECT_EQ(unflushed[path], 0) << path << " closed with its appended entry not flushed";
    }
  }
  EXPECT_EQ(writes[(node / "MERIDANE.RPT").string()], 2);
  EXPECT_EQ(writes[(node / "MERIDANE.LOG").string()], 1);
  EXPECT_EQ(dir.Read("node/MERIDANE.RPT"), "an earlier entry\r\nfirst entry\r\nsecond entry\r\n");
}

}  // namespace
}  // namespace meridane
