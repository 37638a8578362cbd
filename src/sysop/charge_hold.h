// Why an entry of the report must not be charged as it stands, though it
// reads as an order still to charge or as a charge no order claims: the
// sysop is shown these apart from the orders to charge, each with its reason.
#pragma once

#include <string>

#include "order_rules/report_book.h"

namespace meridane {

// Empty for an order that may be charged as it stands; else why not, in a
// sentence that tells the sysop what to find out first. REQUIRES: `order` is
// pending (IsPending).
std::string HoldReason(const OrderFields& order);

// The reason for every kept reply: it may be the charge of an order whose
// door stopped before writing its entry.
std::string KeptReplyReason(const KeptReplyFields& kept);

}  // namespace meridane
