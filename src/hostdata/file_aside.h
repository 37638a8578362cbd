// Keeping a file aside instead of deleting it: a file the door cannot account
// for (a request left by a door that died, a reply nobody asked for) is moved
// out of the way under a name the sysop finds next to the original, and made
// readable by its owner only, since such files may hold card data.
#pragma once

#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "hostdata/dos_files.h"

namespace meridane {

struct AsideResult {
  std::string name;  // the file's new name, as a host path; "" when nothing was moved
  int error = 0;     // the file services' error number; 258 when there was no file
};

// Renames the file at `name` (a DOS or host name) within its directory to
// its own name + "." + `tag` + "-" + the date and time of `now`
// (REQUEST.DAT -> REQUEST.DAT.STALE-20261224-160300), with "-2", "-3", ...
// added when that name is taken: an earlier file kept aside is never
// replaced. The kept file gets mode 0600. A symbolic link at the name is
// moved as the link itself, never followed; a directory is refused (261).
AsideResult MoveFileAside(const DosFiles& files, std::string_view name, std::string_view tag,
                          const LocalDateTime& now);

// The name (without its directory) under which MoveFileAside, called now
// with the same arguments, would keep the file: the first of those names not
// taken yet.
std::string AsideName(const DosFiles& files, std::string_view name, std::string_view tag,
                      const LocalDateTime& now);

}  // namespace meridane
