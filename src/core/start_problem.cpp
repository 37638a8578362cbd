/*
 * Sorts a file error into its trap number or, lacking one, the DOS number.
 */
#include "core/start_problem.h"

#include "hostdata/dos_error.h"

namespace meridane {

StartProblem StartProblem::FileError(int dosErrorNumber) {
  const int trap = TrapNumberForDosError(dosErrorNumber);
  return trap != 0 ? Trap(trap) : Dos(dosErrorNumber);
}

}  // namespace meridane
