#include "serial/telnet_framing.h"

#include <libtelnet.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace meridane {
namespace {

// What the door is willing to do on its side (us) and to let the client do
// (him). Every other option a client asks for is refused by the library.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The same, and the client may choose its character set.
constexpr int kCharset = 42;
const telnet_telopt_t kOptionsWithCharset[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {kCharset, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// The CHARSET subnegotiation's commands.
constexpr char kRequest = 1;
constexpr char kAccepted = 2;
constexpr char kRejected = 3;
constexpr std::string_view kTtable = "[TTABLE]";
constexpr std::string_view kUtf8Name = "UTF-8";

bool IsUtf8Name(std::string_view name) {
  std::string upper;
  for (char c : name) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  return upper == "UTF-8" || upper == "UTF8";
}

}  // namespace

TelnetFraming::TelnetFraming(bool askCharset) : askCharset_(askCharset) {
  telnet_ =
      telnet_init(askCharset ? kOptionsWithCharset : kOptions, &TelnetFraming::OnEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFraming::~TelnetFraming() {
  telnet_free(telnet_);
}

void TelnetFraming::Start(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  if (askCharset_) {
    telnet_negotiate(telnet_, TELNET_DO, kCharset);
    announced_ = ClientCharset::Asking;
  }
  wire_ = nullptr;
}

void TelnetFraming::Receive(std::string_view bytes, std::string& data, std::string& wire) {
  if (announced_ == ClientCharset::Asking) NoticeCharsetRefusal(bytes);
  data_ = &data;
  wire_ = &wire;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
  wire_ = nullptr;
}

void TelnetFraming::Send(std::string_view text, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, text.data(), text.size());
  wire_ = nullptr;
}

void TelnetFraming::TakeData(std::string_view bytes) {
  for (char c : bytes) {
    // Enter arrives as CR NUL or CR LF (or a lone CR in binary mode); the
    // door reads a line end as one CR, so the byte after a CR is dropped
    // when it is the NUL or LF of the pair.
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\0' || c == '\n') continue;
    }
    if (c == '\r') afterCr_ = true;
    data_->push_back(c);
  }
}

// The library answers a refusal of the door's DO without telling: IAC WONT
// CHARSET is looked for in the bytes themselves (IAC IAC is a data byte).
void TelnetFraming::NoticeCharsetRefusal(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (commandBytes_) {
      case 0:
        if (byte == TELNET_IAC) commandBytes_ = 1;
        break;
      case 1:
        commandBytes_ = byte == TELNET_WONT ? 2 : 0;
        break;
      default:
        commandBytes_ = 0;
        if (byte == kCharset) announced_ = ClientCharset::Unknown;
        break;
    }
  }
}

// IAC SB CHARSET REQUEST ["[TTABLE]" version] separator name {separator
// name} IAC SE: the names the client would take, most wanted first.
void TelnetFraming::TakeCharsetRequest(std::string_view request) {
  if (request.starts_with(kTtable))
    request.remove_prefix(std::min(request.size(), kTtable.size() + 1));
  bool utf8 = false;
  if (!request.empty()) {
    const char separator = request.front();
    request.remove_prefix(1);
    while (!request.empty() && !utf8) {
      const std::size_t end = request.find(separator);
      utf8 = IsUtf8Name(request.substr(0, end));
      request.remove_prefix(end == std::string_view::npos ? request.size() : end + 1);
    }
  }
  std::string answer(1, utf8 ? kAccepted : kRejected);
  if (utf8) answer += kUtf8Name;
  telnet_subnegotiation(telnet_, kCharset, answer.data(), answer.size());
  announced_ = utf8 ? ClientCharset::Utf8 : ClientCharset::Unknown;
}

void TelnetFraming::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& framing = *static_cast<TelnetFraming*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (framing.data_ != nullptr && !framing.skippingLongSubnegotiation_) {
        framing.TakeData({event->data.buffer, event->data.size});
      }
      break;
    case TELNET_EV_WARNING:
      // The library keeps at most 16 KB of a subnegotiation; past that it
      // gives up and reads the rest as data. The rest is dropped here until
      // the IAC SE that ends it. (This version leaves the warning's error
      // code unset; the buffer routine is the only one that warns this way.)
      if (event->error.func != nullptr && std::string_view(event->error.func) == "_buffer_byte") {
        framing.skippingLongSubnegotiation_ = true;
      }
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) framing.skippingLongSubnegotiation_ = false;
      break;
    case TELNET_EV_SEND:
      if (framing.wire_ != nullptr) framing.wire_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (framing.askCharset_ && event->sub.telopt == kCharset && event->sub.size > 0 &&
          event->sub.buffer[0] == kRequest) {
        framing.TakeCharsetRequest({event->sub.buffer + 1, event->sub.size - 1});
      }
      break;
    default:
      // Commands, negotiation results and subnegotiations carry nothing the
      // door uses; the library has already answered what needs an answer.
      break;
  }
}

}  // namespace meridane
