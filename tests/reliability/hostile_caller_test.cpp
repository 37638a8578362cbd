// Hostile callers at every prompt of an order and of an upgrade: random bytes
// 0-255, a stream of backspaces, a line of a megabyte without Enter (typed
// faster than the door reads), and on a telnet connection random telnet
// commands. The caller then hangs up. The door never crashes, its memory
// stays within a little of a clean call's, it ends with exit code 0 once the
// caller has gone, and its report and log hold only whole entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/call_checker.h"
#include "support/child_program.h"
#include "support/door_node.h"
#include "support/sweep.h"
#include "support/temp_dir.h"

namespace meridane::testing {
namespace {

enum class Hostile { RandomBytes, Backspaces, MegabyteLine, TelnetCommands };

struct HostileCase {
  const char* name;
  Hostile kind;
};

void PrintTo(const HostileCase& test, std::ostream* out) {
  *out << test.name;
}

// What the caller sends; `seed` varies it from prompt to prompt.
std::string HostileBytes(Hostile kind, std::size_t seed) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::string bytes;
  switch (kind) {
    case Hostile::RandomBytes:
      for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
      break;
    case Hostile::Backspaces:
      bytes = std::string(100, 'X') + std::string(30000, '\b') + std::string(30000, '\x7f');
      break;
    case Hostile::MegabyteLine:
      for (int i = 0; i < (1 << 20); ++i)
        bytes.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[i % 36]);
      break;
    case Hostile::TelnetCommands: {
      constexpr char kIac = '\xff';
      while (bytes.size() < 8192) {
        switch (random() % 8) {
          case 0:  // a negotiation
            bytes +=
                {kIac, static_cast<char>(251 + random() % 4), static_cast<char>(random() & 0xFF)};
            break;
          case 1:  // a subnegotiation, ended or not
            bytes += {kIac, '\xfa', static_cast<char>(random() & 0xFF)};
            for (auto n = random() % 300; n > 0; --n)
              bytes.push_back(static_cast<char>(random() & 0xFF));
            if (random() % 2) bytes += {kIac, '\xf0'};
            break;
          case 2:  // a command of two bytes
            bytes += {kIac, static_cast<char>(240 + random() % 16)};
            break;
          case 3:
            bytes += {kIac, kIac};
            break;
          case 4:
            bytes += {'\r', '\0'};
            break;
          case 5:
            bytes += "\r\n";
            break;
          default:
            bytes.push_back(static_cast<char>(random() & 0xFF));
            break;
        }
      }
      bytes.push_back(kIac);  // a command cut off by the hang-up
      break;
    }
  }
  return bytes;
}

// Every prompt of the two calls: the steps before it, and the prompt.
struct Prompt {
  std::vector<Step> before;
  std::string prompt;
};

std::vector<Prompt> AllPrompts() {
  std::vector<Prompt> prompts;
  for (const std::vector<Step>& call : {OrderCall(), UpgradeCall()}) {
    for (std::size_t i = 0; i < call.size(); ++i) {
      prompts.push_back(
          {std::vector<Step>(call.begin(), call.begin() + static_cast<long>(i)), call[i].prompt});
    }
  }
  return prompts;
}

struct Attempt {
  std::optional<ChildEnd> end;
  long peakKb = 0;  // the door's memory once everything was typed
  std::string screen;
  std::vector<std::string> faults;
};

// The memory a door may take: the sanitizers' quarantine would keep every
// freed block of a sanitized door, and is turned off to measure.
Launch Measured(Launch launch) {
  bool set = false;
  for (std::string& entry : launch.environment) {
    if (entry.starts_with("ASAN_OPTIONS=")) {
      entry += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
      set = true;
    }
  }
  if (!set)
    launch.environment.push_back(
        "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
  return launch;
}

Attempt Attack(const std::filesystem::path& directory, const Prompt& prompt,
               const std::string& bytes, bool tcp) {
  Attempt run;
  std::filesystem::remove_all(directory);
  const Node node(directory, NodeOptions{});
  Launch launch = Measured(node.RemoteCall());
  launch.tcp = tcp;
  ChildProgram door(launch);
  std::size_t from = 0;
  for (const Step& step : prompt.before) {
    if (!door.WaitFor(step.prompt, milliseconds(60000), from)) break;
    from = door.Screen().find(step.prompt, from) + step.prompt.size();
    door.Type(step.subscriptionMenu ? "S" : step.keys);
  }
  if (!door.WaitFor(prompt.prompt, milliseconds(60000), from))
    run.faults.push_back("the prompt never came");
  door.Type(bytes);
  run.peakKb = door.PeakMemoryKb();
  door.CloseTyping();
  run.end = door.Wait(milliseconds(120000));
  run.screen = door.Screen();
  for (const char* name : {"MERIDANE.RPT", "MERIDANE.LOG"}) {
    const EntryParse parse = ParseEntries(node.Read(name));
    if (!parse.fault.empty()) run.faults.push_back(std::string(name) + ": " + parse.fault);
  }
  return run;
}

class HostileCallerTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCallerTest, TheDoorEndsCleanlyWithBoundedMemoryAtEveryPrompt) {
  const HostileCase& test = GetParam();
  const bool tcp = test.kind == Hostile::TelnetCommands;
  testing::ScopedTempDir board;

  // A clean order up to its last prompt, to measure against.
  const std::vector<Prompt> prompts = AllPrompts();
  const Attempt clean = Attack(board.path() / "CLEAN", prompts[OrderCall().size() - 1], "", tcp);
  ASSERT_TRUE(clean.faults.empty() && clean.end && clean.end->exitedWith(0));
  ASSERT_GT(clean.peakKb, 0);
  const long cleanKb = clean.peakKb;

  std::vector<Attempt> runs(prompts.size());
  InParallel(prompts.size(), 8, [&](std::size_t item, std::size_t slot) {
    runs[item] = Attack(board.path() / ("NODE" + std::to_string(slot + 1)), prompts[item],
                        HostileBytes(test.kind, item + 1), tcp);
  });
  long largest = 0;
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    SCOPED_TRACE("at \"" + prompts[i].prompt + "\" after " +
                 std::to_string(prompts[i].before.size()) + " answers");
    for (const std::string& fault : runs[i].faults) ADD_FAILURE() << fault;
    ASSERT_TRUE(runs[i].end.has_value()) << "the door did not end after the hang-up";
    EXPECT_TRUE(runs[i].end->exitedWith(0))
        << (runs[i].end->exited ? "exit code " : "signal ") << runs[i].end->code;
    // A door holding the long line (or what it could not read yet) would be
    // larger by about as much.
    EXPECT_LE(runs[i].peakKb, cleanKb + 768);
    largest = std::max(largest, runs[i].peakKb);
  }
  std::printf("%s at %zu prompts: every call ended cleanly, largest %ld KB (a clean call %ld KB)\n",
              test.name, prompts.size(), largest, cleanKb);
}

INSTANTIATE_TEST_SUITE_P(Callers, HostileCallerTest,
                         ::testing::Values(HostileCase{"RandomBytes", Hostile::RandomBytes},
                                           HostileCase{"Backspaces", Hostile::Backspaces},
                                           HostileCase{"MegabyteLine", Hostile::MegabyteLine},
                                           HostileCase{"TelnetCommands", Hostile::TelnetCommands}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace meridane::testing
