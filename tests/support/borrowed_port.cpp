/*
 * Passes the door's calls on to the scripted line and, after a write or a flush, raises a carrier
 * the line has lost.
 */
#include "support/borrowed_port.h"

namespace meridane::testing {

void BorrowedPort::PurgeInput() {
  // Purging comes before feeding, or the new answer would be discarded with the old input.
  line_.PurgeInput();
  if (answers_ == nullptr || answers_->empty()) return;
  line_.Feed(answers_->front());
  answers_->pop_front();
}

void BorrowedPort::WriteString(std::string_view text) {
  line_.WriteString(text);
  Mirror(true);
}

void BorrowedPort::Flush() {
  line_.Flush();
  Mirror(true);
}

bool BorrowedPort::Mirror(bool result) {
  if (line_.CarrierLost()) RaiseCarrierLost();
  return result;
}

}  // namespace meridane::testing
