/*
 * Saves a terminal's settings at construction and reprograms the device through tcgetattr and
 * tcsetattr. MakeRaw and SetFormat each read the current settings, change their own bits and write
 * the whole back, so either can follow the other without undoing it. The check made at
 * construction guards each later operation. The saved settings go back only when Restore is
 * called.
 */
#include "serial/terminal_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace meridane {
namespace {

// TCSANOW applies the change at once, without waiting for pending output; a call interrupted by a
// signal is repeated.
bool Apply(int fd, const termios& settings) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

tcflag_t SizeBits(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The rates termios names; others go through SetLineSpeed.
speed_t StandardSpeed(std::int32_t speed) {
  static constexpr struct {
    std::int32_t rate;
    speed_t code;
  } kSpeeds[] = {
      {50, B50},         {75, B75},         {110, B110},         {134, B134},
      {150, B150},       {200, B200},       {300, B300},         {600, B600},
      {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000},
  };
  for (const auto& s : kSpeeds) {
    if (s.rate == speed) return s.code;
  }
  // B0 marks a rate outside the table, such as 31250. To termios it means hang up, so SetFormat
  // must not program it.
  return B0;
}

}  // namespace

TerminalLine::TerminalLine(int fd) : fd_(fd) {
  valid_ = fd >= 0 && tcgetattr(fd, &saved_) == 0;
}

bool TerminalLine::MakeRaw(FlowControl flow, bool watchCarrier) {
  if (!valid_) return false;
  termios raw{};
  if (tcgetattr(fd_, &raw) != 0) return false;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | IUCLC | IMAXBEL);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CREAD;
  raw.c_cflag &= ~CRTSCTS;
  // Both kinds of flow control were cleared above, so None leaves neither on.
  if (flow == FlowControl::XonXoff) raw.c_iflag |= IXON | IXOFF;
  if (flow == FlowControl::RtsCts) raw.c_cflag |= CRTSCTS;
  // CLOCAL is only ever cleared here; without watchCarrier it stays as the device had it.
  if (watchCarrier) raw.c_cflag &= ~CLOCAL;
  // One byte satisfies a read; with the descriptor non-blocking an empty
  // line then reads as "try again" rather than as the end of the call.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return Apply(fd_, raw);
}

bool TerminalLine::SetFormat(const LineFormat& format) {
  if (!valid_) return false;
  termios line{};
  if (tcgetattr(fd_, &line) != 0) return false;
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  line.c_cflag |= SizeBits(format.dataBits);
  if (format.parity == 2) line.c_cflag |= PARENB;
  if (format.stopBits == 2) line.c_cflag |= CSTOPB;
  const speed_t code = StandardSpeed(format.speed);
  if (code != B0) {
    cfsetispeed(&line, code);
    cfsetospeed(&line, code);
    return Apply(fd_, line);
  }
  // The format goes in first with the old speed, then the rate is set; if the format fails, the
  // speed is not tried.
  return Apply(fd_, line) && SetLineSpeed(fd_, format.speed);
}

void TerminalLine::Restore() {
  if (valid_) Apply(fd_, saved_);
}

std::optional<int> TerminalLine::ModemLines() const {
  int lines = 0;
  if (!valid_ || ioctl(fd_, TIOCMGET, &lines) != 0) return std::nullopt;
  return lines;
}

bool TerminalLine::RaiseDtrAndRts() {
  int lines = TIOCM_DTR | TIOCM_RTS;
  return valid_ && ioctl(fd_, TIOCMBIS, &lines) == 0;
}

}  // namespace meridane
