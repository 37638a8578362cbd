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

}  // namespace meridane
