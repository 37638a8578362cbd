/*
 * Checks how settings and environment variables become the values a port is opened with, then runs
 * the whole serial set-up with them. The first test calls OpenValuesFor alone; the others go
 * through RunSetup, which collects the result, the lines sent to the sysop and the console's
 * contents. Remote() and Fossil() give the starting settings, and pseudo-terminals stand in for
 * serial lines where a port has to open.
 */
#include "serial/serial_setup.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/fake_clock.h"

namespace meridane {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// A direct call at 38400 with 8 data bits. The status texts are filled in separately, so changing
// portSpeed or lineMode does not change them.
SerialSettings Remote() {
  SerialSettings settings;
  settings.lineMode = "REMOTE";
  settings.dataBits = 8;
  settings.parityCode = 0;
  settings.portSpeed = "38400";
  settings.status = {"the Coinvale Door", "COM1", "38400", "JOHN SMITH", "10:30", "", 10};
  return settings;
}

SerialSettings Fossil() {
  SerialSettings settings = Remote();
  settings.useFossil = true;
  settings.ctsCheckMode = 2;
  return settings;
}

TEST(SerialSetupTest, HandsOverTheValuesInTheirOrder) {
  SerialSettings direct7e = Remote();
  direct7e.dataBits = 7;
  direct7e.parityCode = 2;
  direct7e.portSpeed = "2400";
  direct7e.ctsCheckMode = 1;
  SerialSettings local = Remote();
  local.lineMode = "LOCAL";
  SerialSettings odd = Remote();
  odd.portSpeed = "19200 ARQ";
  const struct {
    const char* what;
    SerialSettings settings;
    Env environment;
    // In order: port number or base address, data bits, parity, a 0 in all cases, speed, CTS check
    // mode, and 1 for FOSSIL. A positive COMBASE replaces WCPORTID, so 760 wins over 2, while -3
    // leaves 2. Numbers are read as far as they are decimal, which turns 3F8 into 3, and halves
    // round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. FOSSIL gets speed 0, and LOCAL
    // gets port 0 even with COMBASE set.
    PortOpenValues values;
    std::int16_t irq;
  } cases[] = {
      {"COM2, no interrupt line", Remote(), {{"WCPORTID", "2"}}, {2, 8, 0, 0, 38400, 0, 0}, 0},
      {"COM2 on line 5",
       Remote(),
       {{"WCPORTID", "2"}, {"WCIRQID", "5"}},
       {2, 8, 0, 0, 38400, 0, 0},
       5},
      {"a base address",
       Remote(),
       {{"WCPORTID", "2"}, {"WCIRQID", "5"}, {"COMBASE", "760"}},
       {760, 8, 0, 0, 38400, 0, 0},
       5},
      {"COMBASE not positive",
       Remote(),
       {{"WCPORTID", "2"}, {"COMBASE", "-3"}},
       {2, 8, 0, 0, 38400, 0, 0},
       0},
      {"COMBASE in hexadecimal",
       Remote(),
       {{"WCPORTID", "2"}, {"COMBASE", "3F8"}},
       {3, 8, 0, 0, 38400, 0, 0},
       0},
      {"halves to even",
       Remote(),
       {{"WCPORTID", " 2.5"}, {"WCIRQID", "3.5"}},
       {2, 8, 0, 0, 38400, 0, 0},
       4},
      {"FOSSIL keeps the line", Fossil(), {{"WCPORTID", "1"}}, {1, 8, 0, 0, 0, 2, 1}, 0},
      {"7E1, XON/XOFF", direct7e, {{"WCPORTID", "1"}}, {1, 7, 2, 0, 2400, 1, 0}, 0},
      {"a speed with words after it", odd, {{"WCPORTID", "1"}}, {1, 8, 0, 0, 19200, 0, 0}, 0},
      {"local whatever WCPORTID says",
       local,
       {{"WCPORTID", "2"}, {"COMBASE", "760"}},
       {0, 8, 0, 0, 38400, 0, 0},
       0},
      {"nothing set", Remote(), {}, {0, 8, 0, 0, 38400, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a 0 has to come from OpenValuesFor writing it.
    std::int16_t irq = -1;
    EXPECT_EQ(OpenValuesFor(c.settings, MapEnvironment(c.environment), irq), c.values) << c.what;
    EXPECT_EQ(irq, c.irq) << c.what;
  }
}

struct Outcome {
  SerialSetupResult result;
  std::vector<std::string> sysopLines;
  ConsoleModel console;
};

Outcome RunSetup(const SerialSettings& settings, Env environment) {
  Outcome outcome;
  testing::FakeClock clock;
  // A marker in row 1: it is still there if the set-up stops before the status rows, and gone once
  // they are drawn.
  outcome.console.Write("start-up text");
  outcome.result =
      SerialSetup(settings, MapEnvironment(std::move(environment)), clock, outcome.console,
                  [&](std::string_view line) { outcome.sysopLines.emplace_back(line); });
  // Failed and local set-ups must hand back a port object too.
  EXPECT_NE(outcome.result.port, nullptr);
  return outcome;
}

// Column 1 lies left of the door title, so its black on grey comes from painting the row, whatever
// the texts are.
bool StatusRowsDrawn(const ConsoleModel& console) {
  return console.At(24, 1).attribute == 0x70;
}

TEST(SerialSetupTest, WarnsTheSysopAboutMissingPortVariables) {
  // Each warning is three lines, the text between two empty ones, and the port's comes before the
  // interrupt line's.
  const std::vector<std::string> port = {"", "Environment variable WCPORTID is missing - SEE DOC",
                                         ""};
  const std::vector<std::string> irq = {"", "Environment variable WCIRQID is missing - SEE DOC",
                                        ""};
  std::vector<std::string> both = port;
  both.insert(both.end(), irq.begin(), irq.end());
  SerialSettings local = Remote();
  local.lineMode = "LOCAL";
  EXPECT_EQ(RunSetup(local, {}).sysopLines, both);
  EXPECT_EQ(RunSetup(local, {{"WCPORTID", "1"}}).sysopLines, irq);
  // An empty WCPORTID counts as missing, but a WCIRQID of 0 counts as set.
  EXPECT_EQ(RunSetup(local, {{"WCIRQID", "0"}, {"WCPORTID", ""}}).sysopLines, port);
  EXPECT_EQ(RunSetup(local, {{"WCIRQID", "0"}, {"WCPORTID", "1"}}).sysopLines,
            std::vector<std::string>{});
}

TEST(SerialSetupTest, ALocalCallOpensNothingAndArmsNothing) {
  SerialSettings local = Remote();
  local.lineMode = "LOCAL";
  Outcome outcome = RunSetup(local, {{"WCPORTID", "2"}, {"WCIRQID", "0"}});
  EXPECT_EQ(outcome.result.portNumber, 0);
  EXPECT_FALSE(outcome.result.armCarrierLost);
  EXPECT_EQ(outcome.result.failure, "");
  EXPECT_EQ(outcome.result.port->Identification(), "");
  // RowText counts from 0 and screen columns from 1, so offset 39 is column 40. The time is the
  // fake clock's.
  EXPECT_EQ(outcome.console.RowText(24).substr(39, 30), "LOCAL MODE entered at 10:00:00");
}

TEST(SerialSetupTest, AHandedOverConnectionIsReadyAndArmed) {
  auto pty = testing::OpenPty();
  termios before{};
  tcgetattr(pty.slave.get(), &before);
  const std::string handle = std::to_string(pty.slave.get());
  Outcome outcome =
      RunSetup(Fossil(), {{"WCPORTID", "1"}, {"WCIRQID", "0"}, {"MERIDANE_HANDLE", handle}});
  // Success overwrites the 0 that came from WCIRQID.
  EXPECT_EQ(outcome.result.irqNumber, kFossilReady);
  EXPECT_FALSE(outcome.result.fossilInitFailed);
  EXPECT_TRUE(outcome.result.armCarrierLost);
  EXPECT_EQ(outcome.result.port->Identification(), "Handle " + handle + " (terminal)");
  EXPECT_EQ(outcome.console.RowText(24).substr(39, 33), "COM1 at 38400 entered at 10:00:00");
  termios during{};
  tcgetattr(pty.slave.get(), &during);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));  // the BBS's speed stays
  EXPECT_NE(during.c_cflag & CRTSCTS, 0u);

  outcome.result.port->WriteString("hello");
  outcome.result.port->Flush();
  EXPECT_EQ(testing::ReadAtLeast(pty.master.get(), 5, std::chrono::seconds(2)), "hello");
}

TEST(SerialSetupTest, AFossilOpenWithoutAConnectionFails) {
  const struct {
    const char* what;
    Env environment;
    // The interrupt number expected after the failure: WCIRQID as given, or 0 when it is unset,
    // and not kFossilReady.
    std::int16_t irq;
  } cases[] = {
      {"no WCPORTID", {{"WCIRQID", "7"}}, 7},
      {"port 0", {{"WCPORTID", "0"}, {"WCIRQID", "3"}}, 3},
      {"a negative port", {{"WCPORTID", "-1"}, {"WCIRQID", "3"}}, 3},
      {"a handle that is not open", {{"WCPORTID", "1"}, {"MERIDANE_HANDLE", "987"}}, 0},
      {"a handle that is not a number", {{"WCPORTID", "1"}, {"MERIDANE_HANDLE", "one"}}, 0},
  };
  for (const auto& c : cases) {
    Outcome outcome = RunSetup(Fossil(), c.environment);
    EXPECT_TRUE(outcome.result.fossilInitFailed) << c.what;
    EXPECT_EQ(outcome.result.irqNumber, c.irq) << c.what;
    EXPECT_FALSE(outcome.result.armCarrierLost) << c.what;
    EXPECT_FALSE(StatusRowsDrawn(outcome.console)) << c.what;
    EXPECT_EQ(outcome.console.RowText(1).substr(0, 13), "start-up text") << c.what;
  }
}

// The device path is looked up under MERIDANE_COM followed by the port number, which is COMBASE
// when that is set: 760 leads to MERIDANE_COM760, though WCPORTID is 2.
TEST(SerialSetupTest, ADirectDeviceIsOpenedByNumberOrBaseAddress) {
  auto pty = testing::OpenPty();
  const struct {
    Env environment;
    std::int16_t portNumber;
  } cases[] = {
      {{{"WCPORTID", "2"}, {"WCIRQID", "0"}, {"MERIDANE_COM2", pty.slavePath}}, 2},
      {{{"WCPORTID", "2"},
        {"WCIRQID", "5"},
        {"COMBASE", "760"},
        {"MERIDANE_COM760", pty.slavePath}},
       760},
  };
  for (const auto& c : cases) {
    Outcome outcome = RunSetup(Remote(), c.environment);
    EXPECT_EQ(outcome.result.portNumber, c.portNumber);
    EXPECT_EQ(outcome.result.failure, "");
    EXPECT_TRUE(outcome.result.armCarrierLost);
    EXPECT_EQ(outcome.result.port->Identification(), "Serial line at 38400");
    EXPECT_TRUE(StatusRowsDrawn(outcome.console));
  }
}

// With WCPORTID unset the port number is 0, and a direct call then goes on as a local one without
// a failure. The same 0 makes a FOSSIL open fail.
TEST(SerialSetupTest, ADirectCallWithoutAPortNumberRunsLocally) {
  Outcome outcome = RunSetup(Remote(), {});
  EXPECT_EQ(outcome.result.portNumber, 0);
  EXPECT_EQ(outcome.result.failure, "");
  EXPECT_FALSE(outcome.result.armCarrierLost);
  // The warnings went to the sysop; the clearing for the status rows wipes
  // them from the screen.
  EXPECT_EQ(outcome.sysopLines.size(), 6u);
  EXPECT_EQ(outcome.console.RowText(1), std::string(80, ' '));
  EXPECT_EQ(outcome.console.RowText(24).substr(39, 10), "LOCAL MODE");
}

// A direct open reports trouble as text in failure and leaves fossilInitFailed false, while a
// failed FOSSIL open sets that flag.
TEST(SerialSetupTest, ADirectDeviceThatIsMissingStopsStartUp) {
  Outcome outcome = RunSetup(Remote(), {{"WCPORTID", "3"}, {"MERIDANE_COM3", "/nonexistent/tty"}});
  EXPECT_EQ(outcome.result.failure, " Unable to initialize COM port.");
  EXPECT_FALSE(outcome.result.armCarrierLost);
  EXPECT_FALSE(outcome.result.fossilInitFailed);
  EXPECT_FALSE(StatusRowsDrawn(outcome.console));
}

}  // namespace
}  // namespace meridane
