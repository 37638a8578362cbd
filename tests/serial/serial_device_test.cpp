// A serial device the door opens itself (direct mode), with a pseudo-terminal
// standing in for the device: the test holds the master as the modem's side
// and looks at the device's settings through its own descriptor.
#include <poll.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hostdata/environment.h"
#include "serial/port_open.h"
#include "support/caller_line.h"

namespace meridane {
namespace {

using namespace std::chrono_literals;

termios SettingsOf(int fd) {
  termios settings{};
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  return settings;
}

// A fresh pseudo-terminal set to 9600 bits per second, 8 data bits, so that
// changes the door makes show.
testing::PtyPair Device() {
  auto pty = testing::OpenPty();
  termios settings = SettingsOf(pty.slave.get());
  cfsetspeed(&settings, B9600);
  settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8;
  tcsetattr(pty.slave.get(), TCSANOW, &settings);
  return pty;
}

OpenedPort OpenAsCom1(const testing::PtyPair& pty, PortOpenValues values) {
  MapEnvironment environment({{"MERIDANE_COM1", pty.slavePath}});
  values.portNumber = 1;
  std::int16_t irq = 4;
  OpenedPort opened = OpenPort(values, irq, environment);
  EXPECT_EQ(irq, 4);  // only a FOSSIL open reports a status
  return opened;
}

TEST(SerialDeviceTest, PortNumbersNameDevices) {
  const MapEnvironment environment(
      {{"MERIDANE_COM2", "/dev/ttyUSB0"}, {"MERIDANE_COM760", "/dev/ttyACM1"}});
  const struct {
    int portNumber;
    const char* path;
  } cases[] = {
      {1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"},   {3, "/dev/ttyS2"}, {4, "/dev/ttyS3"},
      {5, ""},           {760, "/dev/ttyACM1"}, {0, ""},           {-2, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SerialDevicePath(c.portNumber, environment), c.path) << c.portNumber;
  }
}

TEST(SerialDeviceTest, ProgramsTheLineAsAsked) {
  const struct {
    PortOpenValues values;
    speed_t speed;
    tcflag_t stopBits;  // CSTOPB
    tcflag_t inputFlow;
    tcflag_t rtsCts;
  } cases[] = {
      {{.dataBits = 8, .speed = 38400}, B38400, 0, 0, 0},
      {{.dataBits = 7, .parity = 2, .speed = 2400, .flowControl = 1}, B2400, 0, IXON | IXOFF, 0},
      {{.dataBits = 8, .stopBits = 2, .speed = 115200, .flowControl = 2},
       B115200,
       CSTOPB,
       0,
       CRTSCTS},
      // Speed 0 keeps the line's speed and format; only the flow control is set.
      {{.dataBits = 7, .stopBits = 2, .speed = 0, .flowControl = 2}, B9600, 0, 0, CRTSCTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.speed);
    auto pty = Device();
    const termios before = SettingsOf(pty.slave.get());
    OpenedPort opened = OpenAsCom1(pty, c.values);
    ASSERT_EQ(opened.failure, "");
    const termios during = SettingsOf(pty.slave.get());
    EXPECT_EQ(cfgetospeed(&during), c.speed);
    // A pseudo-terminal is always 8 bits without parity, whatever it is
    // told; data bits and parity show only on a real line.
    EXPECT_EQ(during.c_cflag & CSTOPB, c.stopBits);
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), c.inputFlow);
    EXPECT_EQ(during.c_cflag & CRTSCTS, c.rtsCts);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);

    opened.port->Close();
    const termios after = SettingsOf(pty.slave.get());
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
  }
}

TEST(SerialDeviceTest, TakesARateWithoutAStandardName) {
  auto pty = Device();
  OpenedPort opened = OpenAsCom1(pty, {.dataBits = 8, .speed = 14400});
  EXPECT_EQ(opened.failure, "");
  EXPECT_EQ(opened.port->Identification(), "Serial line at 14400");
}

TEST(SerialDeviceTest, CarriesTheCallAndNoticesTheHangUp) {
  auto pty = Device();
  OpenedPort opened = OpenAsCom1(pty, {.dataBits = 8, .speed = 38400});
  SerialPort& port = *opened.port;
  EXPECT_EQ(port.Identification(), "Serial line at 38400");

  testing::WriteAll(pty.master.get(), "ab\r\n\xff");
  std::string typed;
  pollfd wait{port.WaitDescriptor(), POLLIN, 0};
  while (typed.size() < 5 && poll(&wait, 1, 2000) > 0) {
    while (port.DataWaiting()) typed.push_back(static_cast<char>(port.ReadChar()));
  }
  EXPECT_EQ(typed, "ab\r\n\xff");
  port.WriteString("x\r\ny\xff");
  port.Flush();
  EXPECT_EQ(testing::ReadAtLeast(pty.master.get(), 5, 2s), "x\r\ny\xff");

  pty.master.Reset();
  EXPECT_EQ(poll(&wait, 1, 2000), 1);
  EXPECT_FALSE(port.DataWaiting());
  EXPECT_TRUE(port.CarrierLost());
}

TEST(SerialDeviceTest, ADeviceThatCannotBeSetUpStopsStartUp) {
  auto pty = Device();
  const struct {
    const char* what;
    std::int16_t portNumber;
    const char* path;
    std::int32_t speed;
  } cases[] = {
      {"no such device", 1, "/nonexistent/ttyS9", 9600},
      {"not a terminal", 1, "/dev/null", 9600},
      {"no device for the number", 5, nullptr, 9600},
      {"a negative port number", -3, nullptr, 9600},
      {"a negative speed", 1, pty.slavePath.c_str(), -9600},
  };
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (c.path != nullptr) environment.Set("MERIDANE_COM1", c.path);
    std::int16_t irq = 0;
    OpenedPort opened =
        OpenPort({.portNumber = c.portNumber, .dataBits = 8, .speed = c.speed}, irq, environment);
    EXPECT_EQ(opened.failure, kComPortFailure) << c.what;
    ASSERT_NE(opened.port, nullptr);
    EXPECT_EQ(opened.port->Identification(), "") << c.what;
  }
}

}  // namespace
}  // namespace meridane
