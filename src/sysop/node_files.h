// Where a node keeps the files the sysop's tool works on: the report, the log
// and the upgrade list, as the node's MERIDANE.CFG names them. The
// configuration is found and read as the door finds and reads it (the node
// directory first, then PATH; DOS names and the drive mapping alike), and the
// defaults are the door's: the report and the log in TEXTPATH=, the list in
// LISTPATH=.
#pragma once

#include <string>
#include <string_view>

#include "hostdata/dos_files.h"

namespace meridane {

struct NodeFiles {
  std::string configPath;  // as found
  std::string reportPath;  // DOS or host names, as the door uses them
  std::string logPath;
  std::string listPath;  // empty when LISTPATH= is not given
  std::string problem;   // empty, or why the configuration gives no files
};

// `configName` is the name the door would be given on its command line
// (empty: MERIDANE.CFG).
NodeFiles FindNodeFiles(const DosFiles& files, std::string_view configName);

// A file service's error number in words, for the sysop: "file not found".
std::string FileErrorText(int error);
// The same for a lock that could not be had, which also names the usual
// causes of "access denied".
std::string LockErrorText(int error);

}  // namespace meridane
