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
  bool refused = false;  // the problem is the trust rule's refusal of it
};

// `configName` is the name the door would be given on its command line
// (empty: MERIDANE.CFG).
NodeFiles FindNodeFiles(const DosFiles& files, std::string_view configName);

// A file service's error number in words, for the sysop: "file not found".
std::string FileErrorText(int error);
// Why `shown` could not be used: the door's own words when the trust rule
// refused it ("Refused to open PATH: why; fix: ..."), else "PATH: error".
std::string FileProblemText(const DosFiles& files, const std::string& shown, int error);
// Whether the trust rule refused the file whose use failed with `error`.
bool TrustRefused(const DosFiles& files, int error);

// The same for a lock that could not be had, which also names the usual
// causes of "access denied".
std::string LockErrorText(int error);

}  // namespace meridane
