#include "core/config_reader.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "hostdata/dos_text_lines.h"
#include "hostdata/numeric_value.h"
#include "hostdata/text_helpers.h"

namespace meridane {
namespace {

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
  std::string list = " " + Trimmed(rest) + " ";
  for (char& c : list) {
    if (c == ',') c = ' ';
  }
  return list;
}

std::string OneProfile(std::string_view rest) {
  return " " + Trimmed(rest) + " ";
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

}  // namespace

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
    auto key = [&](std::string_view name, std::size_t threshold) {
      if (upper.size() <= threshold || upper.compare(0, name.size(), name) != 0) return false;
      rest = std::string_view(upper).substr(name.size());
      return true;
    };

    if (key("CTSCHECK=", 10)) {
      if (config.ctsCheckMode == 0) config.ctsCheckMode = Contains(upper, "NO") ? 1 : 2;
    } else if (key("FOSSIL=", 7)) {
      if (Contains(upper, "Y")) {
        config.useFossil = true;
        config.ctsCheckMode = 2;
      }
    } else if (key("MODE=", 8)) {
      const bool both = Contains(upper, "BOTH");
      if (both || Contains(upper, "CREDIT")) config.creditMode = config.modeGiven = true;
      if (both || Contains(upper, "UPGRADE")) config.upgradeMode = config.modeGiven = true;
    } else if (key("LISTPATH=", 10)) {
      config.listPath = std::string(rest);
    } else if (key("TEXTPATH=", 10)) {
      config.textPath = std::string(rest);
    } else if (key("UPGRADEACCESS=", 15)) {
      config.upgradeAccess = ProfileList(rest);
    } else if (key("UPGRADESEC=", 11)) {
      config.upgradeSec = OneProfile(rest);
    } else if (key("UPGRADEMIN=", 11)) {
      config.upgradeMinText = Trimmed(rest);
    } else if (key("NEWSUBSEC=", 10)) {
      config.newSubSec = OneProfile(rest);
    } else if (key("NEWSUBMIN=", 10)) {
      config.newSubMinText = Trimmed(rest);
    } else if (key("CREDITACCESS=", 13)) {
      config.creditAccess = ProfileList(rest);
    } else if (key("RENEWSEC=", 9)) {
      config.renewSec = ProfileList(rest);
    } else if (key("MINIMUM=", 8)) {
      if (!SetAmount(rest, config.minimumAmount) &&
          !problem({"MINIMUM=", StartProblem::Trap(kOverflowError)})) {
        return;
      }
    } else if (key("MAXIMUM=", 8)) {
      if (!SetAmount(rest, config.maximumAmount) &&
          !problem({"MAXIMUM=", StartProblem::Trap(kOverflowError)})) {
        return;
      }
    } else if (key("ITEM=", 5)) {
      // Each list's 21st line is reported; later ones are dropped with it.
      if (!AddEntry(line.substr(5), config.itemEntries, config.itemCount, config.hasItems,
                    config.hasOpenEntry) &&
          config.itemCount == kMaxEntriesPerList + 1 &&
          !problem({"ITEM=", StartProblem::Fatal(kTooManyItemsMessage)})) {
        return;
      }
    } else if (key("EXTRA=", 6)) {
      if (!AddEntry(line.substr(6), config.extraEntries, config.extraCount, config.hasExtras,
                    config.hasOpenEntry) &&
          config.extraCount == kMaxEntriesPerList + 1 &&
          !problem({"EXTRA=", StartProblem::Fatal(kTooManyItemsMessage)})) {
        return;
      }
    } else if (key("REPORT=", 7)) {
      config.reportPath = Trimmed(rest);
    } else if (key("LOGFILE=", 8)) {
      config.logPath = Trimmed(rest);
    } else if (key("CCFILE=", 7)) {
      config.ccFile = Trimmed(rest);
    } else if (key("CCBATCH=", 8)) {
      config.ccBatch = Trimmed(rest);
    } else if (key("CCREJECT=", 9)) {
      config.ccReject = Trimmed(rest);
    } else if (key("CCFORMAT=", 9)) {
      config.ccFormat = Trimmed(rest);
    } else if (key("CARDLIST=", 9)) {
      config.cardList = Trimmed(rest);
    } else if (key("CCREPLY=", 8)) {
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
