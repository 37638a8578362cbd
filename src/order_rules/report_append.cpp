#include "order_rules/report_append.h"

#include "hostdata/file_lock.h"

namespace meridane {

int AppendReportEntry(const DosFiles& files, std::string_view reportPath, std::string_view bytes) {
  const FileLock lock(files, reportPath, FileLock::Wait::Block);
  if (!lock.held()) return lock.error();
  return files.AppendEntry(reportPath, bytes, true);
}

int AppendReportEntry(const DosFiles& files, std::string_view reportPath, std::string_view bytes,
                      const TornAppend& torn) {
  const FileLock lock(files, reportPath, FileLock::Wait::Block);
  if (!lock.held()) return lock.error();
  return files.AppendEntry(reportPath, bytes, true, torn);
}

}  // namespace meridane
