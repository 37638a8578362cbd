// `meridane --check` run on a real node directory, for the tests of the
// core's checks and of those the order and the upgrade hand in: a good node
// (the example's, with an upgrade list), ways to break it, what the check
// prints with the node's directory written as {node}, and the same check
// made by the built door, as main() wires it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/node_check.h"
#include "support/child_program.h"
#include "support/door_call.h"
#include "support/temp_dir.h"

namespace meridane {

// Found by the test framework next to the type, so a failure shows the line.
inline void PrintTo(const NodeProblem& problem, std::ostream* out) {
  *out << NodeProblemLine(problem);
}

namespace testing {

inline std::vector<NodeProblem> Check(DoorCall& node, std::string_view commandLine = "",
                                      const NodeCheckOptions& options = {}) {
  DosFiles files(node.node.str(), node.environment);
  return CheckNode(files, node.environment, node.clock, commandLine, options);
}

// What `meridane --check` prints and its exit status, with the node's
// directory written as {node}.
struct CheckOutput {
  std::string text;
  int status = 0;
  bool operator==(const CheckOutput&) const = default;
};

inline void PrintTo(const CheckOutput& output, std::ostream* out) {
  *out << "status " << output.status << ":\n" << output.text;
}

inline std::string WithNodeNamed(const DoorCall& node, std::string text) {
  const std::string path = node.node.str();
  for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
    text.replace(at, path.size(), "{node}");
  }
  return text;
}

inline CheckOutput Printed(DoorCall& node, const std::vector<NodeProblem>& problems, bool strict) {
  std::FILE* out = std::tmpfile();
  const int status = ReportNodeCheck(problems, strict, out);
  std::rewind(out);
  std::string text;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, got);
  std::fclose(out);
  return {WithNodeNamed(node, text), status};
}

// `meridane --check` as the built door makes it in the node, with every
// check main() hands in, and no environment beyond a PATH that finds
// nothing. Its output is kept outside the node, which it must not change.
inline CheckOutput CheckedByTheDoor(DoorCall& node) {
  ScopedTempDir outside;
  const std::filesystem::path output = outside.path() / "out.txt";
  // Its standard output and error on one file, in the order it writes them.
  const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  Launch launch;
  launch.directory = node.node.path();
  launch.environment = {"PATH=/nonexistent"};
  launch.arguments = {"--check"};
  launch.input = Standard::Null;
  launch.output = Standard::Given;
  launch.error = Standard::Given;
  launch.givenOutput = file;
  launch.givenError = file;
  std::optional<ChildEnd> end;
  {
    ChildProgram child(launch);
    end = child.Wait(std::chrono::seconds(60));
  }
  ::close(file);
  return {WithNodeNamed(node, outside.Read("out.txt")), end && end->exited ? end->code : -1};
}

inline void Config(DoorCall& node, const std::string& text) {
  node.node.Write("MERIDANE.CFG", text);
}

inline void Remove(DoorCall& node, const char* name) {
  std::filesystem::remove_all(node.node.path() / name);
}

// A remote call on a port with its environment: COM1: in DOOR.SYS.
// The BBS gives the caller 60 minutes.
inline void Remote(DoorCall& node, std::map<std::string, std::string> environment) {
  node.SetDropFile({{1, "COM1:"}, {19, "60"}});
  for (auto& [name, value] : environment) node.environment.Set(name, value);
}

inline const std::string kFull = kFullConfig;
// Online authorisation with everything it needs.
inline const std::string kOnline = kFull +
                                   "CCBATCH=AUTH.SH REQUEST.DAT REPLY.DAT\r\nCCFORMAT=TELEPC\r\n"
                                   "CCFILE=REQUEST.DAT\r\n";

// An authoriser the door's account may run.
inline void WriteAuthoriser(DoorCall& n, std::string_view body = "#!/bin/sh\n") {
  n.node.Write("AUTH.SH", body);
  std::filesystem::permissions(n.node.path() / "AUTH.SH", std::filesystem::perms(0755));
}

inline void Online(DoorCall& n, const std::string& more = "") {
  WriteAuthoriser(n);
  Config(n, kOnline + more);
}

// The example's node as the check finds it good: the fixture's files and an
// upgrade list.
struct GoodNode : DoorCall {
  GoodNode() { node.Write("MERIDANE.LST", "JOHN SMITH ABCD1234\r\n"); }
};

// What the door's account may not write in these nodes: a directory named
// READONLY and a file named *.RO.
inline bool MayWrite(const std::string& hostPath) {
  return !hostPath.ends_with("/READONLY") && !hostPath.ends_with(".RO");
}

// What the door's account may not read in these nodes: a file without its
// owner's read permission (the door's account is not root, which reads all).
inline bool MayRead(const std::string& hostPath) {
  struct stat status {};
  return ::stat(hostPath.c_str(), &status) == 0 && (status.st_mode & S_IRUSR) != 0;
}

// The device the door's account may not open in these nodes: /dev/full.
inline bool MayOpenDevice(const std::string& hostPath) {
  return hostPath != "/dev/full";
}

// One broken node: what is done to a good one, what --check prints for it
// and its exit status.
struct BrokenNode {
  const char* name;
  std::function<void(DoorCall&)> arrange;
  std::string output;
  int status = 1;
  std::string commandLine = "";
  bool strict = false;
};

inline void PrintTo(const BrokenNode& c, std::ostream* out) {
  *out << c.name;
}

// What --check prints for the broken node `c`, with `checks` handed in as
// main() hands in the dialogues' checks.
inline CheckOutput PrintedForBrokenNode(const BrokenNode& c, std::vector<NodeCheck> checks = {}) {
  GoodNode node;
  c.arrange(node);
  NodeCheckOptions options;
  options.mayWrite = MayWrite;
  options.mayRead = MayRead;
  options.mayOpenDevice = MayOpenDevice;
  options.moreChecks = std::move(checks);
  return Printed(node, Check(node, c.commandLine, options), c.strict);
}

}  // namespace testing
}  // namespace meridane
