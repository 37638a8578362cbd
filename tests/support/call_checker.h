// Parses every file a call leaves in a node directory and says what is not
// whole. The upgrade list, the user file (either form) and the authoriser's
// request and reply must each be one of the states a call goes through (the
// file before the call, or as a clean call leaves it); the report and the log
// must be a run of whole entries, the old ones unchanged and each new one the
// entry a clean call writes (its date line aside); and the files must agree
// with one another (no upgrade in the user file while its code is still in
// the list, no report entry for a change that was not made). Files the door
// leaves behind may only be its lock files, the hidden new files of an
// atomic replacement, which the next start removes, and the journal of a
// change under way (0600), which the next start finishes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/door_node.h"

namespace meridane::testing {

struct FileState {
  std::string bytes;
  unsigned mode = 0;  // permission bits
  bool symlink = false;
};

// The regular files (and links) at the top of a node directory.
using Snapshot = std::map<std::string, FileState>;

inline Snapshot TakeSnapshot(const std::filesystem::path& directory) {
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    FileState state;
    state.mode = info.st_mode & 07777;
    state.symlink = S_ISLNK(info.st_mode);
    if (!state.symlink) state.bytes = ReadFile(entry.path());
    snapshot[entry.path().filename().string()] = std::move(state);
  }
  return snapshot;
}

// One entry of the report or the log, as lines without their CR LF.
struct Entry {
  std::vector<std::string> lines;
  bool fatal = false;  // a start-up error's three lines
  // The entry without its date and time.
  std::vector<std::string> Body() const {
    std::vector<std::string> body(lines.begin() + 1, lines.end());
    if (fatal && !lines.empty()) {
      const std::size_t user = lines[0].find(" User: ");
      body.insert(body.begin(), user == std::string::npos ? "" : lines[0].substr(user));
    }
    return body;
  }
};

struct EntryParse {
  std::vector<Entry> entries;
  std::string fault;  // "" when the file is a run of whole entries
};

inline const std::string& EntryRule() {
  static const std::string rule(65, '=');
  return rule;
}

// Whether `text` begins with `shape`, where '#' stands for any digit.
inline bool BeginsLike(std::string_view text, std::string_view shape) {
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// The first line of an entry: the date and time, and for a start-up error
// the caller's name after them.
enum class DateLine { None, Transaction, Fatal };
inline DateLine DateLineKind(std::string_view line) {
  constexpr std::string_view shape = "##-##-#### at ##:##:##";
  if (!BeginsLike(line, shape)) return DateLine::None;
  if (line.size() == shape.size()) return DateLine::Transaction;
  return line.substr(shape.size()).starts_with(" User: ") ? DateLine::Fatal : DateLine::None;
}

inline EntryParse ParseEntries(std::string_view bytes) {
  EntryParse parse;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      parse.fault = "a last line without its line end: '" + std::string(bytes.substr(start)) + "'";
      return parse;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  for (std::size_t i = 0; i < lines.size();) {
    const DateLine kind = DateLineKind(lines[i]);
    if (kind == DateLine::None) {
      parse.fault = "line " + std::to_string(i + 1) + " begins no entry: '" + lines[i] + "'";
      return parse;
    }
    Entry entry;
    entry.fatal = kind == DateLine::Fatal;
    if (entry.fatal) {
      if (i + 2 >= lines.size() || !lines[i + 1].starts_with("ERROR: ") || !lines[i + 2].empty()) {
        parse.fault = "a start-up error entry cut short at line " + std::to_string(i + 1);
        return parse;
      }
      entry.lines.assign(lines.begin() + static_cast<long>(i),
                         lines.begin() + static_cast<long>(i) + 3);
      i += 3;
    } else {
      std::size_t j = i + 1;
      while (j < lines.size() && lines[j] != EntryRule()) {
        if (DateLineKind(lines[j]) != DateLine::None) break;
        ++j;
      }
      if (j == lines.size() || lines[j] != EntryRule()) {
        parse.fault = "an entry without its closing rule at line " + std::to_string(i + 1);
        return parse;
      }
      entry.lines.assign(lines.begin() + static_cast<long>(i),
                         lines.begin() + static_cast<long>(j) + 1);
      i = j + 1;
    }
    parse.entries.push_back(std::move(entry));
  }
  return parse;
}

enum class CallKind { Upgrade, Order };

// A hidden new file of an atomic replacement left by a door that was killed.
// Its name: "." + the file's name + "." + a process number + "." + a number.
inline bool IsLeftReplacement(std::string_view name) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!name.starts_with('.')) return false;
  const std::size_t last = name.rfind('.');
  const std::size_t middle = last == 0 ? std::string_view::npos : name.rfind('.', last - 1);
  if (middle == std::string_view::npos || middle < 2) return false;
  return digits(name.substr(last + 1)) && digits(name.substr(middle + 1, last - middle - 1));
}

class CallChecker {
 public:
  // `before`: the node as the host left it; `after`: as a clean call left it.
  CallChecker(CallKind kind, std::string userFile, Snapshot before, Snapshot after)
      : kind_(kind),
        userFile_(std::move(userFile)),
        before_(std::move(before)),
        after_(std::move(after)) {}

  const Snapshot& before() const { return before_; }
  const Snapshot& after() const { return after_; }

  // Everything not whole in `now`; empty when every file is.
  std::vector<std::string> Check(const Snapshot& now) const {
    std::vector<std::string> faults;
    const auto fault = [&faults](std::string text) { faults.push_back(std::move(text)); };

    const bool listNew = Is(now, "MERIDANE.LST", after_);
    const bool userNew = Is(now, userFile_, after_);
    for (const std::string& name : {std::string("MERIDANE.LST"), userFile_}) {
      if (!Is(now, name, before_) && !Is(now, name, after_))
        fault(name + " is neither the old nor the new file");
    }
    if (kind_ == CallKind::Upgrade && userNew && !listNew && Differs("MERIDANE.LST")) {
      fault("the caller was upgraded while the code is still in the list");
    }

    int reportNew = 0;
    int errors = 0;
    for (const std::string& name : {std::string("MERIDANE.RPT"), std::string("MERIDANE.LOG")}) {
      const int added = CheckEntries(now, name, faults, errors);
      if (name == "MERIDANE.RPT") reportNew = added;
      if (name == "MERIDANE.LOG" && added > reportNew)
        fault("a log entry without its report entry");
    }
    if (errors > 0 && (!Is(now, userFile_, before_) || !Is(now, "MERIDANE.LST", before_)))
      fault("an error entry for a call that changed the caller's files");
    if (reportNew > 0 && Differs(userFile_) && !userNew)
      fault("a report entry for a change the user file lacks");
    if (reportNew > 0 && kind_ == CallKind::Upgrade && !listNew)
      fault("an upgrade reported while its code is still listed");

    if (const auto* report = Find(now, "MERIDANE.RPT"); report && report->mode != 0600) {
      fault("MERIDANE.RPT has mode " + Octal(report->mode));
    }
    if (const auto* request = Find(now, "REQUEST.DAT")) {
      if (request->mode != 0600) fault("REQUEST.DAT has mode " + Octal(request->mode));
      if (request->bytes != std::string(kCardNumber) + ",1229,30.00\r\n") {
        fault("REQUEST.DAT holds '" + request->bytes + "'");
      }
    }
    if (const auto* reply = Find(now, "REPLY.DAT")) {
      if (reply->bytes != "APPROVED 123456\r\nCARD ENDING " + std::string(kCardTail) + "\r\n") {
        fault("REPLY.DAT holds '" + reply->bytes + "'");
      }
    }

    for (const auto& [name, state] : now) {
      if (before_.count(name) || after_.count(name)) continue;
      if (name == "REQUEST.DAT" || name == "REPLY.DAT") continue;
      // The journal of a change under way, for the next start to finish.
      if (name == "MERIDANE.JNL" && state.mode == 0600) continue;
      if (name.ends_with(".LCK") && state.bytes.empty()) continue;
      if (IsLeftReplacement(name)) continue;
      fault("an unexpected file " + name);
    }
    for (const auto& [name, state] : before_) {
      if (!now.count(name) && after_.count(name)) fault(name + " has gone");
    }
    return faults;
  }

 private:
  static const FileState* Find(const Snapshot& snapshot, const std::string& name) {
    const auto it = snapshot.find(name);
    return it == snapshot.end() ? nullptr : &it->second;
  }
  static bool Is(const Snapshot& now, const std::string& name, const Snapshot& state) {
    const FileState* a = Find(now, name);
    const FileState* b = Find(state, name);
    if (a == nullptr || b == nullptr) return a == b;
    return a->bytes == b->bytes && a->mode == b->mode;
  }
  bool Differs(const std::string& name) const { return !Is(after_, name, before_); }
  static std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
  }

  // Checks one entry file; returns how many transaction entries the call
  // added. An error entry (a door that found, before the caller invested,
  // that the transaction could not be recorded) is whole too, and counted in
  // `errors`.
  int CheckEntries(const Snapshot& now, const std::string& name, std::vector<std::string>& faults,
                   int& errors) const {
    const auto entries = [](const Snapshot& s, const std::string& n) {
      const FileState* f = Find(s, n);
      return ParseEntries(f ? std::string_view(f->bytes) : std::string_view());
    };
    const EntryParse was = entries(before_, name);
    const EntryParse clean = entries(after_, name);
    const EntryParse is = entries(now, name);
    if (!is.fault.empty()) {
      faults.push_back(name + ": " + is.fault);
      return 0;
    }
    if (is.entries.size() < was.entries.size()) {
      faults.push_back(name + " lost entries");
      return 0;
    }
    int added = 0;
    for (std::size_t i = 0; i < is.entries.size(); ++i) {
      if (i < was.entries.size()) {
        if (is.entries[i].lines != was.entries[i].lines)
          faults.push_back(name + ": an old entry changed");
        continue;
      }
      if (is.entries[i].fatal) {
        ++errors;
        continue;
      }
      ++added;
      if (i >= clean.entries.size() || is.entries[i].Body() != clean.entries[i].Body()) {
        faults.push_back(name + ": entry " + std::to_string(i + 1) +
                         " is not one a clean call writes");
      }
    }
    return added;
  }

  CallKind kind_;
  std::string userFile_;
  Snapshot before_;
  Snapshot after_;
};

}  // namespace meridane::testing
