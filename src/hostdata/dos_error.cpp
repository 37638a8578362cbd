/*
 * Two lookups that can be chained: a host errno becomes an error number, and that number becomes
 * the trap's, so a missing file goes from ENOENT to 258 to 53.
 */
#include "hostdata/dos_error.h"

#include <cerrno>

namespace meridane {

int DosErrorFromErrno(int err, bool directoryOnTheWay) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return directoryOnTheWay ? kDosPathNotFound : kDosFileNotFound;
    // ENOTDIR itself says that a component on the way is no directory, so the caller's flag is not
    // consulted.
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosNoHandles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENAMETOOLONG:
    case EINVAL:
      return kDosInvalidName;
    case ENOSPC:
    case EDQUOT:
      return kDosDiskFull;
    case EIO:
      return kDosGeneralFailure;
    case ENXIO:
    case ENODEV:
      return kDosNotReady;
    default:
      return kDosGeneralFailure;
  }
}

int TrapNumberForDosError(int dosError) {
  switch (dosError) {
    case kDosFileNotFound:
      return 53;
    case kDosPathNotFound:
      return 76;
    case kDosNoHandles:
      return 67;
    case kDosAccessDenied:
      return 70;
    case kDosInvalidHandle:
      return 52;
    case kDosInvalidName:
      return 64;
    case kDosDiskFull:
      return 61;
    case kDosGeneralFailure:
      return 57;
    case kDosNotReady:
      return 68;
    // Codes 1 and 268 end here too, so a 0 does not tell success from a failure without a trap.
    default:
      return 0;
  }
}

}  // namespace meridane
