// The door's end of a scripted caller's line, lent to the door for one call.
// The door closes and drops its port when the call ends; the scripted line
// stays with the test, which reads what was sent afterwards. The carrier the
// line drops is raised on this port too, as the door's own ports raise it.
//
// Given `answers`, the caller answers each question once it is asked: the
// door discards what was typed ahead before every question, and each discard
// lets the caller type the next of the answers.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "support/scripted_port.h"
#include "terminal/caller_port.h"

namespace meridane::testing {

class BorrowedPort final : public SerialPort {
 public:
  explicit BorrowedPort(ScriptedPort& line, std::deque<std::string>* answers = nullptr)
      : line_(line), answers_(answers) {}

  void Close() override { line_.Close(); }
  void PurgeInput() override;
  bool DataWaiting() override { return Mirror(line_.DataWaiting()); }
  unsigned char ReadChar() override { return line_.ReadChar(); }
  bool WriteChar(unsigned char c) override { return Mirror(line_.WriteChar(c)); }
  void WriteString(std::string_view text) override;
  void Flush() override;
  std::string Identification() const override { return line_.Identification(); }

 private:
  bool Mirror(bool result);

  ScriptedPort& line_;
  std::deque<std::string>* answers_;
};

}  // namespace meridane::testing
