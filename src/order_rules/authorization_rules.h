// What the door writes for the sysop's authorisation program and how it reads
// the program's answer: the request line, the reply's first line, the
// communication failures that are tried again, and the words that decide an
// order. The running of the program lives with the order dialogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meridane {

// The outcome flags of one card order. More than one may be set (a listed
// card is also rejected; an order that gave up and then met a decline word is
// both not processed and rejected); the report's status word decides.
struct OrderOutcome {
  bool accepted = false;
  bool foundInBadList = false;
  bool rejected = false;
  bool cardExpired = false;
  bool cardValid = false;
  bool notProcessed = false;
  std::string replyLine;  // first reply line, upper-cased and trimmed; "BAD ACCOUNT" when listed
  int attempt = 0;
  std::string authorizationResponse;  // the whole reply, for the report and the log
};

// The request record of the TELEPC layout, line end included:
// "4111111111111111,0796,25.00\r\n".
std::string TelepcRequestLine(std::string_view cardNumber, std::string_view expiryText,
                              std::string_view amountText);

// The first line of the reply file's bytes, or nothing when the file holds no
// line at all. A line ends at CR LF, LF or CR.
std::optional<std::string> FirstReplyLine(std::string_view replyBytes);

// A reply line as it is tested: upper-cased, blanks at both ends removed.
std::string NormalizeReplyLine(std::string_view line);

// Whether a tested line reports a failure to reach the card processor, to be
// tried again ("* BUSY", "* NO CARRIER", ...). "* UNKNOWN " and "* CARRIER "
// need their trailing blank, which trimming removes from a line that ends there.
bool IsRetryStatus(std::string_view testedLine);

enum class ReplyResult { Accepted, Rejected, NotProcessed };

// The decision a tested line carries, in its order: "AP" at the start accepts;
// a decline word ("BAD ACCOUNT", "NOT AP", "INVALID EXPIRE", "CARD EXPIRED",
// "REQUEST", "EXCEEDS", "CALL") anywhere rejects; anything else is left for
// the sysop.
ReplyResult ClassifyReply(std::string_view testedLine);

// The reply copied for the report and the log: "Authorization response: "
// followed by every line of the file as read, each ended by CR LF, the
// lines after the first set in by kReplyLineMark
// (order_rules/report_format.h).
std::string AuthorizationResponse(std::string_view replyBytes);

// The authoriser runs at most this many times for one order.
inline constexpr int kMaxAuthorizerRuns = 6;
// Seconds waited after each failure, and before each try of a busy authoriser.
inline constexpr int kRetryPauseSeconds = 30;
// Tries counted while a request of another order is still waiting.
inline constexpr int kBusyAttempts = 4;

inline constexpr std::string_view kListedReplyLine = "BAD ACCOUNT";

// " Your Visa Card will be processed later -- "
std::string DeferredLine(std::string_view cardTypeName);
// " Your Visa Card is now being processed -- "
std::string ProcessingLine(std::string_view cardTypeName);
inline constexpr std::string_view kPleaseWaitLine =
    " This might take up to two minutes ... please wait!";
inline constexpr std::string_view kDialingText = " Dialing for approval ... Attempt #";
// " 1...", the number of an attempt on the dialling line.
std::string AttemptText(int attempt);

}  // namespace meridane
