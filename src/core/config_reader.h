// Reading MERIDANE.CFG into DoorConfig and checking that it is complete.
//
// The file is lines of KEY=value. A key is recognised only in column 1, in any
// letter case, and only when the line is longer than the key's threshold (so
// CTSCHECK=Y and MODE=ALL are too short to count); other lines are ignored. A
// text or number key given twice keeps the later value, flags once set stay
// set, and the first CTSCHECK= wins.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/door_config.h"
#include "core/start_problem.h"

namespace meridane {

// Reads the configuration's bytes into `config`. Stops at the first problem:
// the 21st ITEM= or EXTRA= line, or a MINIMUM=/MAXIMUM= beyond 16 bits.
StartProblem ParseConfig(std::string_view bytes, DoorConfig& config);

// Whether a file (or directory) matches a name; the start-up checks ask this
// of the file services.
using FileExists = std::function<bool(std::string_view name)>;

// The checks after the file is read, in their order, each with its message;
// also completes the paths (text and list paths end in a separator), the
// screen paths, the accepted cards, the bad-card list flag and the request
// format.
StartProblem ValidateConfig(DoorConfig& config, const FileExists& exists);

// A problem with the setting or file it concerns: a key ("MODE=", "ITEM=")
// or the name of a missing screen as the door looks for it ("TEXT\FAILED.TXT").
struct ConfigProblem {
  std::string subject;
  StartProblem problem;
};

// Receives each problem in the order start-up meets it; returns whether to
// go on looking (start-up stops at the first, the node check goes on).
using ConfigProblemSink = std::function<bool(const ConfigProblem&)>;

// ParseConfig and ValidateConfig, handing every problem to `problem` for as
// long as it says to go on. Going on, a 21st ITEM= or EXTRA= line is reported
// once and the later ones are dropped, a number that does not fit keeps the
// value before it, and without TEXTPATH= no screen is looked for; everything
// else is checked as start-up checks it.
void ParseConfigEach(std::string_view bytes, DoorConfig& config, const ConfigProblemSink& problem);
void ValidateConfigEach(DoorConfig& config, const FileExists& exists,
                        const ConfigProblemSink& problem);

// A line that start-up passes over, or reads otherwise than it looks, though
// the sysop most likely meant something by it: an unknown or misspelt key, a
// key with blanks before its "=" or not in column 1, a value too short to
// count, a key given again, a number followed by other characters, a
// directory ending in a blank. `subject` is the key as written, upper-cased
// ("CCBACTH=", "CCBATCH ="); `lineNumber` counts from 1.
struct ConfigLineWarning {
  int lineNumber = 0;
  std::string subject;
  std::string message;
  bool operator==(const ConfigLineWarning&) const = default;
};
std::vector<ConfigLineWarning> FindConfigLineWarnings(std::string_view bytes);

// The first word of a command line (CCBATCH=): the program it names.
std::string_view CommandWord(std::string_view commandLine);

// The fatal messages of the configuration.
inline constexpr std::string_view kNoConfigMessage = " Unable to locate MERIDANE.CFG file.";
inline constexpr std::string_view kUnparsableConfigMessage = " Unable to parse MERIDANE.CFG file.";
inline constexpr std::string_view kNoModeMessage = " Config file doesn't include MODE information.";
inline constexpr std::string_view kNoMinimumMessage =
    " Config file doesn't include MINIMUM for credit card.";
inline constexpr std::string_view kNoMaximumMessage =
    " Config file doesn't include MAXIMUM for credit card.";
inline constexpr std::string_view kNoFormatMessage =
    " Unable to determine Credit Card data format.";
inline constexpr std::string_view kNoCardsMessage =
    " Config file doesn't list accepted Credit Cards.";
inline constexpr std::string_view kNoUpgradeSecMessage =
    " Config file doesn't include UPGRADESEC information.";
inline constexpr std::string_view kNoNewSubSecMessage =
    " Config file doesn't include NEWSUBSEC information.";

}  // namespace meridane
