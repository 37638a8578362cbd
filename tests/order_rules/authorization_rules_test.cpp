/*
 * Checks the text exchanged with a card authorization service and the text shown to the caller. A
 * request is one comma-separated line; of the reply, the first line is taken, normalized, and then
 * judged twice, once for whether to try again and once for the result. The full reply is also
 * formatted for a record of the response. These are plain functions on strings, with no state
 * shared between tests.
 */
#include "order_rules/authorization_rules.h"

#include <gtest/gtest.h>

namespace meridane {
namespace {

TEST(AuthorizationRulesTest, WritesTheTelepcRequestLine) {
  EXPECT_EQ(TelepcRequestLine("4111111111111111", "0796", "25.00"),
            "4111111111111111,0796,25.00\r\n");
}

// No reply at all gives nullopt, while a reply that starts with a line end gives an empty line, so
// callers can tell the two apart. Leading blanks are kept, and a last line without an ending still
// counts.
TEST(AuthorizationRulesTest, ReadsTheFirstLineOfTheReply) {
  EXPECT_EQ(FirstReplyLine(""), std::nullopt);
  EXPECT_EQ(FirstReplyLine("\r\n"), "");
  EXPECT_EQ(FirstReplyLine("  approved 123456\r\nAUTH OK\r\n"), "  approved 123456");
  EXPECT_EQ(FirstReplyLine("DECLINED\nmore\n"), "DECLINED");
  EXPECT_EQ(FirstReplyLine("* BUSY"), "* BUSY");
}

// "AP" is enough to accept, but only where the line begins with it: "XAPPROVED" is not processed
// and "NOT APPROVED" is rejected. "DECLINED" is not among the rejecting words, so it counts as not
// processed. The asterisk of a retry status may stand further in, as in "ERR * NO DIAL TONE".
TEST(AuthorizationRulesTest, SortsRepliesIntoRetriesAndResults) {
  const struct {
    const char* firstLine;
    bool retry;
    ReplyResult result;
  } cases[] = {
      {"  approved 123456", false, ReplyResult::Accepted},
      {"AP", false, ReplyResult::Accepted},
      {"NOT APPROVED", false, ReplyResult::Rejected},
      {"BAD ACCOUNT", false, ReplyResult::Rejected},
      {"INVALID EXPIRE DATE", false, ReplyResult::Rejected},
      {"CARD EXPIRED", false, ReplyResult::Rejected},
      {"REQUEST DENIED", false, ReplyResult::Rejected},
      {"EXCEEDS LIMIT", false, ReplyResult::Rejected},
      {"please call center", false, ReplyResult::Rejected},
      {"DECLINED", false, ReplyResult::NotProcessed},
      {"XAPPROVED", false, ReplyResult::NotProcessed},
      {"", false, ReplyResult::NotProcessed},
      {"* BUSY", true, ReplyResult::NotProcessed},
      {"* timed out", true, ReplyResult::NotProcessed},
      {"ERR * NO DIAL TONE", true, ReplyResult::NotProcessed},
      {"* COMMUNICATIONS", true, ReplyResult::NotProcessed},
      {"* NO CARRIER", true, ReplyResult::NotProcessed},
      {"* NO ANSWER", true, ReplyResult::NotProcessed},
      {"* NO RESPONSE", true, ReplyResult::NotProcessed},
      {"* INQUIRY (ERROR)", true, ReplyResult::NotProcessed},
      {"* UNKNOWN HOST", true, ReplyResult::NotProcessed},
      {"* CARRIER LOST", true, ReplyResult::NotProcessed},
      // Trimming takes the blank these two need.
      {"* CARRIER ", false, ReplyResult::NotProcessed},
      {"* UNKNOWN", false, ReplyResult::NotProcessed},
      // Retried; once the tries are used up, the decline word decides.
      {"* UNABLE TO CALL", true, ReplyResult::Rejected},
  };
  for (const auto& c : cases) {
    // Both functions are given the normalized line, trimmed and in upper case, which is why
    // lower-case replies in the table match.
    const std::string tested = NormalizeReplyLine(c.firstLine);
    EXPECT_EQ(IsRetryStatus(tested), c.retry) << c.firstLine;
    EXPECT_EQ(ClassifyReply(tested), c.result) << c.firstLine;
  }
  EXPECT_EQ(NormalizeReplyLine("  approved 123456 "), "APPROVED 123456");
}

// Each line after the first gets the "   | " prefix and line ends become CRLF, added even where
// the last line had none. Blank lines in the middle stay, but the final line end does not start
// another line. An empty reply leaves the bare label with no line end.
TEST(AuthorizationRulesTest, CopiesEveryReplyLineAsRead) {
  EXPECT_EQ(AuthorizationResponse("APPROVED 123456\r\nAUTH OK\r\n"),
            "Authorization response: APPROVED 123456\r\n   | AUTH OK\r\n");
  EXPECT_EQ(AuthorizationResponse("  approved 1\nlast line"),
            "Authorization response:   approved 1\r\n   | last line\r\n");
  EXPECT_EQ(AuthorizationResponse("one\r\n\r\nthree\r\n"),
            "Authorization response: one\r\n   | \r\n   | three\r\n");
  EXPECT_EQ(AuthorizationResponse(""), "Authorization response: ");
}

TEST(AuthorizationRulesTest, ScreenTexts) {
  EXPECT_EQ(DeferredLine("Visa Card"), " Your Visa Card will be processed later -- ");
  EXPECT_EQ(ProcessingLine("Visa Card"), " Your Visa Card is now being processed -- ");
  EXPECT_EQ(AttemptText(1), " 1...");
  EXPECT_EQ(AttemptText(7), " 7...");
}

}  // namespace
}  // namespace meridane
