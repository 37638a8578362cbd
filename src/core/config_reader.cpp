#include "core/config_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "hostdata/dos_text_lines.h"
#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

// Every key with the length a line must exceed for the key to count.
struct KeyRule {
  std::string_view name;
  std::size_t threshold;
};
constexpr KeyRule kKeyRules[] = {
    {"CTSCHECK=", 10},  {"FOSSIL=", 7},         {"MODE=", 8},          {"LISTPATH=", 10},
    {"TEXTPATH=", 10},  {"UPGRADEACCESS=", 15}, {"UPGRADESEC=", 11},   {"UPGRADEMIN=", 11},
    {"NEWSUBSEC=", 10}, {"NEWSUBMIN=", 10},     {"CREDITACCESS=", 13}, {"RENEWSEC=", 9},
    {"MINIMUM=", 8},    {"MAXIMUM=", 8},        {"ITEM=", 5},          {"EXTRA=", 6},
    {"REPORT=", 7},     {"LOGFILE=", 8},        {"CCFILE=", 7},        {"CCBATCH=", 8},
    {"CCREJECT=", 9},   {"CCFORMAT=", 9},       {"CARDLIST=", 9},      {"CCREPLY=", 8},
};

const KeyRule* FindKeyRule(std::string_view name) {
  for (const KeyRule& rule : kKeyRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// Whether the upper-cased line sets the key `name` (one of kKeyRules).
bool KeyMatches(std::string_view upper, std::string_view name) {
  // Most lines set another key: the name is compared before its rule is found.
  if (!upper.starts_with(name)) return false;
  const KeyRule* rule = FindKeyRule(name);
  return rule != nullptr && upper.size() > rule->threshold;
}

// A whole number for a 16-bit field, or nothing when it does not fit.
std::optional<std::int16_t> Fit16(std::int64_t value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

// A whole-dollar bound: the number the text begins with, rounded to the
// nearest (halves to even); false when it does not fit 16 bits.
bool SetAmount(std::string_view text, std::int16_t& amount) {
  const auto value = Fit16(WholeValue(text));
  if (value) amount = *value;
  return value.has_value();
}

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
}

// " A B ": the list's names between single blanks at each end, commas read as
// blanks, so "A,B" and "A B" give the same list.
std::string ProfileList(std::string_view rest) {
  std::string list = ' ' + Trimmed(rest) + ' ';
  for (char& c : list) {
    if (c == ',') c = ' ';
  }
  return list;
}

std::string OneProfile(std::string_view rest) {
  return ' ' + Trimmed(rest) + ' ';
}

// Adds a catalogue entry to one of the two lists; false for the 21st.
bool AddEntry(std::string_view configured, std::vector<OrderItem>& entries, int& count, bool& has,
              bool& hasOpen) {
  ++count;
  has = true;
  if (count > kMaxEntriesPerList) return false;
  entries.push_back(MakeOrderItem(configured));
  if (HasOpenEntryMark(entries.back())) hasOpen = true;
  return true;
}

bool EndsInSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

void EndWithSeparator(std::string& path) {
  if (!EndsInSeparator(path)) path += '\\';
}

// The number a minutes text gives: more than four characters count as none,
// the rest is rounded down.
std::optional<std::int16_t> MinutesValue(std::string& text) {
  if (text.size() > 4) text.clear();
  return Fit16(RoundDown(NumericValue(text)));
}

void SetScreenPaths(DoorConfig& config) {
  const std::string& base = config.textPath;
  ScreenPaths& s = config.screens;
  s.welcome = base + "WELCOME.TXT";
  s.failed = base + "FAILED.TXT";
  s.subInfo = base + "SUBINFO.TXT";
  s.badCard = base + "BADCARD.TXT";
  s.expCard = base + "EXPCARD.TXT";
  s.newSub = base + "NEWSUB.TXT";
  s.renew = base + "RENEW.TXT";
  s.newPend = base + "NEWPEND.TXT";
  s.renPend = base + "RENPEND.TXT";
  s.ordInfo = base + "ORDINFO.TXT";
  s.order = base + "ORDER.TXT";
  s.ordPend = base + "ORDPEND.TXT";
}

// Hands each screen of `names` (file name and path) that is missing to
// `problem`, with its message; false once `problem` says to stop.
bool ReportMissing(std::initializer_list<std::pair<std::string_view, const std::string*>> screens,
                   const FileExists& exists, const ConfigProblemSink& problem) {
  for (const auto& [name, path] : screens) {
    if (!exists(*path) && !problem({*path, StartProblem::Fatal(" Unable to locate " +
                                                               std::string(name) + " file.")})) {
      return false;
    }
  }
  return true;
}

// The first problem handed to a sink, which then stops.
struct FirstProblem {
  StartProblem problem;
  ConfigProblemSink Sink() {
    return [this](const ConfigProblem& found) {
      problem = found.problem;
      return false;
    };
  }
};

// Edits (a letter added, dropped, changed, or two neighbours swapped) that
// turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The known key nearest to `word` (without its "="), when one is close enough
// to be a slip of the fingers; else empty.
std::string_view NearestKey(std::string_view word) {
  constexpr std::size_t kMostEdits = 2;
  std::string_view best;
  std::size_t bestDistance = kMostEdits + 1;
  for (const KeyRule& rule : kKeyRules) {
    const std::size_t distance = EditDistance(word, rule.name.substr(0, rule.name.size() - 1));
    if (distance < bestDistance) {
      best = rule.name;
      bestDistance = distance;
    }
  }
  return best;
}

bool IsKeyWord(std::string_view word) {
  if (word.empty() || word.front() < 'A' || word.front() > 'Z') return false;
  for (char c : word) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Whether the whole text is one number as NumericValue reads it (sign,
// digits, a point and decimals), so nothing after it is dropped unseen.
bool IsWholeNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::string Quoted(std::string_view text) {
  return '"' + std::string(text) + '"';
}

// The warnings about the value of a key that counted.
void WarnAboutValue(std::string_view name, std::string_view rest, int lineNumber,
                    std::vector<ConfigLineWarning>& warnings) {
  auto warn = [&](std::string message) {
    warnings.push_back({lineNumber, std::string(name), std::move(message)});
  };
  const std::string_view value = TrimBlanks(rest);
  if (name == "MINIMUM=" || name == "MAXIMUM=" || name == "UPGRADEMIN=" || name == "NEWSUBMIN=") {
    const bool minutes = name == "UPGRADEMIN=" || name == "NEWSUBMIN=";
    if (minutes && value.size() > 4) {
      warn(Quoted(value) + " is longer than 4 characters and counts as 0");
    } else if (!value.empty() && !IsWholeNumber(value)) {
      const std::int64_t read = minutes ? RoundDown(NumericValue(value)) : WholeValue(value);
      warn(Quoted(value) + " is read as " + std::to_string(read));
    }
  }
  if ((name == "TEXTPATH=" || name == "LISTPATH=") && !rest.empty() && rest.back() == ' ') {
    warn("the value " + Quoted(rest) + " ends in a blank, which is part of the directory's name");
  }
}

}  // namespace

std::vector<ConfigLineWarning> FindConfigLineWarnings(std::string_view bytes) {
  std::vector<ConfigLineWarning> warnings;
  std::map<std::string_view, int> firstLine;  // key -> the line that set it first
  int lineNumber = 0;
  for (std::string_view line : SplitDosTextLines(bytes)) {
    ++lineNumber;
    const std::string upper = UpperCase(line);
    const std::size_t equals = upper.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view before = std::string_view(upper).substr(0, equals);
    const std::string_view word = TrimBlanks(before);
    // Comments, prose and anything else that does not look like a key.
    if (!IsKeyWord(word)) continue;
    const std::string written = std::string(before.substr(before.find(word))) + "=";
    auto warn = [&](std::string message) {
      warnings.push_back({lineNumber, written, std::move(message)});
    };
    const std::string key = std::string(word) + "=";
    const KeyRule* rule = FindKeyRule(key);
    if (rule == nullptr) {
      const std::string_view nearest = NearestKey(word);
      warn(nearest.empty() ? std::string("unknown key")
                           : "unknown key; did you mean " + std::string(nearest) + "?");
      continue;
    }
    if (word.size() != before.size()) {
      warn(before.front() == ' ' || before.front() == '\t'
               ? "blanks before the key: the line is ignored; write " + key + " in column 1"
               : "blanks before \"=\": the line is ignored; write " + key);
      continue;
    }
    const std::string_view rest = std::string_view(upper).substr(key.size());
    if (!KeyMatches(upper, key)) {
      if (!rest.empty()) {
        warn("the value " + Quoted(rest) + " is too short to count: " + key + " needs at least " +
             std::to_string(rule->threshold - key.size() + 1) + " characters");
      }
      continue;
    }
    WarnAboutValue(rule->name, rest, lineNumber, warnings);
    if (key == "MODE=" || key == "ITEM=" || key == "EXTRA=" || key == "FOSSIL=") continue;
    const auto [first, isFirst] = firstLine.emplace(rule->name, lineNumber);
    if (!isFirst) {
      warn("given again after line " + std::to_string(first->second) + ": the " +
           (key == "CTSCHECK=" ? "first" : "later") + " value counts");
    }
  }
  return warnings;
}

std::string_view CommandWord(std::string_view commandLine) {
  commandLine = TrimBlanks(commandLine);
  return commandLine.substr(0, commandLine.find(' '));
}

void DefaultReportPaths(DoorConfig& config) {
  // A problem found before the text path was completed must not put the
  // entries into a file named after the directory ("TEXTMERIDANE.RPT").
  std::string directory = config.textPath;
  if (!directory.empty()) EndWithSeparator(directory);
  if (config.reportPath.empty()) config.reportPath = directory + "MERIDANE.RPT";
  if (config.logPath.empty()) config.logPath = directory + "MERIDANE.LOG";
}

StartProblem ParseConfig(std::string_view bytes, DoorConfig& config) {
  FirstProblem first;
  ParseConfigEach(bytes, config, first.Sink());
  return first.problem;
}

void ParseConfigEach(std::string_view bytes, DoorConfig& config, const ConfigProblemSink& problem) {
  for (std::string_view line : SplitDosTextLines(bytes)) {
    const std::string upper = UpperCase(line);
    // The key matches when the line starts with it and is longer than its
    // threshold; `rest` is what follows the key, upper-cased.
    std::string_view rest;
    auto key = [&](std::string_view name) {
      if (!KeyMatches(upper, name)) return false;
      rest = std::string_view(upper).substr(name.size());
      return true;
    };

    if (key("CTSCHECK=")) {
      if (config.ctsCheckMode == 0) config.ctsCheckMode = Contains(upper, "NO") ? 1 : 2;
    } else if (key("FOSSIL=")) {
      if (Contains(upper, "Y")) {
        config.useFossil = true;
        config.ctsCheckMode = 2;
      }
    } else if (key("MODE=")) {
      const bool both = Contains(upper, "BOTH");
      if (both || Contains(upper, "CREDIT")) config.creditMode = config.modeGiven = true;
      if (both || Contains(upper, "UPGRADE")) config.upgradeMode = config.modeGiven = true;
    } else if (key("LISTPATH=")) {
      config.listPath = std::string(rest);
    } else if (key("TEXTPATH=")) {
      config.textPath = std::string(rest);
    } else if (key("UPGRADEACCESS=")) {
      config.upgradeAccess = ProfileList(rest);
    } else if (key("UPGRADESEC=")) {
      config.upgradeSec = OneProfile(rest);
    } else if (key("UPGRADEMIN=")) {
      config.upgradeMinText = Trimmed(rest);
    } else if (key("NEWSUBSEC=")) {
      config.newSubSec = OneProfile(rest);
    } else if (key("NEWSUBMIN=")) {
      config.newSubMinText = Trimmed(rest);
    } else if (key("CREDITACCESS=")) {
      config.creditAccess = ProfileList(rest);
    } else if (key("RENEWSEC=")) {
      config.renewSec = ProfileList(rest);
    } else if (key("MINIMUM=")) {
      if (!SetAmount(rest, config.minimumAmount) &&
          !problem({"MINIMUM=", StartProblem::Trap(kOverflowError)})) {
        return;
      }
    } else if (key("MAXIMUM=")) {
      if (!SetAmount(rest, config.maximumAmount) &&
          !problem({"MAXIMUM=", StartProblem::Trap(kOverflowError)})) {
        return;
      }
    } else if (key("ITEM=")) {
      // Each list's 21st line is reported; later ones are dropped with it.
      if (!AddEntry(line.substr(5), config.itemEntries, config.itemCount, config.hasItems,
                    config.hasOpenEntry) &&
          config.itemCount == kMaxEntriesPerList + 1 &&
          !problem({"ITEM=", StartProblem::Fatal(kTooManyItemsMessage)})) {
        return;
      }
    } else if (key("EXTRA=")) {
      if (!AddEntry(line.substr(6), config.extraEntries, config.extraCount, config.hasExtras,
                    config.hasOpenEntry) &&
          config.extraCount == kMaxEntriesPerList + 1 &&
          !problem({"EXTRA=", StartProblem::Fatal(kTooManyItemsMessage)})) {
        return;
      }
    } else if (key("REPORT=")) {
      config.reportPath = Trimmed(rest);
    } else if (key("LOGFILE=")) {
      config.logPath = Trimmed(rest);
    } else if (key("CCFILE=")) {
      config.ccFile = Trimmed(rest);
    } else if (key("CCBATCH=")) {
      config.ccBatch = Trimmed(rest);
    } else if (key("CCREJECT=")) {
      config.ccReject = Trimmed(rest);
    } else if (key("CCFORMAT=")) {
      config.ccFormat = Trimmed(rest);
    } else if (key("CARDLIST=")) {
      config.cardList = Trimmed(rest);
    } else if (key("CCREPLY=")) {
      config.ccReply = Trimmed(rest);
    }
  }
}

StartProblem ValidateConfig(DoorConfig& config, const FileExists& exists) {
  FirstProblem first;
  ValidateConfigEach(config, exists, first.Sink());
  return first.problem;
}

void ValidateConfigEach(DoorConfig& config, const FileExists& exists,
                        const ConfigProblemSink& problem) {
  // A name that is empty names no file (it would otherwise resolve to the
  // current directory).
  auto present = [&](std::string_view name) { return !name.empty() && exists(name); };
  auto fatal = [&](std::string_view subject, std::string_view message) {
    return problem({std::string(subject), StartProblem::Fatal(message)});
  };

  if (!config.modeGiven && !fatal("MODE=", kNoModeMessage)) return;
  if (config.hasOpenEntry) {
    if (config.minimumAmount == 0 && !fatal("MINIMUM=", kNoMinimumMessage)) return;
    if (config.maximumAmount == 0 && !fatal("MAXIMUM=", kNoMaximumMessage)) return;
  }
  // Without a text path no screen can be looked for.
  const bool haveTextPath = !config.textPath.empty();
  if (!haveTextPath && !fatal("TEXTPATH=", kUnparsableConfigMessage)) return;
  if (haveTextPath) {
    EndWithSeparator(config.textPath);
    SetScreenPaths(config);
  }
  const ScreenPaths& s = config.screens;

  if (config.upgradeMode) {
    if (config.listPath.empty()) {
      if (!fatal("LISTPATH=", kUnparsableConfigMessage)) return;
    } else {
      EndWithSeparator(config.listPath);
      config.listFilePath = config.listPath + "MERIDANE.LST";
    }
    // An upgrade without a profile to give would strike the caller's code
    // and change nothing.
    if (TrimBlanks(config.upgradeSec).empty() && !fatal("UPGRADESEC=", kNoUpgradeSecMessage)) {
      return;
    }
    if (haveTextPath && !ReportMissing({{"WELCOME.TXT", &s.welcome}, {"FAILED.TXT", &s.failed}},
                                       present, problem)) {
      return;
    }
    const auto minutes = MinutesValue(config.upgradeMinText);
    if (minutes) {
      config.upgradeMin = *minutes;
    } else if (!problem({"UPGRADEMIN=", StartProblem::Trap(kOverflowError)})) {
      return;
    }
  }

  if (config.creditMode) {
    if (haveTextPath &&
        !ReportMissing(
            {{"SUBINFO.TXT", &s.subInfo}, {"BADCARD.TXT", &s.badCard}, {"EXPCARD.TXT", &s.expCard}},
            present, problem)) {
      return;
    }
    if (config.hasItems) {
      // NONE leaves the record alone; an empty value would give no profile.
      if (TrimBlanks(config.newSubSec).empty() && !fatal("NEWSUBSEC=", kNoNewSubSecMessage)) {
        return;
      }
      const auto minutes = MinutesValue(config.newSubMinText);
      if (minutes) {
        config.newSubMin = *minutes;
      } else if (!problem({"NEWSUBMIN=", StartProblem::Trap(kOverflowError)})) {
        return;
      }
      if (haveTextPath && !ReportMissing({{"NEWSUB.TXT", &s.newSub},
                                          {"RENEW.TXT", &s.renew},
                                          {"NEWPEND.TXT", &s.newPend},
                                          {"RENPEND.TXT", &s.renPend}},
                                         present, problem)) {
        return;
      }
    }
    if (config.hasExtras && haveTextPath &&
        !ReportMissing(
            {{"ORDINFO.TXT", &s.ordInfo}, {"ORDER.TXT", &s.order}, {"ORDPEND.TXT", &s.ordPend}},
            present, problem)) {
      return;
    }
    if (config.itemCount + config.extraCount == 0 && !fatal("ITEM=", kNoItemsMessage)) return;
    config.rejectListPresent = present(config.ccReject);
    if (present(CommandWord(config.ccBatch))) {
      if (config.ccFormat == "TELEPC") {
        config.ccFormatCode = 1;
      } else if (!fatal("CCFORMAT=", kNoFormatMessage)) {
        return;
      }
    }
    bool anyCard = false;
    for (int digit = 1; digit <= 7; ++digit) {
      if (Contains(config.cardList, std::string(1, static_cast<char>('0' + digit)))) {
        config.acceptedCards[static_cast<std::size_t>(digit)] = true;
        anyCard = true;
      }
    }
    if (!anyCard && !fatal("CARDLIST=", kNoCardsMessage)) return;
  }
}

}  // namespace meridane
