// The error numbers of the file services: 0 for success, 256 + n when the
// system call failed with DOS error code n, and 1 to 255 for a failure of the
// device itself. Host (errno) failures are mapped onto the DOS codes, and a
// code that enters the error trap has its trap number.
#pragma once

namespace meridane {

inline constexpr int kDosErrorBase = 256;

inline constexpr int kDosOk = 0;
// A call the services cannot make at all (an open mode of 4 or more).
inline constexpr int kDosInvalidFunction = 1;
inline constexpr int kDosFileNotFound = 258;    // DOS 2
inline constexpr int kDosPathNotFound = 259;    // DOS 3
inline constexpr int kDosNoHandles = 260;       // DOS 4
inline constexpr int kDosAccessDenied = 261;    // DOS 5
inline constexpr int kDosInvalidHandle = 262;   // DOS 6
inline constexpr int kDosInvalidAccess = 268;   // DOS 12
inline constexpr int kDosNotReady = 277;        // DOS 21
inline constexpr int kDosGeneralFailure = 287;  // DOS 31
inline constexpr int kDosDiskFull = 295;        // DOS 39
inline constexpr int kDosInvalidName = 379;     // DOS 123

// The error number for a failed host call with `err` (an errno value).
// `directoryOnTheWay` tells ENOENT apart: true when a directory on the way to
// the file is missing (path not found, 259), false when only the file is
// (file not found, 258). Host errors with no DOS counterpart are reported as
// general failures (287); 0 gives 0.
int DosErrorFromErrno(int err, bool directoryOnTheWay);

// The number of the error trap for a file service's error number (256 + n):
// 53 file not found, 76 path not found, 67 no handles, 70 access denied,
// 52 bad handle, 64 bad name, 61 disk full, 57 device I/O error, 68 device
// not available. 0 for success, for device codes below 256 and for DOS codes
// without a trap of their own.
int TrapNumberForDosError(int dosError);

}  // namespace meridane
