// Appending an entry to the report, which several nodes share and which the
// sysop's tool (meridane-sysop charged) rewrites to record a charge. Every
// append and every rewrite takes the report's lock (hostdata/file_lock.h on
// the report's name, so the lock file is the report's name + ".LCK"): the
// door holds it only for its one append; the tool holds it to note the
// report's size, lets it go while it reads the report and writes the new
// one beside it, and holds it again to copy what was appended meanwhile and
// rename the new report into place (FileRewrite, hostdata/durable_write.h).
// So an entry is never appended to a report that is being replaced, and
// none is lost.
#pragma once

#include <memory>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/file_lock.h"

namespace meridane {

// Appends `bytes` to the report at `reportPath` (created 0600 when missing)
// in one write, under the report's lock. Returns the file services' error
// number, 0 on success; a lock file that cannot be opened or created is such
// an error, and then nothing is appended.
int AppendReportEntry(const DosFiles& files, std::string_view reportPath, std::string_view bytes);
// The same, cutting off first, under the report's lock, what a power loss
// left of an earlier append of this entry (DosFiles::AppendEntry).
int AppendReportEntry(const DosFiles& files, std::string_view reportPath, std::string_view bytes,
                      const TornAppend& torn);

// The report and its lock opened before a change, to append the change's
// entry after it without opening and judging either again: the lock is
// taken and let go at once on opening (so that a lock that cannot be had
// stops the change before it begins), and taken again for the append.
class HeldReport {
 public:
  HeldReport(const DosFiles& files, std::string_view reportPath);
  // 0 when the lock was had and the report opened, else the first error.
  int error() const { return error_; }
  // AppendReportEntry's append of `bytes`, once; the lock file is closed
  // after it.
  int Append(std::string_view bytes);
  // The report opened. REQUIRES: error() is 0.
  const HeldEntryFile& file() const { return *report_; }

 private:
  std::unique_ptr<FileLock> lock_;
  std::unique_ptr<HeldEntryFile> report_;
  int error_ = 0;
};

}  // namespace meridane
