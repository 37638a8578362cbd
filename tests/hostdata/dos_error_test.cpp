/*
 * Checks a two-step translation, from a host errno to a DOS error code and from that code to a
 * trap number, one table row at a time.
 */
#include "hostdata/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace meridane {
namespace {

TEST(DosErrorTest, HostErrorsMapOntoDosCodesAndTrapNumbers) {
  const struct {
    int err;
    // Tells two ENOENT cases apart: false gives 258 and trap 53, true gives 259 and trap 76, the
    // same pair as ENOTDIR.
    bool directoryOnTheWay;
    int dosError;
    int trap;
  } cases[] = {
      {0, false, 0, 0},          {ENOENT, false, 258, 53}, {ENOENT, true, 259, 76},
      {ENOTDIR, false, 259, 76}, {EMFILE, false, 260, 67}, {ENFILE, false, 260, 67},
      {EACCES, false, 261, 70},  {EPERM, false, 261, 70},  {EROFS, false, 261, 70},
      {EISDIR, false, 261, 70},  {EBADF, false, 262, 52},  {ENAMETOOLONG, false, 379, 64},
      {EINVAL, false, 379, 64},  {ENOSPC, false, 295, 61}, {EDQUOT, false, 295, 61},
      {EIO, false, 287, 57},     {ENXIO, false, 277, 68},  {ENODEV, false, 277, 68},
      {EFBIG, false, 287, 57},  // no DOS counterpart: a general failure
  };
  for (const auto& c : cases) {
    const int dosError = DosErrorFromErrno(c.err, c.directoryOnTheWay);
    EXPECT_EQ(dosError, c.dosError) << "errno " << c.err;
    EXPECT_EQ(TrapNumberForDosError(dosError), c.trap) << "errno " << c.err;
  }
  // Passed in directly rather than reached from an errno; both give 0, the same trap number as no
  // error.
  EXPECT_EQ(TrapNumberForDosError(kDosInvalidFunction), 0);
  EXPECT_EQ(TrapNumberForDosError(kDosInvalidAccess), 0);
}

}  // namespace
}  // namespace meridane
