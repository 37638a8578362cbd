/*
 * Puts into words why an entry is held back from charging. HoldReason tests the order's flags in
 * turn and returns at the first that fits, so the order of the tests is the order of precedence:
 * an order that is both authoriserStopped and recovered is told to ask the card processor.
 * KeptReplyReason has no cases.
 */
#include "sysop/charge_hold.h"

#include "order_rules/report_format.h"

namespace meridane {

std::string HoldReason(const OrderFields& order) {
  if (order.authoriserStopped) {
    return "the authoriser was stopped at its deadline and may have charged the card: ask the "
           "card processor before charging it";
  }
  if (order.authoriserNotKnown) {
    return "its door stopped while the authoriser ran and no reply was found: the card may have "
           "been charged; ask the card processor before charging it";
  }
  // A recovered order is held only for these two values of recordChanged; with another value it
  // falls through to the empty text.
  if (order.recovered && order.recordChanged == kNoText) {
    return "written on recovery, and the user record was not changed: the caller was given "
           "nothing; give the order in the BBS before charging it";
  }
  if (order.recovered && order.recordChanged == kNotKnownText) {
    return "written on recovery, and whether the user record was changed is not known: look at "
           "the caller's record in the BBS before charging it";
  }
  return "";
}

std::string KeptReplyReason(const KeptReplyFields& kept) {
  return "an authoriser's reply that no order's entry copied (kept as " + kept.keptAs +
         "): it may be a charge made for an order whose door stopped; match it with the card "
         "processor's records";
}

}  // namespace meridane
