/*
 * Appends entries to the shared report under its file lock, either in one call that locks and
 * writes, or through a HeldReport that opens both beforehand and takes the lock again for its
 * append.
 */
#include "order_rules/report_append.h"

#include "hostdata/dos_error.h"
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

HeldReport::HeldReport(const DosFiles& files, std::string_view reportPath)
    : lock_(std::make_unique<FileLock>(files, reportPath, FileLock::Wait::Block)) {
  if (!lock_->held()) {
    error_ = lock_->error();
    return;
  }
  report_ = files.HoldEntryFile(reportPath, true);
  // Let go before the error is read, so a report that failed to open does not keep the lock
  // either.
  lock_->Release();
  error_ = report_->error();
}

int HeldReport::Append(std::string_view bytes) {
  if (error_ != 0) return error_;
  // The first call past the error check uses up lock_, even if Take() then fails, so a second one
  // ends here.
  if (lock_ == nullptr) return kDosInvalidHandle;
  // Closing the lock file afterwards lets the lock go, on every path.
  const std::unique_ptr<FileLock> lock = std::move(lock_);
  if (lock->Take() != 0) return lock->error();
  return report_->Append(bytes);
}

}  // namespace meridane
