// DOOR.SYS as a host writes it for one call, built from its lines by number,
// for the tests and for nothing else: the door's reader is in
// core/drop_file.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace meridane::testing {

// DOOR.SYS lines by number (from 1), each as written.
using DropFileLines = std::map<int, std::string>;

// `count` lines, each ended by CR LF, line n holding `lines[n]` or empty.
std::string DropFileText(const DropFileLines& lines, int count = 36);

// A local call (COM0:) of `name`: colour off, no paging, no time limit, a
// subscription to 12/31/27; the lines not named are empty.
DropFileLines LocalCallerLines(std::string_view name = "JOHN SMITH");

// A remote call of `name` on COM1: at 38400, every one of the 36 lines
// filled in as a host fills them: colour, 60 minutes left, 23 lines a page,
// a subscription to 12/31/27.
DropFileLines RemoteCallerLines(std::string_view name = "JOHN SMITH");

}  // namespace meridane::testing
