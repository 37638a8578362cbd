/*
 * Builds the request record for the authorisation program and reads its reply in two ways. For the
 * decision, FirstReplyLine cuts out one line, NormalizeReplyLine cleans it, and IsRetryStatus and
 * ClassifyReply test that cleaned form, because their word lists are upper-case and compared
 * exactly. For the report, AuthorizationResponse works from the untouched bytes. Both paths find
 * line ends through LineEnd, and no state is kept between calls.
 */
#include "order_rules/authorization_rules.h"

#include <array>

#include "hostdata/text_helpers.h"
#include "order_rules/report_format.h"

namespace meridane {
namespace {

constexpr std::array<std::string_view, 11> kRetryStatuses = {
    "* UNABLE TO", "* TIMED OUT",   "* COMMUNI",  "* NO DIAL",    "* NO CARRIER", "* NO ANSWER",
    "* BUSY",      "* NO RESPONSE", "* UNKNOWN ", "* INQUIRY (E", "* CARRIER ",
};

constexpr std::array<std::string_view, 7> kDeclineWords = {
    "BAD ACCOUNT", "NOT AP", "INVALID EXPIRE", "CARD EXPIRED", "REQUEST", "EXCEEDS", "CALL",
};

// The end of the line that starts at `start`, and where the next one starts.
std::pair<std::size_t, std::size_t> LineEnd(std::string_view bytes, std::size_t start) {
  const std::size_t end = bytes.find_first_of("\r\n", start);
  // An unterminated last line runs to the end of the bytes, and returning the size as the next
  // start ends the loop in AuthorizationResponse.
  if (end == std::string_view::npos) return {bytes.size(), bytes.size()};
  // CR LF counts as one end: "AB\r\nCD" gives {2, 4}. Taken separately, the LF would show up as an
  // extra empty line.
  if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') return {end, end + 2};
  return {end, end + 1};
}

}  // namespace

std::string TelepcRequestLine(std::string_view cardNumber, std::string_view expiryText,
                              std::string_view amountText) {
  std::string line(cardNumber);
  line += ',';
  line += expiryText;
  line += ',';
  line += amountText;
  line += "\r\n";
  return line;
}

std::optional<std::string> FirstReplyLine(std::string_view replyBytes) {
  // Only zero bytes give nothing; a reply that opens with a line end gives an empty string.
  if (replyBytes.empty()) return std::nullopt;
  return std::string(replyBytes.substr(0, LineEnd(replyBytes, 0).first));
}

std::string NormalizeReplyLine(std::string_view line) {
  return CleanAnswer(line);
}

bool IsRetryStatus(std::string_view testedLine) {
  for (std::string_view status : kRetryStatuses) {
    if (testedLine.find(status) != std::string_view::npos) return true;
  }
  return false;
}

ReplyResult ClassifyReply(std::string_view testedLine) {
  // Tested at the start only, so "NOT AP" falls through to the decline words. Retry statuses are
  // not looked for here: "* BUSY" comes out as NotProcessed.
  if (testedLine.starts_with("AP")) return ReplyResult::Accepted;
  for (std::string_view word : kDeclineWords) {
    if (testedLine.find(word) != std::string_view::npos) return ReplyResult::Rejected;
  }
  return ReplyResult::NotProcessed;
}

std::string AuthorizationResponse(std::string_view replyBytes) {
  std::string response = "Authorization response: ";
  for (std::size_t start = 0; start < replyBytes.size();) {
    const auto [end, next] = LineEnd(replyBytes, start);
    if (start > 0) response += kReplyLineMark;
    response += replyBytes.substr(start, end - start);
    response += "\r\n";
    start = next;
  }
  return response;
}

std::string DeferredLine(std::string_view cardTypeName) {
  return " Your " + std::string(cardTypeName) + " will be processed later -- ";
}

std::string ProcessingLine(std::string_view cardTypeName) {
  return " Your " + std::string(cardTypeName) + " is now being processed -- ";
}

std::string AttemptText(int attempt) {
  return WithLeadingBlank(attempt) + "...";
}

}  // namespace meridane
