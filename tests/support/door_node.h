// A BBS node for the tests that run the built door: the directory the host leaves for one
// call (DOOR.SYS, MAKEWILD.DAT, the caller's user file in the form of the
// host's generation), the door's configuration for a remote caller on the
// connection handed over as standard input and output, its screens, an
// upgrade list and a real authoriser script. The calls the tests make are
// scripted here too: the prompts the caller waits for and the keys typed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_program.h"
#include "support/drop_file_builder.h"
#include "support/host_files.h"

namespace meridane::testing {

inline constexpr std::string_view kCardNumber = "4111111111111111";
inline constexpr std::string_view kCardTail = "1111";
inline constexpr std::string_view kUpgradeCode = "MAPLE7";

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct NodeOptions {
  int hostVersion = 4;  // 3: USERINFO.DAT text file; 4: USERREC.BIN record
  bool online = true;   // an authoriser (CCBATCH=) or every order deferred
  std::string callerName = "JOHN SMITH";
  std::string profile = "NEWUSER";
  // Where the list, the report and the log are (host or DOS names; shared by
  // several nodes when they name one place).
  std::string listPath = ".\\";
  std::string reportPath = "MERIDANE.RPT";
  std::string logPath = "MERIDANE.LOG";
  std::string extraConfig;  // more lines for MERIDANE.CFG
  // The authoriser's body (sh); by default it approves and names the card's
  // last four digits.
  std::string authoriser =
      "line=$(head -n 1 REQUEST.DAT | tr -d '\\r')\n"
      "rm -f REQUEST.DAT\n"
      "card=${line%%,*}\n"
      "printf 'APPROVED 123456\\r\\nCARD ENDING %s\\r\\n' \"${card#????????????}\" > REPLY.DAT\n";
};

class Node {
 public:
  Node(std::filesystem::path directory, NodeOptions options)
      : directory_(std::move(directory)), options_(std::move(options)) {
    Write("MERIDANE.CFG", Config());
    Write("DOOR.SYS", DropFile());
    testing::MakewildFields host;
    host.version = options_.hostVersion;
    host.versionText = options_.hostVersion == 4 ? "4.10" : "3.00";
    Write("MAKEWILD.DAT", testing::MakewildImage(host));
    if (options_.hostVersion == 4) {
      testing::UserRecordFields user;
      user.name = options_.callerName;
      user.profile = options_.profile;
      user.expiryWord = 60000;  // in 2064: bought days count from it, whatever the day
      user.accountBalance = 1234;
      user.fill = '\x5a';
      Write("USERREC.BIN", testing::UserRecordImage(user));
    } else {
      std::string text;
      for (int line = 1; line <= 22; ++line) {
        if (line == 1) {
          text += options_.callerName;
        } else if (line == 12) {
          text += options_.profile;
        } else {
          text += "LINE " + std::to_string(line);
        }
        text += "\r\n";
      }
      Write("USERINFO.DAT", text + "\x1a");
    }
    for (const char* screen : {"WELCOME", "FAILED", "SUBINFO", "BADCARD", "EXPCARD", "NEWSUB",
                               "RENEW", "NEWPEND", "RENPEND", "ORDINFO", "ORDER", "ORDPEND"}) {
      Write(std::string("TEXT/") + screen + ".TXT", std::string(" The ") + screen + " screen.\r\n");
    }
    Write("MERIDANE.LST", "MARY JONES RIVER22\r\n" + options_.callerName + " " +
                              std::string(kUpgradeCode) + "\r\nPAUL KLEE CANVAS9\r\n");
    Write("AUTHORIZE.SH", "#!/bin/sh\n" + options_.authoriser);
    std::filesystem::permissions(directory_ / "AUTHORIZE.SH", std::filesystem::perms(0755));
  }

  const std::filesystem::path& directory() const { return directory_; }
  const NodeOptions& options() const { return options_; }
  std::string UserFile() const {
    return options_.hostVersion == 4 ? "USERREC.BIN" : "USERINFO.DAT";
  }

  void Write(std::string_view name, std::string_view bytes) const {
    WriteFile(directory_ / name, bytes);
  }
  std::string Read(std::string_view name) const { return ReadFile(directory_ / name); }
  bool Exists(std::string_view name) const {
    struct stat info {};
    return ::lstat((directory_ / name).c_str(), &info) == 0;
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "WCPORTID=1", "WCIRQID=4",
                                            "HOME=" + directory_.string()};
    // A sanitized door keeps the sanitizers' settings of the test run.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
  }

  // The door for a remote caller on a pipe pair, sysop lines to a file
  // beside the node, run under `prefix` when one is given.
  Launch RemoteCall(std::vector<std::string> prefix = {}) const {
    Launch launch;
    launch.directory = directory_;
    launch.environment = Environment();
    if (!prefix.empty()) {
      // A sanitized door cannot look for leaks while it is traced.
      bool set = false;
      for (std::string& entry : launch.environment) {
        if (entry.starts_with("ASAN_OPTIONS=")) {
          entry += ":detect_leaks=0";
          set = true;
        }
      }
      if (!set) launch.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    launch.prefix = std::move(prefix);
    launch.errorFile = directory_.parent_path() / (directory_.filename().string() + ".stderr");
    return launch;
  }

  // As RemoteCall, with the door's clock running `rate` times as fast: its
  // pauses, its waits and the caller's time limit shrink alike.
  Launch FastCall(int rate, std::vector<std::string> prefix = {}) const {
    Launch launch = RemoteCall(std::move(prefix));
    launch.clockRate = rate;
    return launch;
  }

 private:
  std::string Config() const {
    std::string config =
        "MODE=BOTH\r\nFOSSIL=Y\r\nTEXTPATH=TEXT\\\r\nLISTPATH=" + options_.listPath +
        "\r\nREPORT=" + options_.reportPath + "\r\nLOGFILE=" + options_.logPath +
        "\r\n"
        "CREDITACCESS=MEMBER,NEWUSER\r\nRENEWSEC=MEMBER\r\nNEWSUBSEC=MEMBER\r\nNEWSUBMIN=60\r\n"
        "UPGRADEACCESS=NEWUSER,MEMBER\r\nUPGRADESEC=GOLD\r\nUPGRADEMIN=90\r\n"
        "ITEM=30.00,One year subscription,365\r\nCARDLIST=1234\r\n"
        "CCFORMAT=TELEPC\r\nCCFILE=REQUEST.DAT\r\nCCREPLY=REPLY.DAT\r\n";
    if (options_.online) config += "CCBATCH=AUTHORIZE.SH\r\n";
    return config + options_.extraConfig;
  }

  std::string DropFile() const {
    return testing::DropFileText(testing::RemoteCallerLines(options_.callerName));
  }

  std::filesystem::path directory_;
  NodeOptions options_;
};

// One answer of the caller: wait until the door has sent `prompt`, then type.
struct Step {
  std::string prompt;
  std::string keys;
  // Instead of `keys`: R when the menu offers a renewal, else S.
  bool subscriptionMenu = false;
};

inline std::vector<Step> UpgradeCall(std::string code = std::string(kUpgradeCode)) {
  return {{"Your choice: ", "U"},
          {"Please enter your upgrade code: ", code + "\r"},
          {"[ any key to continue ]", " "}};
}

// A new subscription paid by card: item 1, confirmed, a good card.
inline std::vector<Step> OrderCall() {
  return {{"Your choice: ", "", true},
          {"[ any key to continue ]", " "},
          {"Enter your choice or [0] to quit: ", "1\r"},
          {"Is this correct? [Y/N]: ", "Y"},
          {"Enter credit card # : ", std::string(kCardNumber) + "\r"},
          {"Expiration date [MM/YY]: ", "12/29\r"},
          {"Cardholder name: ", "John Smith\r"},
          {"Address  line 1: ", "1 Main Street\r"},
          {"Optional line 2: ", "\r"},
          {"City, State, ZIP: ", "Springfield IL 62701\r"},
          {"Telephone (voice) [###-###-####]: ", "217-555-0100\r"},
          {"[ any key to continue ]", " "}};
}

struct CallResult {
  std::size_t answered = 0;  // prompts answered
  std::optional<ChildEnd> end;
  std::string screen;
  bool EndedWell() const { return end && end->exitedWith(0); }
  // How the call ended and what the caller saw last, for a failure message.
  std::string Describe() const {
    std::string text = !end          ? "the door did not end"
                       : end->exited ? "exit code " + std::to_string(end->code)
                                     : "ended by signal " + std::to_string(end->code);
    return text + " after " + std::to_string(answered) + " answers; the caller saw last:\n" +
           screen.substr(screen.size() > 600 ? screen.size() - 600 : 0);
  }
};

// Plays the caller's side: waits for the next prompt of the script and
// answers it. A prompt that does not come is passed over when a later one
// comes first (a caller who may not order goes straight to the upgrade), so
// the same script serves every way a call can go. Then waits for the door to
// end, hanging up when it keeps waiting for the caller.
inline CallResult PlayCall(ChildProgram& door, const std::vector<Step>& steps,
                           milliseconds limit = milliseconds(60000)) {
  CallResult result;
  std::size_t from = 0;
  std::size_t next = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (next < steps.size()) {
    // The remaining prompt that shows first.
    std::size_t found = std::string::npos;
    std::size_t step = next;
    for (std::size_t i = next; i < steps.size(); ++i) {
      const std::size_t at = door.Screen().find(steps[i].prompt, from);
      if (at < found) {
        found = at;
        step = i;
      }
    }
    if (found == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
      const std::size_t seen = door.Screen().size();
      if (left.count() <= 0 ||
          !door.WaitFor(steps[next].prompt, std::min(left, milliseconds(50)), from)) {
        if (left.count() <= 0 || (door.Screen().size() == seen && door.Ended())) break;
      }
      continue;
    }
    from = found + steps[step].prompt.size();
    next = step + 1;
    ++result.answered;
    std::string keys = steps[step].keys;
    if (steps[step].subscriptionMenu) {
      keys = door.Screen().find("[R] - Menu of RENEWAL") != std::string::npos ? "R" : "S";
    }
    if (!door.Type(keys)) break;
  }
  door.WaitFor("Returning to main menu.", limit, from);
  result.end = door.Wait(limit);
  if (!result.end) {
    door.CloseTyping();
    result.end = door.Wait(limit);
  }
  result.screen = door.Screen();
  return result;
}

}  // namespace meridane::testing
