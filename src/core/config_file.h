// Finding MERIDANE.CFG and reading it: the command line names the file
// (trimmed and upper-cased; empty means MERIDANE.CFG), which is taken as
// named when it exists, else looked for along PATH. Whatever name was asked
// for, a missing file is reported as MERIDANE.CFG.
#pragma once

#include <string>
#include <string_view>

#include "core/config_reader.h"
#include "core/door_config.h"
#include "hostdata/dos_files.h"

namespace meridane {

inline constexpr std::string_view kDefaultConfigName = "MERIDANE.CFG";

// The name the command line gives the configuration.
std::string ConfigNameOf(std::string_view commandLine);

struct LocatedConfig {
  std::string path;  // the name to open: as given, or the PATH directory and the name
  StartProblem problem;
};

// Where the configuration named by `commandLine` is. A PATH directory given
// as a DOS name without a drive gets the current drive; a host directory
// (/usr/local/bbs) is taken as it is.
LocatedConfig LocateConfig(const DosFiles& files, std::string_view commandLine);

// Locates, reads and checks the configuration into `config`: the whole of
// start-up's configuration step. A file that cannot be read is an error for
// the error trap (its trap number).
StartProblem LoadConfig(const DosFiles& files, std::string_view commandLine, DoorConfig& config);

}  // namespace meridane
