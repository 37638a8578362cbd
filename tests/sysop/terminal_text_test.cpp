// The tool's text output never hands the sysop's terminal a control byte
// from the report: a caller's name written by the BBS with escape sequences
// in it is shown escaped.
#include "sysop/terminal_text.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "sysop/sysop_run.h"

namespace meridane::sysop_test {
namespace {

using testing::Node;
using testing::NodeOptions;

// No byte that a terminal takes for a control, but the tool's own line ends.
bool HoldsNoControl(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
  }
  return text.find("\xc2\x9b") == std::string_view::npos;
}

TEST(TerminalTextTest, ControlBytesAreShownEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {"A\x1b[2JB", "A\\x1b[2JB"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"tab\there\r\nend", "tab\\x09here\\x0d\\x0aend"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"c1 \x9b"
       "31m",
       "c1 \\x9b31m"},  // raw C1 (an 8-bit CSI)
      {"utf8 c1 \xc2\x9b"
       "31m",
       "utf8 c1 \\xc2\\x9b31m"},                                     // C1 in UTF-8
      {"Jos\xc3\xa9 \xe2\x82\xac 5", "Jos\xc3\xa9 \xe2\x82\xac 5"},  // UTF-8 letters stay
      {"cp437 \x82t\xe9", "cp437 \\x82t\\xe9"},                      // not UTF-8
      {"C:\\DOOR\\MERIDANE.RPT", "C:\\DOOR\\MERIDANE.RPT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
    EXPECT_TRUE(HoldsNoControl(TerminalSafe(c.text))) << c.text;
  }
}

// A report's text (the PC character set) in UTF-8 with its control bytes
// escaped, the same whether it is made alone or appended to a listing.
TEST(TerminalTextTest, AReportsTextIsShownInUtf8WithItsControlsEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"JOHN SMITH", "JOHN SMITH"},
      {"JOS\x90 \x82t\xe9", "JOS\xc3\x89 \xc3\xa9t\xce\x98"},  // CP437 letters
      {"\x82", "\xc3\xa9"},
      {"A\x1b[2JB", "A\\x1b[2JB"},
      {"\x1b", "\\x1b"},
      {"end\x07", "end\\x07"},
      {"del\x7f \x9b", "del\\x7f \xc2\xa2"},  // 0x9b is a cent sign, not a C1 CSI
      {std::string("nul\0x", 5), "nul\\x00x"},
      // Past the first eight bytes, and at the last of sixteen.
      {"SPRINGFIELD IL 62701", "SPRINGFIELD IL 62701"},
      {"CALLER 1\x1b[2J", "CALLER 1\\x1b[2J"},
      {"CALLER 12345 ABC\x7f", "CALLER 12345 ABC\\x7f"},
      {"CALLER 12345 AB\x1f", "CALLER 12345 AB\\x1f"},
      {"CALLER 12345 AB\xff", "CALLER 12345 AB\xc2\xa0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportTextShown(c.text), c.shown) << c.text;
    for (const std::string listing : {"", "  Caller:     ", "\xc3\xa9\\x1b"}) {
      std::string out = listing;
      AppendReportTextShown(out, c.text);
      EXPECT_EQ(out, listing + c.shown) << c.text;
    }
  }
}

TEST(TerminalTextTest, ACallersNameWithEscapeSequencesReachesTheSysopEscaped) {
  testing::ScopedTempDir temp;
  NodeOptions options;
  // Clears the screen, retitles the window (OSC ended by BEL), rings.
  options.callerName = "EVIL\x1b[2J\x1b]0;owned\x07X";
  options.online = false;
  const Node node(temp.path() / "NODE1", options);
  ASSERT_TRUE(Call(node, testing::OrderCall()));

  const SysopRun pending = RunSysopHere(node.directory(), {"pending"});
  ASSERT_EQ(pending.code, 0) << pending.err;
  EXPECT_TRUE(HoldsNoControl(pending.out)) << pending.out;
  EXPECT_NE(pending.out.find("  Caller:     EVIL\\x1b[2J\\x1b]0;owned\\x07X\n"), std::string::npos)
      << pending.out;

  const std::vector<std::string> ids = PendingIds(pending.out);
  ASSERT_EQ(ids.size(), 1u);
  const SysopRun charged =
      RunSysopHere(node.directory(), {"charged", ids[0], "--result", "declined"});
  ASSERT_EQ(charged.code, 0) << charged.err;
  EXPECT_TRUE(HoldsNoControl(charged.out)) << charged.out;
  EXPECT_NE(charged.out.find("EVIL\\x1b[2J\\x1b]0;owned\\x07X, $"), std::string::npos)
      << charged.out;
}

}  // namespace
}  // namespace meridane::sysop_test
