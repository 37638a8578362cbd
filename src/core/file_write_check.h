// Whether the door's account can write a file of the node the way a call
// writes it, and whether a lock file beside it belongs to another account:
// the one rule every `--check` of a written file (the report, the log, the
// user file, the authoriser's files, the upgrade list) applies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/node_findings.h"

namespace meridane {

// Whether the door's account (the one running the check) may write at a host
// path that exists: a file, or the directory a new file is made in.
using WriteAccess = std::function<bool(const std::string& hostPath)>;
bool SystemWriteAccess(const std::string& hostPath);

// How the door writes a file: appended to or written in place (the file, or
// its directory for a new one), or replaced by a new file renamed over it
// (the directory too).
enum class Writing { InPlace, Replaced };

// A file the door writes: its directory must be there, and the door's
// account must be able to write what the writing needs; `locked` when the
// door takes a lock file beside it (NAME.LCK), which must be writable too and
// not another account's. `what` names the file in the problem ("the report").
void CheckWritable(const WriteAccess& mayWrite, NodeFindings& findings, std::string_view subject,
                   const std::string& dosName, std::string_view what, Writing writing, bool locked);

}  // namespace meridane
