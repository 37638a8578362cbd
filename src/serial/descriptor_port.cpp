#include "serial/descriptor_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "serial/output_queue.h"

namespace meridane {
namespace {

constexpr std::size_t kReadSize = 4096;
// How long a line that takes nothing may hold the door's goodbye after the
// caller's time limit ended a wait for it.
constexpr std::chrono::milliseconds kGraceAfterDeadline{5000};
// PurgeInput drains what the kernel holds, but a caller who never stops
// sending must not keep the door in the purge.
constexpr int kPurgeReads = 64;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool HungUp(short events) {
  return (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

DescriptorPort::DescriptorPort(DescriptorPortOptions options)
    : readFd_(options.readFd),
      writeFd_(options.writeFd),
      ownsDescriptor_(options.ownsDescriptor),
      line_(std::move(options.line)),
      identification_(std::move(options.identification)),
      stallLimit_(options.stallLimit) {
  savedRead_ = PrepareDescriptor(readFd_);
  if (writeFd_ != readFd_) savedWrite_ = PrepareDescriptor(writeFd_);
  if (line_ != nullptr && line_->Valid()) watchDcd_ = line_->ModemLines().has_value();
  SetUpWaiting();
  if (options.telnet) {
    telnet_ = std::make_unique<TelnetFraming>(options.askCharset);
    telnet_->Start(output_);
    Flush();
  }
}

DescriptorPort::~DescriptorPort() {
  Close();
}

DescriptorPort::SavedFlags DescriptorPort::PrepareDescriptor(int fd) {
  SavedFlags saved{fd, fcntl(fd, F_GETFL), fcntl(fd, F_GETFD)};
  if (saved.status >= 0) fcntl(fd, F_SETFL, saved.status | O_NONBLOCK);
  if (saved.descriptor >= 0) fcntl(fd, F_SETFD, saved.descriptor | FD_CLOEXEC);
  return saved;
}

void DescriptorPort::SetUpWaiting() {
  waitFd_ = readFd_;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = readFd_;
  // Descriptors that epoll cannot watch (a regular file, /dev/null) are
  // always ready anyway; the port then waits on the read descriptor alone.
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, readFd_, &event) != 0) {
    close(epollFd_);
    epollFd_ = -1;
    return;
  }
  if (writeFd_ != readFd_) {
    // No events asked for: epoll still reports a hang-up or an error, so a
    // caller who stops reading the output side wakes the door too.
    epoll_event hangup{};
    hangup.data.fd = writeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, writeFd_, &hangup);
  }
  if (signals_.Descriptor() >= 0) {
    epoll_event signal{};
    signal.events = EPOLLIN;
    signal.data.fd = signals_.Descriptor();
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, signals_.Descriptor(), &signal);
  }
  waitFd_ = epollFd_;
}

int DescriptorPort::WaitDescriptor() const {
  return open_ ? waitFd_ : -1;
}

void DescriptorPort::Lose() {
  RaiseCarrierLost();
  output_.clear();
  input_.clear();
  inputPos_ = 0;
}

bool DescriptorPort::LineUp() {
  if (CarrierLost()) return false;
  if (signals_.Raised()) {
    Lose();
    return false;
  }
  if (watchDcd_) {
    const auto lines = line_->ModemLines();
    if (lines.has_value() && (*lines & TIOCM_CAR) == 0) {
      Lose();
      return false;
    }
  }
  pollfd fds[2] = {{readFd_, POLLIN, 0}, {writeFd_, 0, 0}};
  const nfds_t count = writeFd_ == readFd_ ? 1 : 2;
  int ready;
  do {
    ready = poll(fds, count, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (HungUp(fds[0].revents) || (count == 2 && HungUp(fds[1].revents)))) {
    Lose();
    return false;
  }
  return true;
}

void DescriptorPort::Queue(std::string_view text) {
  if (inputPos_ == input_.size()) {
    input_.clear();
    inputPos_ = 0;
  }
  if (telnet_ == nullptr) {
    input_.append(text);
    return;
  }
  const std::size_t pending = output_.size();
  telnet_->Receive(text, input_, output_);
  // Answers to the client's negotiation go out at once: the client may be
  // waiting for them before it sends anything more.
  if (output_.size() != pending) Flush();
}

void DescriptorPort::Receive() {
  char buffer[kReadSize];
  ssize_t n;
  do {
    n = read(readFd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    Queue({buffer, static_cast<std::size_t>(n)});
  } else if (n == 0 || !WouldBlock(errno)) {
    Lose();
  }
}

bool DescriptorPort::DataWaiting() {
  if (!open_ || !LineUp()) return false;
  if (inputPos_ < input_.size()) return true;
  Receive();
  return !CarrierLost() && inputPos_ < input_.size();
}

unsigned char DescriptorPort::ReadChar() {
  if (inputPos_ >= input_.size()) return 0;
  return static_cast<unsigned char>(input_[inputPos_++]);
}

void DescriptorPort::PurgeInput() {
  input_.clear();
  inputPos_ = 0;
  if (!open_) return;
  for (int i = 0; i < kPurgeReads && !CarrierLost(); ++i) {
    pollfd fd{readFd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
    Receive();
    input_.clear();
    inputPos_ = 0;
  }
}

void DescriptorPort::Gather(std::string_view text) {
  if (telnet_ != nullptr) {
    telnet_->Send(text, output_);
  } else {
    output_.append(text);
  }
  if (output_.size() >= kFlushThreshold) Flush();
}

bool DescriptorPort::WriteChar(unsigned char c) {
  if (!open_) return true;
  if (!LineUp()) return false;
  const char byte = static_cast<char>(c);
  Gather(std::string_view(&byte, 1));
  return !CarrierLost();
}

void DescriptorPort::WriteString(std::string_view text) {
  if (!open_) return;
  // The line is looked at when a text starts a new gathering and again when
  // the gathering is sent, not for every piece of text: a screen is sent in
  // a few system calls instead of several per line.
  if (output_.empty() && !LineUp()) return;
  Gather(text);
}

void DescriptorPort::SetDeadline(const Clock& clock,
                                 std::optional<std::chrono::milliseconds> deadline) {
  deadlineClock_ = &clock;
  deadline_ = deadline;
  deadlineReached_ = false;
}

bool DescriptorPort::WaitUntilWritable() {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  // The stall is counted from the first byte the line would not take, across
  // flushes, so a door that goes on writing to a dead reader gains nothing;
  // whatever the reader takes meanwhile starts it again, even while the line
  // has no room for the next write yet.
  const std::optional<std::size_t> queued = QueuedOutput(writeFd_);
  if (!stalledSince_ || (queued && queuedAtLook_ && *queued < *queuedAtLook_)) stalledSince_ = now;
  queuedAtLook_ = queued;
  // Once the caller's time is up, only the goodbye is left to send: a line
  // that has long taken nothing does not hold the door for the whole limit.
  const milliseconds limit =
      pastDeadline_ ? std::min(stallLimit_, kGraceAfterDeadline) : stallLimit_;
  milliseconds timeout = std::chrono::ceil<milliseconds>(*stalledSince_ + limit - now);
  if (timeout.count() <= 0) {
    Lose();
    return false;
  }
  if (deadline_ && deadlineClock_ != nullptr) {
    const milliseconds left = *deadline_ - deadlineClock_->Monotonic();
    if (left.count() <= 0) {
      deadlineReached_ = true;
      pastDeadline_ = true;
      return false;
    }
    timeout = std::min(timeout, left);
  }
  pollfd fds[2] = {{writeFd_, POLLOUT, 0}, {signals_.Descriptor(), POLLIN, 0}};
  int ready;
  do {
    // At most a second at a time, so that the limits are looked at again
    // against the clock (which may be changed or run fast) while the line
    // stays full; one look a second costs nothing.
    ready = poll(fds, 2, static_cast<int>(std::min<long long>(timeout.count(), 1000)));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || HungUp(fds[0].revents) || fds[1].revents != 0 || signals_.Raised()) {
    Lose();
    return false;
  }
  // Woken or timed out: the next write, or the next look at the limits, tells.
  return true;
}

void DescriptorPort::Flush() {
  if (!open_ || CarrierLost()) {
    output_.clear();
    return;
  }
  // A caller who has gone meanwhile is sent nothing more.
  if (output_.empty() || !LineUp()) return;
  std::size_t sent = 0;
  while (sent < output_.size()) {
    const ssize_t n = write(writeFd_, output_.data() + sent, output_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      stalledSince_.reset();
      queuedAtLook_.reset();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !WouldBlock(errno)) {
      Lose();
      return;
    }
    // The line is full (flow control, a slow reader): sleep until it takes
    // more, the caller hangs up, the BBS ends the call, or a limit is reached.
    if (!WaitUntilWritable()) {
      if (!CarrierLost()) output_.erase(0, sent);
      return;
    }
  }
  output_.clear();
}

void DescriptorPort::Close() {
  if (!open_) return;
  Flush();
  if (line_ != nullptr) line_->Restore();
  for (const SavedFlags* saved : {&savedWrite_, &savedRead_}) {
    if (saved->fd < 0) continue;
    if (saved->status >= 0) fcntl(saved->fd, F_SETFL, saved->status);
    if (saved->descriptor >= 0) fcntl(saved->fd, F_SETFD, saved->descriptor);
  }
  if (ownsDescriptor_ && readFd_ >= 0) close(readFd_);
  if (epollFd_ >= 0) close(epollFd_);
  epollFd_ = -1;
  open_ = false;
  input_.clear();
  inputPos_ = 0;
  output_.clear();
}

}  // namespace meridane
