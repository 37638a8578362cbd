// The caller's connection as the door drives it on Linux: a descriptor to
// read the caller's keys from and one to write to (often the same), whatever
// they are (a pseudo-terminal, a serial device, a pipe pair, a socket).
//
// - Reading never blocks: received bytes are taken when DataWaiting() asks,
//   through the telnet framing on a TCP connection.
// - Writing gathers the door's output and sends it in large writes on
//   Flush() or when a good amount has gathered; a stalled line (flow control,
//   a full socket) is waited out in the kernel, never by spinning, and a
//   hang-up or SIGHUP/SIGTERM ends such a wait. A line that takes no byte at
//   all for the stall limit counts as a caller gone (a slow reader who takes
//   some is never cut off: what the kernel still holds falling counts as
//   taken, where the kernel tells it, as well as a write going through), and the deadline given by
//   SetDeadline ends such a wait with the rest kept for later. The line is looked at when a text
//   starts a new gathering and before the gathering is sent, so a text added to one under way costs
//   no system call.
// - The caller counts as gone on end of file, on a read or write error (EIO,
//   ECONNRESET, EPIPE and the like), on a hang-up or error condition of either
//   descriptor, when a device with modem lines shows DCD down, and on SIGHUP
//   or SIGTERM. DataWaiting(), WriteString(), WriteChar() and Flush() raise
//   the carrier-lost flag when they find that; once raised, nothing more is
//   read or sent.
// - WaitDescriptor() is readable when input, a hang-up or one of the signals
//   is waiting, so the door sleeps on it until there is something to do.
// - The descriptors are made non-blocking and close-on-exec for the call;
//   Close() puts their flags (and a terminal's settings) back as they were.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/hangup_signals.h"
#include "serial/telnet_framing.h"
#include "serial/terminal_line.h"
#include "terminal/caller_port.h"

namespace meridane {

struct DescriptorPortOptions {
  int readFd = -1;
  int writeFd = -1;
  // Close readFd at Close() (a device the door opened itself).
  bool ownsDescriptor = false;
  // Speak telnet on the connection.
  bool telnet = false;
  // On telnet, ask the client for its character set.
  bool askCharset = false;
  // The terminal device behind the descriptors, already set up for the call:
  // restored at Close(), and its DCD watched when it has modem lines.
  std::unique_ptr<TerminalLine> line;
  std::string identification;
  // How long the caller's side may take no output at all before the caller
  // counts as gone.
  std::chrono::milliseconds stallLimit = kDefaultStallLimit;
  static constexpr std::chrono::milliseconds kDefaultStallLimit{60000};
};

class DescriptorPort final : public SerialPort {
 public:
  // What a pipe holds: a long screen goes out in as few writes, and wakes the
  // caller's side as seldom, as the connection allows.
  static constexpr std::size_t kFlushThreshold = 65536;

  explicit DescriptorPort(DescriptorPortOptions options);
  ~DescriptorPort() override;

  void Close() override;
  void PurgeInput() override;
  bool DataWaiting() override;
  ClientCharset AnnouncedCharset() const override {
    return telnet_ != nullptr ? telnet_->Announced() : ClientCharset::Unknown;
  }
  unsigned char ReadChar() override;
  bool WriteChar(unsigned char c) override;
  void WriteString(std::string_view text) override;
  void Flush() override;
  std::string Identification() const override { return identification_; }
  int WaitDescriptor() const override;
  void SetDeadline(const Clock& clock, std::optional<std::chrono::milliseconds> deadline) override;
  bool DeadlineReached() const override { return deadlineReached_; }

 private:
  struct SavedFlags {
    int fd = -1;
    int status = -1;      // F_GETFL
    int descriptor = -1;  // F_GETFD
  };

  SavedFlags PrepareDescriptor(int fd);
  void SetUpWaiting();
  // False (and the flag raised) when the caller is found gone.
  bool LineUp();
  // One non-blocking read, decoded into the input queue.
  void Receive();
  void Queue(std::string_view text);
  // Adds to the output, sending it when a good amount has gathered.
  void Gather(std::string_view text);
  void Lose();
  // Sleeps until the line takes output again; false when the wait ended
  // without that (the caller gone, the stall limit or the deadline reached).
  bool WaitUntilWritable();

  int readFd_;
  int writeFd_;
  bool ownsDescriptor_;
  bool open_ = true;
  std::unique_ptr<TelnetFraming> telnet_;
  std::unique_ptr<TerminalLine> line_;
  bool watchDcd_ = false;
  std::string identification_;
  HangupSignals signals_;
  int epollFd_ = -1;
  int waitFd_ = -1;
  SavedFlags savedRead_;
  SavedFlags savedWrite_;
  std::string input_;
  std::size_t inputPos_ = 0;
  std::string output_;
  std::chrono::milliseconds stallLimit_;
  // Since when the line has taken nothing of the output, on steady_clock.
  std::optional<std::chrono::steady_clock::time_point> stalledSince_;
  // What the kernel held of the output at the last look during a stall.
  std::optional<std::size_t> queuedAtLook_;
  const Clock* deadlineClock_ = nullptr;
  std::optional<std::chrono::milliseconds> deadline_;
  bool deadlineReached_ = false;
  bool pastDeadline_ = false;  // a wait has ended at the deadline once
};

}  // namespace meridane
