// What stops start-up before the caller sees anything, as a value: the
// reader of each file returns one, and start-up takes the matching exit.
#pragma once

#include <string>
#include <string_view>

namespace meridane {

// What stops start-up: a configuration problem (FatalConfigError with the
// message) or an error for the error trap: a trap number (a number too large
// for its field is error 6) or the file services' error number (`dosError`).
struct StartProblem {
  std::string fatalMessage;
  int trapError = 0;
  int dosError = 0;

  bool Ok() const { return fatalMessage.empty() && trapError == 0 && dosError == 0; }
  static StartProblem Fatal(std::string_view message) { return {std::string(message), 0, 0}; }
  static StartProblem Trap(int errorNumber) { return {"", errorNumber, 0}; }
  static StartProblem Dos(int dosErrorNumber) { return {"", 0, dosErrorNumber}; }
  // A text file that could not be read, as the error trap takes it: by its
  // trap number, or by the file services' number when it has none.
  static StartProblem FileError(int dosErrorNumber);
};

inline constexpr int kOverflowError = 6;

}  // namespace meridane
