#include "core/config_reader.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "hostdata/dos_text_lines.h"
#include "hostdata/numeric_value.h"
#include "ordering/door_text.h"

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

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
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

// The first screen of `names` (file name and path) that is missing, as its
// message; nothing when all are there.
std::optional<StartProblem> FirstMissing(
    std::initializer_list<std::pair<std::string_view, const std::string*>> screens,
    const FileExists& exists) {
  for (const auto& [name, path] : screens) {
    if (!exists(*path)) {
      return StartProblem::Fatal(" Unable to locate " + std::string(name) + " file.");
    }
  }
  return std::nullopt;
}

// The batch file is a command line; its first word names the program.
std::string_view CommandWord(std::string_view commandLine) {
  commandLine = TrimBlanks(commandLine);
  return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace

void DefaultReportPaths(DoorConfig& config) {
  // A problem found before the text path was completed must not put the
  // entries into a file named after the directory ("TEXTMERIDANE.RPT").
  std::string directory = config.textPath;
  if (!directory.empty()) EndWithSeparator(directory);
  if (config.reportPath.empty()) config.reportPath = directory + "MERIDANE.RPT";
  if (config.logPath.empty()) config.logPath = directory + "MERIDANE.LOG";
}

StartProblem ParseConfig(std::string_view bytes, DoorConfig& config) {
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
      if (!SetAmount(rest, config.minimumAmount)) return StartProblem::Trap(kOverflowError);
    } else if (key("MAXIMUM=", 8)) {
      if (!SetAmount(rest, config.maximumAmount)) return StartProblem::Trap(kOverflowError);
    } else if (key("ITEM=", 5)) {
      if (!AddEntry(line.substr(5), config.itemEntries, config.itemCount, config.hasItems,
                    config.hasOpenEntry)) {
        return StartProblem::Fatal(kTooManyItemsMessage);
      }
    } else if (key("EXTRA=", 6)) {
      if (!AddEntry(line.substr(6), config.extraEntries, config.extraCount, config.hasExtras,
                    config.hasOpenEntry)) {
        return StartProblem::Fatal(kTooManyItemsMessage);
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
  return {};
}

StartProblem ValidateConfig(DoorConfig& config, const FileExists& exists) {
  // A name that is empty names no file (it would otherwise resolve to the
  // current directory).
  auto present = [&](std::string_view name) { return !name.empty() && exists(name); };

  if (!config.modeGiven) return StartProblem::Fatal(kNoModeMessage);
  if (config.hasOpenEntry) {
    if (config.minimumAmount == 0) return StartProblem::Fatal(kNoMinimumMessage);
    if (config.maximumAmount == 0) return StartProblem::Fatal(kNoMaximumMessage);
  }
  if (config.textPath.empty()) return StartProblem::Fatal(kUnparsableConfigMessage);
  EndWithSeparator(config.textPath);
  SetScreenPaths(config);
  const ScreenPaths& s = config.screens;

  if (config.upgradeMode) {
    if (config.listPath.empty()) return StartProblem::Fatal(kUnparsableConfigMessage);
    EndWithSeparator(config.listPath);
    config.listFilePath = config.listPath + "MERIDANE.LST";
    if (auto missing =
            FirstMissing({{"WELCOME.TXT", &s.welcome}, {"FAILED.TXT", &s.failed}}, present)) {
      return *missing;
    }
    const auto minutes = MinutesValue(config.upgradeMinText);
    if (!minutes) return StartProblem::Trap(kOverflowError);
    config.upgradeMin = *minutes;
  }

  if (config.creditMode) {
    if (auto missing = FirstMissing(
            {{"SUBINFO.TXT", &s.subInfo}, {"BADCARD.TXT", &s.badCard}, {"EXPCARD.TXT", &s.expCard}},
            present)) {
      return *missing;
    }
    if (config.hasItems) {
      const auto minutes = MinutesValue(config.newSubMinText);
      if (!minutes) return StartProblem::Trap(kOverflowError);
      config.newSubMin = *minutes;
      if (auto missing = FirstMissing({{"NEWSUB.TXT", &s.newSub},
                                       {"RENEW.TXT", &s.renew},
                                       {"NEWPEND.TXT", &s.newPend},
                                       {"RENPEND.TXT", &s.renPend}},
                                      present)) {
        return *missing;
      }
    }
    if (config.hasExtras) {
      if (auto missing = FirstMissing(
              {{"ORDINFO.TXT", &s.ordInfo}, {"ORDER.TXT", &s.order}, {"ORDPEND.TXT", &s.ordPend}},
              present)) {
        return *missing;
      }
    }
    if (config.itemCount + config.extraCount == 0) return StartProblem::Fatal(kNoItemsMessage);
    config.rejectListPresent = present(config.ccReject);
    if (present(CommandWord(config.ccBatch))) {
      if (config.ccFormat != "TELEPC") return StartProblem::Fatal(kNoFormatMessage);
      config.ccFormatCode = 1;
    }
    bool anyCard = false;
    for (int digit = 1; digit <= 7; ++digit) {
      if (Contains(config.cardList, std::string(1, static_cast<char>('0' + digit)))) {
        config.acceptedCards[static_cast<std::size_t>(digit)] = true;
        anyCard = true;
      }
    }
    if (!anyCard) return StartProblem::Fatal(kNoCardsMessage);
  }
  return {};
}

}  // namespace meridane
